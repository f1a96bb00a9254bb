#include "engine/font/cid_truetype_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/font/font_dict.h"
#include "engine/font/font_test_util.h"
#include "engine/font/gdi_truetype_renderer.h"
#include "engine/font/truetype_test_util.h"
#include "engine/render/raster/shape.h"

namespace vistrel {
namespace {

using testing::FontTestDocument;
using testing::pdfStreamBody;
using testing::TestPage;
using testing::TrueTypeSettings;

// Glyph indices of Liberation Serif (673 glyphs).
constexpr char16_t kGlyphA = 36, kGlyphW = 58, kGlyphCount = 673;

std::string be16(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (unsigned v : values) {
        bytes.push_back(char(v >> 8));
        bytes.push_back(char(v & 0xFF));
    }
    return bytes;
}

// A map of any length reads as one glyph per whole pair of bytes, at most
// one per CID of 16 bits; anything but a stream is the identity.
TEST(CidToGidMapTest, EntriesOfTheStream) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::vector<std::uint16_t>> glyphs;  // none: identity
    };
    std::string longMap(2 * 0x10000 + 7, '\0');
    longMap[2 * 0xFFFF + 1] = 9;
    const Case cases[] = {
        {"identity", "/Identity", std::nullopt},
        {"other name", "/Default", std::nullopt},
        {"number", "12", std::nullopt},
        {"two entries", pdfStreamBody("", be16({5, 0x1234})),
         std::vector<std::uint16_t>{5, 0x1234}},
        {"odd byte", pdfStreamBody("", be16({5, 7}) + "\x01"), std::vector<std::uint16_t>{5, 7}},
        {"empty", pdfStreamBody("", ""), std::vector<std::uint16_t>{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontTestDocument doc({c.body});
        const auto glyphs = readCidToGidMap(doc.object(1));
        ASSERT_EQ(glyphs != nullptr, c.glyphs.has_value());
        if (glyphs) {
            EXPECT_EQ(*glyphs, *c.glyphs);
        }
    }
    FontTestDocument doc({pdfStreamBody("", longMap)});
    const auto glyphs = readCidToGidMap(doc.object(1));
    ASSERT_NE(glyphs, nullptr);
    ASSERT_EQ(glyphs->size(), 0x10000u);
    EXPECT_EQ(glyphs->back(), 9);
}

class CidTrueTypeProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vistrel-cid-truetype-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        settings_.folder.set(SettingValue::ofText(WString::fromUtf8(base_ + "/")));
    }
    void TearDown() override { std::filesystem::remove_all(base_); }

    // A CIDFontType2 dictionary (object 1) with the entries (no /BaseFont
    // unless given), its descriptor
    // (2) naming the program (3) by the key, and object 4.
    static FontTestDocument document(const std::string& entries, const std::string& program,
                                     const std::string& object4 = "null",
                                     const char* key = "/FontFile2") {
        return FontTestDocument(
            {"<< /Type /Font /Subtype /CIDFontType2 /FontDescriptor 2 0 R " + entries + " >>",
             std::string("<< /Type /FontDescriptor /FontName /ABCDEF+Serif /Flags 4 "
                         "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                         "/CapHeight 700 /StemV 80 ") +
                 key + " 3 0 R >>",
             pdfStreamBody("", program), object4});
    }

    // The ink a CID draws at 40 pixels.
    static TestPage::Ink inkOf(FontRenderer& font, TestPage& page, char16_t cid) {
        page.clear();
        testing::placeFont(font, 40, Matrix{1, 0, 0, -1, 10, 60});
        const char16_t one[2] = {cid, 0};
        EXPECT_TRUE(font.showString(WString(one, 1)));
        return page.ink();
    }

    std::string base_;
    TrueTypeSettings settings_;
};

// CIDs reach their glyphs by index, as the identity or through the map: the
// glyph drawn is the one its character draws, drawn by the system whether
// the TrueType glyph cache is on or not; CIDs past the map take glyph 0, and
// glyph indices past the program's glyphs draw nothing. The outlines for
// stroking and clipping are the same glyphs'.
TEST_F(CidTrueTypeProgramTest, CidsDrawTheirGlyphsByIndex) {
    const std::string serif = testing::fileBytes(testing::kLiberationSerif);
    ASSERT_FALSE(serif.empty());
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cache on" : "cache off");
        settings_.cache.set(SettingValue::ofBoolean(cached));
        TestPage page(120, 90);
        // The simple font's 'A' and 'W' through the same program.
        auto simpleDescription = testing::trueTypeDescription(u"abcdef+serif", nullptr);
        testing::Program simpleProgram(testing::kLiberationSerif);
        simpleDescription->setProgram(simpleProgram.stream());
        GdiTrueTypeRenderer simple(*simpleDescription, &page.device);
        ASSERT_TRUE(simple.isUsable());

        FontTestDocument identity = document("", serif);
        FontTestDocument mapped =
            document("/CIDToGIDMap 4 0 R", serif,
                     pdfStreamBody("", be16({0, kGlyphW, kGlyphA, kGlyphCount, 0xFFFF, 0})));
        for (FontTestDocument* doc : {&identity, &mapped}) {
            FontDict* dict = asFontDict(doc->object(1));
            ASSERT_NE(dict, nullptr);
            std::unique_ptr<FontRenderer> font = loadCidTrueTypeProgram(*dict, &page.device);
            ASSERT_NE(font, nullptr);
            const bool byMap = doc == &mapped;
            const char16_t a = byMap ? 2 : kGlyphA, w = byMap ? 1 : kGlyphW;
            const TestPage::Ink simpleA = inkOf(simple, page, u'A');
            const TestPage::Ink cidA = inkOf(*font, page, a);
            EXPECT_GT(cidA.count, 50);
            EXPECT_EQ(cidA.count, simpleA.count);
            EXPECT_EQ(cidA.x0, simpleA.x0);
            EXPECT_EQ(cidA.x1, simpleA.x1);
            EXPECT_EQ(cidA.y0, simpleA.y0);
            const TestPage::Ink simpleW = inkOf(simple, page, u'W');
            const TestPage::Ink cidW = inkOf(*font, page, w);
            EXPECT_EQ(cidW.x1, simpleW.x1);
            EXPECT_EQ(cidW.count, simpleW.count);
            if (byMap) {
                // Past the program's glyphs nothing; past the map glyph 0,
                // as CID 5 maps to it (this program's is a box).
                for (const char16_t cid : {char16_t(3), char16_t(4)})
                    EXPECT_EQ(inkOf(*font, page, cid).count, 0) << int(cid);
                const TestPage::Ink notdef = inkOf(*font, page, 5);
                EXPECT_GT(notdef.count, 0);
                for (const char16_t cid : {char16_t(6), char16_t(900)}) {
                    const TestPage::Ink ink = inkOf(*font, page, cid);
                    EXPECT_EQ(ink.count, notdef.count) << int(cid);
                    EXPECT_EQ(ink.x0, notdef.x0) << int(cid);
                }
            }
            Shape outline, none;
            font->setRenderMode(7);
            testing::placeFont(*font, 40, Matrix{1, 0, 0, -1, 10, 60});
            EXPECT_TRUE(font->appendGlyphOutline(a, outline));
            IntPoint min, max;
            outline.BoundingBox(min, max);
            EXPECT_NEAR(min.x, simpleA.x0, 2);
            EXPECT_NEAR(max.x, simpleA.x1, 2);
            EXPECT_NEAR(min.y, simpleA.y0, 2);
            EXPECT_NEAR(max.y, simpleA.y1, 2);
            if (byMap) {
                EXPECT_FALSE(font->appendGlyphOutline(3, none));
            }
            font->setRenderMode(0);
        }
    }
}

// The glyphs are the program's as they are: the style words of /BaseFont
// neither embolden, slant nor underline them.
TEST_F(CidTrueTypeProgramTest, TheNameGivesNoStyle) {
    const std::string serif = testing::fileBytes(testing::kLiberationSerif);
    TestPage page(120, 90);
    std::string pictures[3];
    const char* names[] = {"", "/BaseFont /ABCDEF+Serif",
                           "/BaseFont /ABCDEF+Serif-bold,italic,underline,strikeout"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        FontTestDocument doc = document(names[i], serif);
        FontDict* dict = asFontDict(doc.object(1));
        ASSERT_NE(dict, nullptr);
        std::unique_ptr<FontRenderer> font = loadCidTrueTypeProgram(*dict, &page.device);
        ASSERT_NE(font, nullptr);
        EXPECT_GT(inkOf(*font, page, kGlyphA).count, 50);
        pictures[i] = page.canvas.picture();
    }
    EXPECT_EQ(pictures[1], pictures[0]);
    EXPECT_EQ(pictures[2], pictures[0]);
}

// Programs that cannot be drawn by glyph index make no renderer: none, one
// of another kind, bytes that are no font.
TEST_F(CidTrueTypeProgramTest, NoRendererWithoutAnInstallableProgram) {
    TestPage page(40, 40);
    const std::string serif = testing::fileBytes(testing::kLiberationSerif);
    struct Case {
        const char* name;
        std::string program;
        const char* key;
    } cases[] = {
        {"compact program", serif, "/FontFile3"},
        {"no font", std::string(2000, 'x'), "/FontFile2"},
        {"empty", "", "/FontFile2"},
        {"cut short", serif.substr(0, 3000), "/FontFile2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontTestDocument doc = document("", c.program, "null", c.key);
        FontDict* dict = asFontDict(doc.object(1));
        ASSERT_NE(dict, nullptr);
        EXPECT_EQ(loadCidTrueTypeProgram(*dict, &page.device), nullptr);
    }
}

}  // namespace
}  // namespace vistrel
