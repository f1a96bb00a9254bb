#include "engine/font/cid_widths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/font/cmap.h"
#include "engine/font/cmap_test_util.h"
#include "engine/font/font_dict.h"
#include "engine/font/font_test_util.h"

namespace vistrel {
namespace {

using testing::FontTestDocument;
using testing::pdfStreamBody;

TEST(CidWidthsTest, WidthsByCid) {
    struct Case {
        const char* name;
        std::string entries;  // of the descendant dictionary
        std::vector<std::pair<std::uint32_t, double>> widths;
    };
    const Case cases[] = {
        {"no /W, no /DW", "", {{0, 1.0}, {70000, 1.0}}},
        {"runs and ranges over /DW",
         "/DW 500 /W [3 [600 700] 10 20 250 65535 [9]]",
         {{2, 0.5},
          {3, 0.6},
          {4, 0.7},
          {5, 0.5},
          {10, 0.25},
          {20, 0.25},
          {21, 0.5},
          {65535, 0.009}}},
        // A later entry over part of an earlier range; the rest keeps it.
        {"overlap",
         "/W [0 65535 400 100 [800] 200 300 900]",
         {{99, 0.4}, {100, 0.8}, {101, 0.4}, {250, 0.9}, {301, 0.4}, {65536, 1.0}}},
        // Malformed entries are passed over.
        {"malformed",
         "/W [(x) 5 [/a 300] -3 8 9 150 7 6 100] /DW 2 0 R",
         {{5, 1.0}, {6, 0.3}, {7, 1.0}, {8, 0.15}, {9, 0.15}}},
        // An array that ends inside a range is read up to its end.
        {"cut short", "/W [5 [300] 7 8]", {{5, 0.3}, {7, 1.0}, {8, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontTestDocument doc(
            {"<< /Type /Font /Subtype /CIDFontType2 " + c.entries + " >>", "(not a number)"});
        CidWidths widths;
        widths.read(asDict(doc.object(1)));
        for (const auto& [cid, width] : c.widths)
            EXPECT_DOUBLE_EQ(widths.width(cid), width) << cid;
    }
}

// The vertical metrics: /W2 runs of triples and ranges over /DW2, vx half
// the CID's width where neither gives it.
TEST(CidWidthsTest, VerticalMetricsByCid) {
    struct Case {
        const char* name;
        std::string entries;  // of the descendant dictionary
        std::vector<std::pair<std::uint32_t, VerticalMetrics>> metrics;
    };
    const Case cases[] = {
        {"defaults", "/DW 600 /W [5 [400]]", {{5, {-1.0, 0.2, 0.88}}, {6, {-1.0, 0.3, 0.88}}}},
        {"runs and ranges over /DW2",
         "/DW2 [900 -1200] /W2 [3 [-600 250 700 -800 500 800] 10 20 -900 400 850]",
         {{2, {-1.2, 0.5, 0.9}},
          {3, {-0.6, 0.25, 0.7}},
          {4, {-0.8, 0.5, 0.8}},
          {5, {-1.2, 0.5, 0.9}},
          {10, {-0.9, 0.4, 0.85}},
          {20, {-0.9, 0.4, 0.85}},
          {21, {-1.2, 0.5, 0.9}}}},
        // A later entry over part of an earlier range; the rest keeps it.
        {"overlap",
         "/W2 [0 100 -1000 500 880 50 [-500 300 400]]",
         {{49, {-1.0, 0.5, 0.88}}, {50, {-0.5, 0.3, 0.4}}, {51, {-1.0, 0.5, 0.88}}}},
        {"cut short", "/W2 [5 6 -500 250]", {{5, {-1.0, 0.5, 0.88}}}},
        // A triple with a name, a trailing part of one, a range with a name
        // or backwards, and a /DW2 of one number are passed over.
        {"malformed",
         "/DW2 [900] /W2 [(x) 5 [-500 250 /a -600 300 700 -1] 8 9 -700 350 /b "
         "7 6 -1 1 1 12 12 -400 200 600]",
         {{5, {-1.0, 0.5, 0.88}},
          {6, {-0.6, 0.3, 0.7}},
          {7, {-1.0, 0.5, 0.88}},
          {8, {-1.0, 0.5, 0.88}},
          {12, {-0.4, 0.2, 0.6}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontTestDocument doc({"<< /Type /Font /Subtype /CIDFontType2 " + c.entries + " >>"});
        CidWidths widths;
        widths.read(asDict(doc.object(1)));
        for (const auto& [cid, expected] : c.metrics) {
            const VerticalMetrics got = widths.vertical(cid);
            EXPECT_DOUBLE_EQ(got.w1, expected.w1) << cid;
            EXPECT_DOUBLE_EQ(got.vx, expected.vx) << cid;
            EXPECT_DOUBLE_EQ(got.vy, expected.vy) << cid;
        }
    }
}

// The maps a font dictionary reads: /ToUnicode, and /Encoding as a name or
// as an embedded CMap stream over the CMap its /UseCMap names.
TEST(CidWidthsTest, FontDictionaryCMaps) {
    const std::string used =
        "1 begincodespacerange <0000> <ffff> endcodespacerange "
        "1 begincidrange <0000> <00ff> 100 endcidrange";
    const std::string own = "1 begincidchar <0041> 7 endcidchar";
    MemoryLibraryGuard guard;
    guard.library.cmaps["Used-H"] = used;
    FontTestDocument doc({
        "<< /Type /Font /Subtype /Type0 /Encoding /Identity-V /ToUnicode 2 0 R >>",
        pdfStreamBody("", "1 beginbfchar <0041> <0042> endbfchar"),
        "<< /Type /Font /Subtype /Type0 /Encoding 4 0 R /ToUnicode 5 0 R >>",
        pdfStreamBody("/Type /CMap /UseCMap /Used-H", own),
        pdfStreamBody("", "nothing mapped"),
        "<< /Type /Font /Subtype /Type0 /Encoding /Missing-H >>",
    });
    const FontDict* identity = asFontDict(doc.object(1));
    ASSERT_NE(identity, nullptr);
    ASSERT_NE(identity->encodingCMap(), nullptr);
    EXPECT_TRUE(identity->encodingCMap()->vertical());
    ASSERT_NE(identity->toUnicode(), nullptr);
    std::u16string text;
    EXPECT_TRUE(identity->toUnicode()->unicode(0x41, text));
    EXPECT_EQ(text, u"B");

    const FontDict* embedded = asFontDict(doc.object(3));
    ASSERT_NE(embedded, nullptr);
    const CMap* cmap = embedded->encodingCMap();
    ASSERT_NE(cmap, nullptr);
    EXPECT_EQ(cmap->cid({0x41, 2}), 7u);
    EXPECT_EQ(cmap->cid({0x42, 2}), 166u);
    EXPECT_EQ(embedded->toUnicode(), nullptr);

    const FontDict* missing = asFontDict(doc.object(6));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->encodingCMap(), nullptr);
}

// A composite font's widths are its first descendant's; only a Type 0
// font cuts its strings by its encoding CMap.
TEST(CidWidthsTest, CompositeFontsTakeTheirFirstDescendantsWidths) {
    struct Case {
        const char* font;
        double width;  // of CID 3
        bool cuts;
    } cases[] = {
        {"/Subtype /Type0 /Encoding /Identity-H /DescendantFonts [2 0 R 3 0 R]", 0.6, true},
        {"/Subtype /Type0 /Encoding /Identity-H /DescendantFonts 2 0 R", 0.6, true},
        {"/Subtype /Type0 /Encoding /Identity-H /DescendantFonts []", 1.0, true},
        {"/Subtype /Type0 /DescendantFonts [3 0 R]", 0.8, false},
        {"/Subtype /Type1 /Encoding /Identity-H /DescendantFonts [2 0 R]", 0.6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        FontTestDocument doc({std::string("<< /Type /Font ") + c.font + " >>",
                              "<< /Type /Font /Subtype /CIDFontType2 /W [3 [600]] >>",
                              "<< /Type /Font /Subtype /CIDFontType2 /DW 800 >>"});
        const FontDict* font = asFontDict(doc.object(1));
        ASSERT_NE(font, nullptr);
        EXPECT_DOUBLE_EQ(font->cidWidths().width(3), c.width);
        EXPECT_EQ(font->compositeCMap() != nullptr, c.cuts);
    }
}

}  // namespace
}  // namespace vistrel
