/*
 * Checks how the objects of a small test document are typed and read: a font dictionary gets its
 * class from its /Subtype and gives its widths and code range, and its descriptor gives metrics
 * with neutral fallbacks and an embedded program whose kind comes from the entry and the stream's
 * /Subtype. Each FontTestDocument takes object texts in order, so the n-th text is object n, and
 * "2 0 R" in the first text points at the second. fontDescriptorOf and hasEmbeddedProgram reach a
 * descriptor through its font, even one that stays a plain dictionary in the document.
 */
#include "engine/font/font_dict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/font/font_descriptor.h"
#include "engine/font/font_test_util.h"

namespace vistrel {
namespace {

using testing::FontTestDocument;
using testing::pdfStreamBody;

// Latin-1 narrowing lets EXPECT_EQ compare the result with the plain C strings of the cases.
std::string narrow(const WString& s) {
    return s.toLatin1();
}

// Only an exact name types the object: the reference resolves through object 2 to the name
// /TrueType. "/type1" differs in case and "(Type1)" is a string, so neither types the object. An
// unknown name such as /OpenType, or no /Subtype at all, leaves it untyped too.
TEST(FontDictTest, SubtypeChoosesTheClass) {
    struct Case {
        const char* subtype;  // the /Subtype entry, or null for none
        int32_t fontKind;     // -1: stays a plain dictionary
        const char* prefix;
        const char* requestKind;
    } cases[] = {
        {"/Type1", FontDict::kType1, "PDF_T1: ", "Type1"},
        {"/TrueType", FontDict::kTrueType, "PDF_TT: ", "TrueType"},
        {"/Type3", FontDict::kType3, "PDF_T3: ", "Type3"},
        {"/Type0", FontDict::kType0, "PDF_T0: ", "Type1CID"},
        {"/MMType1", FontDict::kMMType1, "PDF_MMT1: ", "blah"},
        {"/CIDFontType0", FontDict::kCIDFontType0, "PDF_CID0: ", "blah"},
        {"/CIDFontType2", FontDict::kCIDFontType2, "PDF_CID2: ", "blah"},
        {"2 0 R", FontDict::kTrueType, "PDF_TT: ", "TrueType"},  // a name by reference
        {"/OpenType", -1, "", ""},
        {"/type1", -1, "", ""},
        {"(Type1)", -1, "", ""},
        {nullptr, -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype ? c.subtype : "no /Subtype");
        std::string font = "<< /Type /Font /BaseFont /F";
        if (c.subtype)
            font += std::string(" /Subtype ") + c.subtype;
        // The second object, the name /TrueType, is what the "2 0 R" case resolves to; the other
        // cases leave it unused.
        FontTestDocument doc({font + " >>", "/TrueType"});
        PdfObject* object = doc.object(1);
        ASSERT_TRUE(asDict(object));
        FontDict* dict = asFontDict(object);
        // A subtype that does not type the object leaves it a plain dictionary, and only its class
        // is checked then.
        if (c.fontKind < 0) {
            EXPECT_EQ(object->classKind(), kClassPlain);
            continue;
        }
        ASSERT_TRUE(dict);
        EXPECT_EQ(dict->kind(), kKindDict);
        EXPECT_EQ(dict->classKind(), kClassFontDict);
        EXPECT_EQ(dict->fontKind(), c.fontKind);
        // The typed dictionary still answers its own entries, here /BaseFont.
        EXPECT_NE(dict->get(*makeRef<PdfName>(WString(u"/BaseFont"))), nullptr);
        // Seeded with other text so the test shows that fontKindPrefix replaces the string rather
        // than appending to it.
        WString prefix(u"old text");
        fontKindPrefix(*dict, prefix);
        EXPECT_EQ(narrow(prefix), c.prefix);
        EXPECT_EQ(narrow(dict->requestKind()), c.requestKind);
    }
}

TEST(FontDictTest, WidthsAndCodeRange) {
    struct Case {
        const char* entries;
        std::vector<int32_t> widths;
        int16_t firstChar;
        int16_t lastChar;
    } cases[] = {
        {"/Widths [500 /x 600]", {500, 600}, 0, 255},
        {"/Widths [250.7 -3.9 null 2 0 R]", {250, -3, 700}, 0, 255},
        {"/Widths 3 0 R", {1, 2}, 0, 255},
        {"/Widths 5", {}, 0, 255},
        {"/FirstChar 32 /LastChar 126.9", {}, 32, 126},
        {"/FirstChar 2 0 R", {}, 700, 255},
        {"/FirstChar 70000 /LastChar 98304", {}, 4464, -32768},  // cut to 16 bits
        {"/FirstChar (32) /LastChar -1", {}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        // Object 2, the number 700, and object 3, the array [1 2], are the targets of the
        // reference cases.
        FontTestDocument doc(
            {std::string("<< /Type /Font /Subtype /Type1 ") + c.entries + " >>", "700", "[1 2]"});
        FontDict* dict = asFontDict(doc.object(1));
        ASSERT_TRUE(dict);
        std::vector<int32_t> widths(dict->widths().begin(), dict->widths().end());
        EXPECT_EQ(widths, c.widths);
        // The code range keeps the low 16 bits as int16: 70000 - 65536 = 4464, and 98304 is
        // 0x18000, whose low half 0x8000 reads as -32768. The string (32) falls back to 0, while
        // -1 is kept as given.
        EXPECT_EQ(dict->firstChar(), c.firstChar);
        EXPECT_EQ(dict->lastChar(), c.lastChar);
    }
}

// /CapHeight refers to object 2, so a document using this text needs a number there; in the test
// below it reads 700.
constexpr const char* kRequired =
    "/Ascent 718 /CapHeight 2 0 R /Descent -207.5 /Flags 262178 /ItalicAngle -12 /StemV 88";

// Every metric reads as int32 cut toward zero (/Descent -207.5 to -207, /MaxWidth 1000.9 to 1000).
// /Flags stays unsigned, and with no /FontFile entry there is no program.
TEST(FontDescriptorTest, MetricsOfTheDescriptor) {
    FontTestDocument doc({std::string("<< /Type /FontDescriptor ") + kRequired +
                              " /AvgWidth 441 /Leading 10 /MaxWidth 1000.9 /MissingWidth 250 "
                              "/StemH 76 /XHeight 523 >>",
                          "700"});
    FontDescriptorDict* d = asFontDescriptor(doc.object(1));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->classKind(), kClassFontDescriptor);
    EXPECT_EQ(std::vector<int32_t>({d->ascent(), d->capHeight(), d->descent(), d->italicAngle(),
                                    d->stemV(), d->avgWidth(), d->leading(), d->maxWidth(),
                                    d->missingWidth(), d->stemH(), d->xHeight()}),
              std::vector<int32_t>({718, 700, -207, -12, 88, 441, 10, 1000, 250, 76, 523}));
    EXPECT_EQ(d->flags(), 262178u);
    EXPECT_EQ(d->program(), nullptr);

    // Every dictionary makes a descriptor. A metric that is missing or
    // malformed reads as a neutral value: a one-number array its number
    // (FontForge's /StemV [ 80 ]), anything else 0; missing /Flags read as
    // a font that is not symbolic.
    struct Case {
        const char* entries;
        int32_t ascent, stemV, stemH;
        uint32_t flags;
    } cases[] = {
        {"/Ascent 1 /Flags 4 /StemV [ 80 ] /StemH [ 48 ]", 1, 80, 48, 4},
        {"/Ascent [ 2 0 R ] /Flags [ 4 ] /StemV 2 0 R", 3, 3, 0, 4},
        {"/StemV [ 80 90 ] /StemH [ ] /Ascent (9)", 0, 0, 0, 0},
        {"/StemV [ /W ] /Flags /Serif /Ascent null", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        // Object 2 is 3.5, so a reference to it, alone or as the only item of an array, reads as 3
        // in the second case.
        FontTestDocument other(
            {std::string("<< /Type /FontDescriptor ") + c.entries + " >>", "3.5"});
        FontDescriptorDict* typed = asFontDescriptor(other.object(1));
        ASSERT_TRUE(typed);
        EXPECT_EQ(typed->ascent(), c.ascent);
        EXPECT_EQ(typed->stemV(), c.stemV);
        EXPECT_EQ(typed->stemH(), c.stemH);
        EXPECT_EQ(typed->flags(), c.flags);
        // None of the cases give /CapHeight, so it reads 0 each time.
        EXPECT_EQ(typed->capHeight(), 0);
    }
}

// Object 3 is a stream without /Subtype, 4 is /Type1C, 5 is /CIDFontType0C, 6 is /OpenType, 7 is a
// dictionary that is no stream, and 8 is the number behind /CapHeight. /FontFile3 gets a kind only
// from the two compact subtypes, and a /Type1C stream makes even a /FontFile compact. /FontFile is
// tried before /FontFile2, and a /FontFile whose target is no stream gives way to /FontFile2.
TEST(FontDescriptorTest, ProgramKindFromTheEntryAndItsSubtype) {
    struct Case {
        const char* entries;  // program entries of the descriptor
        int32_t kind;         // 0: no program
    } cases[] = {
        {"/FontFile 3 0 R", FontProgram::kType1},
        {"/FontFile2 3 0 R", FontProgram::kTrueType},
        {"/FontFile3 4 0 R", FontProgram::kCompact},
        {"/FontFile3 5 0 R", FontProgram::kCidCompact},
        {"/FontFile3 6 0 R", 0},  // /OpenType
        {"/FontFile3 3 0 R", 0},  // no /Subtype
        {"/FontFile 4 0 R", FontProgram::kCompact},
        {"/FontFile 7 0 R /FontFile2 3 0 R", FontProgram::kTrueType},  // a dictionary is no stream
        {"/FontFile 3 0 R /FontFile2 3 0 R", FontProgram::kType1},
        {"/FontFile 9 0 R", 0},  // a missing object
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        FontTestDocument doc({
            "<< /Type /Font /Subtype /Type1 /FontDescriptor 2 0 R >>",
            std::string("<< /Type /FontDescriptor /Ascent 1 /CapHeight 8 0 R /Descent 1 /Flags 1 "
                        "/ItalicAngle 1 /StemV 1 ") +
                c.entries + " >>",
            pdfStreamBody("", "plain program"),
            pdfStreamBody("/Subtype /Type1C", "compact program"),
            pdfStreamBody("/Subtype /CIDFontType0C", "cid program"),
            pdfStreamBody("/Subtype /OpenType", "open type"),
            "<< /Length 0 >>",
            "700",
        });
        FontDict* font = asFontDict(doc.object(1));
        ASSERT_TRUE(font);
        FontDescriptorDict* descriptor = fontDescriptorOf(*font);
        ASSERT_TRUE(descriptor);
        // The font's answer agrees with whether its descriptor has a program.
        EXPECT_EQ(hasEmbeddedProgram(*font), c.kind != 0);
        FontProgram* program = descriptor->program();
        ASSERT_EQ(program != nullptr, c.kind != 0);
        if (!program)
            continue;
        EXPECT_EQ(program->programKind(), c.kind);
        // The program's data reads through its stream.
        PdfStream* stream = program->stream();
        ASSERT_TRUE(stream->open());
        // Thirty-two zeroed bytes hold any of the stream bodies, and each body that yields a
        // program contains "program".
        char data[32] = {};
        const int64_t n = stream->read(data, sizeof data);
        stream->close();
        EXPECT_GT(n, 0);
        // The guard keeps a read of 0 or less from building a string of huge length; such a read
        // leaves the string empty, and the find then fails the test.
        EXPECT_NE(std::string(data, size_t(n > 0 ? n : 0)).find("program"), std::string::npos);
    }
}

// A descriptor written without /Type stays a plain dictionary in the
// document, but the font that names it reads it as its descriptor (by
// reference or inline, whatever its metrics); only a value that is no
// dictionary is none.
TEST(FontDescriptorTest, ADescriptorWithoutTypeIsReadFromTheFont) {
    // Besides the metrics, /FontFile points at object 3, a stream without /Subtype. So every
    // descriptor that is read has a Type 1 program and /Flags 34.
    const std::string required =
        "/Ascent 1 /CapHeight 1 /Descent 1 /Flags 34 /ItalicAngle 1 /StemV 1 /FontFile 3 0 R";
    struct Case {
        std::string descriptor;  // the font's /FontDescriptor value
        bool read;
    } cases[] = {
        {"2 0 R", true},
        {"<< " + required + " >>", true},
        {"<< /Type /Foo " + required + " >>", true},
        {"<< /Ascent 1 /CapHeight 1 /Descent 1 /Flags 34 /ItalicAngle 1 /FontFile 3 0 R >>", true},
        {"/Helvetica", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        FontTestDocument doc({
            "<< /Type /Font /Subtype /Type1 /FontDescriptor " + c.descriptor + " >>",
            "<< " + required + " >>",
            pdfStreamBody("", "program"),
        });
        FontDict* font = asFontDict(doc.object(1));
        ASSERT_TRUE(font);
        FontDescriptorDict* descriptor = fontDescriptorOf(*font);
        ASSERT_EQ(descriptor != nullptr, c.read);
        EXPECT_EQ(hasEmbeddedProgram(*font), c.read);
        if (descriptor) {
            EXPECT_EQ(descriptor->flags(), 34u);
            EXPECT_EQ(descriptor->program()->programKind(), FontProgram::kType1);
        }
        // Reading object 2 through the font leaves its class in the document unchanged, even in
        // the case that reaches it by reference.
        EXPECT_EQ(doc.object(2)->classKind(), kClassPlain);
    }
}

// A descriptor with malformed metrics keeps its embedded program, typed or
// not (FontForge writes /StemV [ 80 ]).
TEST(FontDescriptorTest, MalformedMetricsKeepTheProgram) {
    // The test runs once with /Type /FontDescriptor and once without it. Either way /StemV [ 80 ]
    // reads as 80, and the missing /CapHeight does not stop the program from being found.
    for (const char* type : {"/Type /FontDescriptor ", ""}) {
        SCOPED_TRACE(type);
        FontTestDocument doc({
            "<< /Type /Font /Subtype /Type1 /FontDescriptor 2 0 R >>",
            std::string("<< ") + type +
                "/Ascent 1 /Descent 1 /Flags 32 /ItalicAngle 0 /StemV [ 80 ] /StemH [ 48 ] "
                "/FontFile 3 0 R >>",
            pdfStreamBody("", "program"),
        });
        FontDict* font = asFontDict(doc.object(1));
        ASSERT_TRUE(font);
        FontDescriptorDict* descriptor = fontDescriptorOf(*font);
        ASSERT_TRUE(descriptor);
        EXPECT_EQ(descriptor->stemV(), 80);
        EXPECT_TRUE(hasEmbeddedProgram(*font));
    }
}

}  // namespace
}  // namespace vistrel
