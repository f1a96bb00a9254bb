/*
 * Tests the font descriptions used to tell fonts apart. The first test reads style flags and
 * weight from the words of a Type 1 description's name. The other two decide whether two
 * descriptions are equal, first by their embedded program and then by their widths. Each test
 * builds fresh descriptions from a table of rows and compares them row by row, with SCOPED_TRACE
 * naming the row that fails.
 */
#include "engine/font/font_description.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/streams.h"
#include "engine/font/font_test_util.h"

namespace vistrel {
namespace {

using testing::FontTestDocument;
using testing::pdfStreamBody;

// The expectations show that words are matched case-sensitively and as substrings. "sans-serif"
// sets serif, "gothinbold-heavy" finds "thin" inside "gothinbold" and so weighs 100, and "Bold"
// with a capital leaves the weight at 400.
TEST(FontDescriptionTest, StyleWordsOfTheKeyName) {
    const struct {
        const char16_t* name;
        bool italic, underline, strikeout, serif, monospace;
        int32_t weight;
    } cases[] = {
        {u"", false, false, false, false, false, 400},
        {u"helvetica", false, false, false, false, false, 400},
        {u"helvetica-bold-italic", true, false, false, false, false, 700},
        {u"helvetica-oblique", true, false, false, false, false, 400},
        // The out name keeps its case: nothing is found in it.
        {u"PDF_T1: Helvetica-BoldItalic", false, false, false, false, false, 400},
        {u"times-roman-serif", false, false, false, true, false, 400},
        {u"sans-serif", false, false, false, true, false, 400},
        {u"courier,monospace", false, false, false, false, true, 400},
        {u"arial underline strikeout", false, true, true, false, false, 400},
        // The first word of the weight list wins.
        {u"thin", false, false, false, false, false, 100},
        {u"extralight", false, false, false, false, false, 200},
        {u"ultralight", false, false, false, false, false, 200},
        {u"light", false, false, false, false, false, 300},
        {u"medium", false, false, false, false, false, 500},
        {u"semibold", false, false, false, false, false, 600},
        {u"demibold", false, false, false, false, false, 600},
        {u"extrabold", false, false, false, false, false, 800},
        {u"ultrabold", false, false, false, false, false, 800},
        {u"heavy", false, false, false, false, false, 900},
        {u"black", false, false, false, false, false, 900},
        {u"bold", false, false, false, false, false, 700},
        {u"bold-light", false, false, false, false, false, 300},
        {u"arial-black-bold", false, false, false, false, false, 900},
        {u"gothinbold-heavy", false, false, false, false, false, 100},
        {u"Bold", false, false, false, false, false, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WString(c.name).toLatin1());
        // Each row gets a new description, so nothing read for one name is shared with the next.
        auto d = makeRef<Type1FontDescription>();
        // Only the name is set, so every expectation below comes from the name alone.
        d->name().assignText(c.name);
        EXPECT_EQ(d->isItalic(), c.italic);
        EXPECT_EQ(d->isUnderline(), c.underline);
        EXPECT_EQ(d->isStrikeout(), c.strikeout);
        EXPECT_EQ(d->isSerif(), c.serif);
        EXPECT_EQ(d->isMonospace(), c.monospace);
        // The weight is 400 when no weight word is found, as the empty and plain names show.
        EXPECT_EQ(d->weight(), c.weight);
    }
}

// Descriptions equal in name and encoding are the same font only for the
// same embedded program: the same stream object or data of equal bytes, or
// no program on either side.
TEST(FontDescriptionTest, EmbeddedProgramsTellFontsApart) {
    // Objects 1 and 2 hold equal bytes in two distinct streams, and object 3 holds other bytes.
    // Object 4 holds the same bytes one character short, so a prefix match does not count as
    // equal.
    FontTestDocument doc({pdfStreamBody("", "program one"), pdfStreamBody("", "program one"),
                          pdfStreamBody("", "program two"), pdfStreamBody("", "program on")});
    const std::string bytes = "program one";
    // An in-memory stream over the same bytes as objects 1 and 2; case 5 points both sides at this
    // one object.
    MemoryInputStream memory(bytes.data(), bytes.size());
    // 0: none, 1-4: the stream objects, 5: the same bytes in memory, which
    // are told by their place alone.
    const auto type1 = [&](int program) {
        auto d = makeRef<Type1FontDescription>();
        d->name().assignText(u"abcdee+name");
        // Program 5 is attached with setProgram, and programs 1 to 4 with holdProgram on a new
        // FontProgram over the document's stream object.
        if (program == 5)
            d->setProgram(&memory, false);
        else if (program > 0)
            d->holdProgram(
                makeRef<FontProgram>(asStream(doc.object(program)), FontProgram::kType1).get(),
                false);
        return d;
    };
    // The same builder for TrueType descriptions; here the program calls take no second argument.
    const auto trueType = [&](int program) {
        auto d = makeRef<TrueTypeFontDescription>();
        d->name().assignText(u"abcdee+name");
        if (program == 5)
            d->setProgram(&memory);
        else if (program > 0)
            d->holdProgram(
                makeRef<FontProgram>(asStream(doc.object(program)), FontProgram::kTrueType).get());
        return d;
    };
    // In {1, 2} the streams differ but the bytes match, so the two are equal. {1, 5} is unequal
    // although its bytes match, and {0, 1} and {3, 0} show that a side without a program never
    // equals one with a program.
    const struct {
        int a, b;
        bool same;
    } cases[] = {
        {0, 0, true},  {1, 1, true},  {1, 2, true},  {5, 5, true},  {1, 3, false},
        {1, 4, false}, {0, 1, false}, {3, 0, false}, {1, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        // Each row is checked for both Type 1 and TrueType descriptions against the same
        // expectation.
        EXPECT_EQ(type1(c.a)->equals(type1(c.b).get()), c.same);
        EXPECT_EQ(trueType(c.a)->equals(trueType(c.b).get()), c.same);
    }
    // The same program answers again after its digest was taken.
    const auto kept = type1(1);
    // kept is compared with a differing program first and an equal one second, so the second
    // answer must still hold after the first comparison.
    EXPECT_FALSE(kept->equals(type1(3).get()));
    EXPECT_TRUE(kept->equals(type1(2).get()));
}

// Dictionaries that share a program but give other widths are other fonts:
// each measures its glyphs by its own widths.
TEST(FontDescriptionTest, WidthsTellFontsApart) {
    // Builds a Type 1 or TrueType description through the shared SimpleFontDescription base and
    // appends the widths in order.
    const auto simple = [](bool trueType, std::initializer_list<double> widths) {
        Ref<SimpleFontDescription> d;
        if (trueType)
            d = makeRef<TrueTypeFontDescription>();
        else
            d = makeRef<Type1FontDescription>();
        d->name().assignText(u"abcdee+name");
        for (const double w : widths)
            d->widths().append(w);
        return d;
    };
    // The rows cover equal lists, one differing value, and one list being a prefix of the other,
    // including an empty list against a single width.
    const struct {
        std::initializer_list<double> a, b;
        bool same;
    } cases[] = {
        {{}, {}, true},
        {{0.5, 0.7}, {0.5, 0.7}, true},
        {{0.5, 0.7}, {0.5, 1.0}, false},
        {{0.5, 0.7}, {0.5}, false},
        {{}, {0.5}, false},
    };
    // The whole table runs once for Type 1 and once for TrueType.
    for (const bool trueType : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(trueType) + " " + std::to_string(c.a.size()) + " " +
                         std::to_string(c.b.size()));
            // Both orders are checked, so equality must be symmetric, including when one list is
            // shorter.
            EXPECT_EQ(simple(trueType, c.a)->equals(simple(trueType, c.b).get()), c.same);
            EXPECT_EQ(simple(trueType, c.b)->equals(simple(trueType, c.a).get()), c.same);
        }
    }
}

}  // namespace
}  // namespace vistrel
