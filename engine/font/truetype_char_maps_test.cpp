#include "engine/font/truetype_char_maps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace vistrel {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// A table directory of a 'head' table and a 'cmap' table listing the given
// (platform, encoding) tables, each a format 0 table of 262 bytes.
std::vector<std::uint8_t> program(const std::vector<std::pair<int, int>>& maps) {
    const std::uint32_t cmapOffset = 12 + 2 * 16;
    const std::uint32_t headerSize = 4 + 8 * std::uint32_t(maps.size());
    const std::uint32_t cmapLength = headerSize + 262 * std::uint32_t(maps.size());
    std::vector<std::uint8_t> out;
    put32(out, 0x00010000);
    put16(out, 2);
    put16(out, 32), put16(out, 1), put16(out, 0);
    put32(out, 0x636D6170), put32(out, 0), put32(out, cmapOffset), put32(out, cmapLength);
    put32(out, 0x68656164), put32(out, 0), put32(out, cmapOffset + cmapLength), put32(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(maps.size()));
    for (std::size_t i = 0; i < maps.size(); ++i) {
        put16(out, std::uint32_t(maps[i].first));
        put16(out, std::uint32_t(maps[i].second));
        put32(out, headerSize + 262 * std::uint32_t(i));
    }
    for (std::size_t i = 0; i < maps.size(); ++i) {
        put16(out, 0), put16(out, 262), put16(out, 0);
        out.insert(out.end(), 256, 0);
    }
    return out;
}

TEST(TrueTypeCharMapsTest, OnlyAMacintoshRomanMapIsReadThrough) {
    const struct {
        std::vector<std::pair<int, int>> maps;
        bool expected;
    } cases[] = {
        {{{1, 0}}, true},
        {{{1, 0}, {1, 1}, {3, 3}}, true},  // other tables reach no byte of text
        {{{1, 0}, {3, 1}}, false},
        {{{3, 0}, {1, 0}}, false},
        {{{1, 0}, {3, 10}}, false},
        {{{0, 3}, {1, 0}}, false},
        {{{3, 1}}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maps.size());
        const std::vector<std::uint8_t> bytes = program(c.maps);
        EXPECT_EQ(readsThroughMacRoman(bytes.data(), bytes.size()), c.expected);
    }
}

TEST(TrueTypeCharMapsTest, CollectionsAndDamagedDirectories) {
    const std::vector<std::uint8_t> mac = program({{1, 0}});

    // A collection of one font, read at its first font.
    std::vector<std::uint8_t> collection;
    put32(collection, 0x74746366), put32(collection, 0x00010000), put32(collection, 1);
    put32(collection, 16);
    const std::uint32_t shift = 16;
    std::vector<std::uint8_t> moved = mac;
    moved[12 + 8 + 3] = std::uint8_t(moved[12 + 8 + 3] + shift);  // the cmap offset
    collection.insert(collection.end(), moved.begin(), moved.end());
    EXPECT_TRUE(readsThroughMacRoman(collection.data(), collection.size()));

    // Cut anywhere short of the end of the 'cmap' header and its records.
    for (std::size_t size : {std::size_t(0), std::size_t(11), std::size_t(30), std::size_t(47)}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(readsThroughMacRoman(mac.data(), std::min(size, mac.size())));
    }
    EXPECT_FALSE(readsThroughMacRoman(nullptr, 100));

    // A table count far beyond the data, a cmap past the end, a map whose
    // table lies outside the cmap table.
    std::vector<std::uint8_t> many = mac;
    many[4] = 0xFF;
    EXPECT_FALSE(readsThroughMacRoman(many.data(), many.size()));
    std::vector<std::uint8_t> far = mac;
    far[12 + 8] = 0x7F;
    EXPECT_FALSE(readsThroughMacRoman(far.data(), far.size()));
    std::vector<std::uint8_t> outside = mac;
    outside[44 + 4 + 4] = 0x7F;
    EXPECT_FALSE(readsThroughMacRoman(outside.data(), outside.size()));
}

TEST(TrueTypeCharMapsTest, MacRomanCodesOfGlyphNames) {
    const struct {
        const char16_t* name;
        std::int32_t code;
    } cases[] = {
        {u"/A", 0x41},         {u"/space", 0x20},     {u"/bullet", 0xA5},
        {u"/fi", 0xDE},        {u"/quoteright", 0xD5}, {u"/emdash", 0xD1},
        {u"/notequal", 0xAD},  {u"/Euro", 0xDB},      {u"/exclamdown", 0xC1},
        {u"/currency", 0xDB},  {u"/uniE900", -1},     {u"", -1},
        {u"bullet", -1},  // names are compared with their slash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WString(c.name).toLatin1());
        EXPECT_EQ(macRomanCode(WString(c.name)), c.code);
    }
}

}  // namespace
}  // namespace vistrel
