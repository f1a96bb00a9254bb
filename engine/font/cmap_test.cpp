#include "engine/font/cmap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/font/cmap_test_util.h"

namespace vistrel {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A mixed one- and two-byte CMap in the shape of the Shift-JIS ones.
constexpr std::string_view kMixed = R"(%!PS-Adobe-3.0 Resource-CMap
/CIDInit /ProcSet findresource begin 12 dict begin begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> def
/CMapName /Test-H def /WMode 0 def
2 begincodespacerange
<00> <80>
<8140> <9FFC>
endcodespacerange
1 beginnotdefrange
<00> <1f> 1
endnotdefrange
2 begincidrange
<20> <7e> 231
<8140> <817e> 633
endcidrange
1 begincidchar
<8141> 9000
endcidchar
1 beginnotdefrange
<9f40> <9ffc> 7
endnotdefrange
endcmap CMapName currentdict /CMap defineresource pop end end
)";

struct CutCase {
    const char* name;
    std::string_view bytes;
    // The codes with their lengths, validity and CIDs, in order.
    std::vector<CharCode> codes;
    std::vector<std::uint32_t> cids;
};

TEST(CMapTest, StringsAreCutByTheCodeSpaceRangesAndMappedToCids) {
    const CutCase cases[] = {
        {"one and two bytes",
         "A\x81\x40\x81\x41 ",
         {{0x41, 1}, {0x8140, 2}, {0x8141, 2}, {0x20, 1}},
         {264, 633, 9000, 231}},
        // First byte of the two-byte range, second byte outside it: both
        // bytes taken, not valid, notdef 0.
        {"partial match",
         "\x81\x20"
         "A",
         {{0x8120, 2, false}, {0x41, 1}},
         {0, 264}},
        // No range starts with 0xA0: the shortest range's length.
        {"no match",
         "\xa0"
         "A",
         {{0xA0, 1, false}, {0x41, 1}},
         {0, 264}},
        // A partial match at the end takes what is left.
        {"cut short", "\x81", {{0x81, 1, false}}, {0}},
        {"notdef range of valid codes",
         std::string_view("\x05\x9f\x50", 3),
         {{0x05, 1}, {0x9F50, 2}},
         {1, 7}},
    };
    const auto cmap = CMap::read(bytesOf(kMixed), nullptr);
    ASSERT_NE(cmap, nullptr);
    EXPECT_FALSE(cmap->vertical());
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = bytesOf(c.bytes);
        std::size_t pos = 0;
        std::vector<CharCode> codes;
        std::vector<std::uint32_t> cids;
        while (pos < bytes.size()) {
            codes.push_back(cmap->cut(bytes, pos));
            cids.push_back(cmap->cid(codes.back()));
        }
        ASSERT_EQ(codes.size(), c.codes.size());
        for (std::size_t i = 0; i < codes.size(); ++i) {
            EXPECT_EQ(codes[i].code, c.codes[i].code) << i;
            EXPECT_EQ(codes[i].length, c.codes[i].length) << i;
            EXPECT_EQ(codes[i].valid, c.codes[i].valid) << i;
        }
        EXPECT_EQ(cids, c.cids);
    }
}

TEST(CMapTest, IdentityAndOddCodeSpaces) {
    struct Case {
        const char* name;
        std::string_view text;  // empty: Identity-V by name
        std::string_view bytes;
        std::vector<std::uint32_t> cids;
        bool vertical;
    };
    const Case cases[] = {
        {"Identity-V", "", std::string_view("\x01\x02\xff\xff\x00", 5), {0x102, 0xFFFF, 0}, true},
        // No code space ranges: the lengths the mappings use.
        {"mapped lengths",
         "1 begincidchar <0041> 5 endcidchar /WMode 1 def",
         std::string_view("\x00\x41\x00\x42", 4),
         {5, 0},
         true},
        {"nothing at all", "garbage ( unclosed", std::string_view("\x00\x41", 2), {0}, false},
        // Four-byte codes in a range of 2^32 codes: kept as one range.
        {"four bytes",
         "1 begincodespacerange <00000000> <ffffffff> endcodespacerange "
         "1 begincidrange <00000000> <ffffffff> 3 endcidrange",
         std::string_view("\x00\x00\x00\x00\x01\x00\x00\x00", 8),
         {3, 3 + 0x1000000},
         false},
    };
    MemoryLibrary library;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cmap = c.text.empty() ? CMap::named("Identity-V", library)
                                         : CMap::read(bytesOf(c.text), nullptr);
        ASSERT_NE(cmap, nullptr);
        EXPECT_EQ(cmap->vertical(), c.vertical);
        EXPECT_LE(cmap->rangeCount(), 2u);
        const auto bytes = bytesOf(c.bytes);
        std::vector<std::uint32_t> cids;
        for (std::size_t pos = 0; pos < bytes.size();)
            cids.push_back(cmap->cid(cmap->cut(bytes, pos)));
        EXPECT_EQ(cids, c.cids);
    }
}

// A CMap's own /WMode wins over that of the CMap it uses, before or after
// the usecmap; without one of its own it takes the used one's.
TEST(CMapTest, WritingModeThroughUsecmap) {
    MemoryLibrary library;
    library.cmaps["Base-H"] = "/WMode 0 def";
    library.cmaps["Base-V"] = "/WMode 1 def";
    const struct {
        std::string_view text;
        bool vertical;
    } cases[] = {
        {"/WMode 1 def /Base-H usecmap", true},
        {"/Base-H usecmap /WMode 1 def", true},
        {"/WMode 0 def /Base-V usecmap", false},
        {"/Base-V usecmap", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto cmap = CMap::read(bytesOf(c.text), &library);
        ASSERT_NE(cmap, nullptr);
        EXPECT_EQ(cmap->vertical(), c.vertical);
    }
}

TEST(CMapTest, UsecmapTakesTheUsedMappingsUnderTheOwnAndEndsCycles) {
    MemoryLibrary library;
    library.cmaps["Base-H"] = std::string(kMixed);
    library.cmaps["Base-V"] =
        "/Base-H usecmap /WMode 1 def 1 begincidrange <8140> <8140> 50 endcidrange";
    library.cmaps["Loop-A"] = "/Loop-B usecmap 1 begincidchar <41> 1 endcidchar";
    library.cmaps["Loop-B"] = "/Loop-A usecmap 1 begincidchar <42> 2 endcidchar";

    const auto v = CMap::named("Base-V", library);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->vertical());
    const auto bytes = bytesOf(
        "\x81\x40\x81\x41"
        "A");
    std::vector<std::uint32_t> cids;
    for (std::size_t pos = 0; pos < bytes.size();)
        cids.push_back(v->cid(v->cut(bytes, pos)));
    EXPECT_EQ(cids, (std::vector<std::uint32_t>{50, 9000, 264}));

    library.reads = 0;
    const auto loop = CMap::named("Loop-A", library);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(library.reads, 1 + CMap::kMaxNesting);
    EXPECT_EQ(loop->cid({0x41, 1}), 1u);
    EXPECT_EQ(loop->cid({0x42, 1}), 2u);

    EXPECT_EQ(CMap::named("Missing-H", library), nullptr);
}

TEST(CMapTest, UnicodeMappings) {
    // Ligatures, a surrogate pair, a range counting up, an array, a one-byte
    // destination, a later entry over an earlier one; codes written with
    // two bytes are found by their value.
    constexpr std::string_view kToUnicode = R"(
/CIDInit /ProcSet findresource begin 12 dict begin begincmap
1 begincodespacerange <00> <FF> endcodespacerange
4 beginbfchar
<0c> <00660069>
<0d> <D83DDE00>
<0041> <0041>
<0e> <20>
endbfchar
3 beginbfrange
<21> <23> <0061>
<30> <32> [<0078> <00790079>]
<41> <41> <0042>
endbfrange
endcmap
)";
    const struct {
        std::uint32_t code;
        std::u16string text;  // empty: none
    } cases[] = {
        {0x0C, u"fi"}, {0x0D, u"\U0001F600"}, {0x41, u"B"}, {0x0E, u" "},
        {0x21, u"a"},  {0x23, u"c"},          {0x24, u""},  {0x30, u"x"},
        {0x31, u"yy"}, {0x32, u""},           {0x99, u""},
    };
    const auto cmap = CMap::read(bytesOf(kToUnicode), nullptr);
    ASSERT_NE(cmap, nullptr);
    EXPECT_TRUE(cmap->hasUnicode());
    for (const auto& c : cases) {
        std::u16string out = u">";
        EXPECT_EQ(cmap->unicode(c.code, out), !c.text.empty()) << c.code;
        EXPECT_EQ(out, u">" + c.text) << c.code;
    }
}

TEST(CMapTest, PredefinedCMapsFromTheSystemFolder) {
    if (!std::filesystem::exists(std::string(CMapFolder::kSystemFolder) + "/Adobe-Japan1"))
        GTEST_SKIP() << "no CMap resources installed";
    CMapFolder folder;
    const auto h = CMap::named("90ms-RKSJ-H", folder);
    const auto v = CMap::named("90ms-RKSJ-V", folder);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(h->vertical());
    EXPECT_TRUE(v->vertical());
    const auto bytes = bytesOf("\x81\x41 ");
    std::size_t pos = 0;
    const CharCode code = h->cut(bytes, pos);
    EXPECT_EQ(code.length, 2);
    EXPECT_EQ(h->cid(code), 634u);
    EXPECT_EQ(v->cid(code), 7887u);
    EXPECT_EQ(h->cid(h->cut(bytes, pos)), 231u);
    // Names that are no plain file names are not looked for.
    EXPECT_EQ(CMap::named("../Adobe-Japan1/90ms-RKSJ-H", folder), nullptr);
}

// The bytes of a shown string: a character above 255 gives two.
TEST(CMapTest, StringBytes) {
    std::vector<std::uint8_t> bytes{9};
    stringBytes(WString(u"\u0041\u00ff\u1234"), bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x41, 0xff, 0x12, 0x34}));
}

}  // namespace
}  // namespace vistrel
