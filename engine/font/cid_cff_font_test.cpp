#include "engine/font/cid_cff_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/streams.h"
#include "engine/font/font_description.h"

namespace vistrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes word(int v) {
    return {std::uint8_t(v >> 8), std::uint8_t(v)};
}

// A DICT integer in its five-byte form, so that sizes do not depend on it.
Bytes dictInt(std::int32_t v) {
    const auto u = std::uint32_t(v);
    return {29, std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8),
            std::uint8_t(u)};
}

Bytes index(const std::vector<Bytes>& entries) {
    if (entries.empty())
        return {0, 0};
    Bytes out = cat({word(int(entries.size())), {4}});
    std::uint32_t offset = 1;
    auto put = [&](std::uint32_t v) {
        for (int k = 3; k >= 0; --k)
            out.push_back(std::uint8_t(v >> (8 * k)));
    };
    put(offset);
    for (const Bytes& e : entries)
        put(offset += std::uint32_t(e.size()));
    for (const Bytes& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

// Charstring pieces: small numbers and operators.
Bytes num(int v) {
    return {std::uint8_t(v + 139)};
}
const Bytes kEndchar{14};
const Bytes kReturn{11};
Bytes callsubr(int biased) {
    return cat({num(biased), {10}});
}
Bytes callgsubr(int biased) {
    return cat({num(biased), {29}});
}
// A move to (x, y) and a line by (dx, 0) and on by (0, dx): one contour
// whose first point tells which program drew it.
Bytes mark(int x, int y) {
    return cat({num(x), num(y), {21}, num(10), num(0), {5}, num(0), num(10), {5}});
}

// A CID-keyed program: glyphs with their CIDs (glyph 0 is CID 0), each
// glyph's Font DICT, and a Private DICT with local subroutines per Font
// DICT.
struct CidSpec {
    std::vector<Bytes> charStrings;
    Bytes charset;                   // format byte first; empty: offset 0
    Bytes fdSelect;                  // format byte first
    std::vector<std::vector<Bytes>> localSubrs;  // one list per Font DICT
    std::vector<Bytes> fontDictExtra;            // more Font DICT entries
    std::vector<Bytes> globalSubrs;
    bool ros = true;
};

Bytes build(const CidSpec& spec) {
    // The Top DICT's size does not depend on the offsets it holds.
    auto topDict = [&](std::int32_t charset, std::int32_t fdSelect, std::int32_t cs,
                       std::int32_t fdArray, std::int32_t privSize, std::int32_t priv) {
        Bytes top;
        if (spec.ros)
            top = cat({dictInt(391), dictInt(392), dictInt(0), {12, 30}});
        top = cat({top, dictInt(charset), {15}, dictInt(cs), {17}});
        if (spec.ros)
            top = cat({top, dictInt(fdSelect), {12, 37}, dictInt(fdArray), {12, 36}});
        else
            top = cat({top, dictInt(privSize), dictInt(priv), {18}});
        return top;
    };
    const Bytes head = cat({{1, 0, 4, 4}, index({Bytes{'C', 'I', 'D'}})});
    const Bytes strings = index({Bytes{'A', 'd', 'o', 'b', 'e'}, Bytes{'I', 'd', 'e', 'n', 't'}});
    const Bytes tail = cat({strings, index(spec.globalSubrs)});
    const std::size_t start = head.size() + index({topDict(0, 0, 0, 0, 0, 0)}).size() + tail.size();

    // Private DICTs with their subroutines right behind them.
    std::vector<Bytes> privates;
    for (const auto& subrs : spec.localSubrs) {
        if (subrs.empty())
            privates.push_back(cat({dictInt(0), {6}}));  // BlueValues, nothing else
        else
            privates.push_back(cat({dictInt(6), {19}, index(subrs)}));
    }
    Bytes body;
    const std::int32_t charsetOffset =
        spec.charset.empty() ? 0 : std::int32_t(start + body.size());
    body = cat({body, spec.charset});
    const std::int32_t fdSelectOffset = std::int32_t(start + body.size());
    body = cat({body, spec.fdSelect});
    const std::int32_t charStringsOffset = std::int32_t(start + body.size());
    body = cat({body, index(spec.charStrings)});
    // The FDArray's size does not depend on the offsets either.
    auto fontDicts = [&](std::size_t privateStart) {
        std::vector<Bytes> dicts;
        std::size_t at = privateStart;
        for (std::size_t i = 0; i < privates.size(); ++i) {
            const std::size_t size = spec.localSubrs[i].empty() ? privates[i].size() : 6;
            Bytes fd = cat({dictInt(std::int32_t(size)), dictInt(std::int32_t(at)), {18}});
            if (i < spec.fontDictExtra.size())
                fd = cat({spec.fontDictExtra[i], fd});
            dicts.push_back(fd);
            at += privates[i].size();
        }
        return index(dicts);
    };
    const std::int32_t fdArrayOffset = std::int32_t(start + body.size());
    const std::size_t privateStart = start + body.size() + fontDicts(0).size();
    body = cat({body, fontDicts(privateStart)});
    std::int32_t privSize = 0, priv = 0;
    for (const Bytes& p : privates) {
        if (!priv) {
            priv = std::int32_t(start + body.size());
            privSize = spec.localSubrs[0].empty() ? std::int32_t(p.size()) : 6;
        }
        body = cat({body, p});
    }
    return cat({head,
                index({topDict(charsetOffset, fdSelectOffset, charStringsOffset, fdArrayOffset,
                               privSize, priv)}),
                tail, body});
}

// Five glyphs: glyph 0 and CIDs 10, 11, 500 and 501; glyphs 1 and 2 in
// Font DICT 0, 3 and 4 in Font DICT 1. Each glyph calls local subroutine 0
// (biased: -107), which draws at a place of its Font DICT, then global
// subroutine 0, drawing at one place for all.
CidSpec twoFontDicts() {
    CidSpec spec;
    const Bytes glyph = cat({callsubr(-107), callgsubr(-107), kEndchar});
    spec.charStrings = {kEndchar, glyph, glyph, glyph, glyph};
    spec.charset = cat({{2}, word(10), word(1), word(500), word(1)});  // format 2
    spec.fdSelect = cat({{3}, word(2), word(0), {0}, word(3), {1}, word(5)});
    spec.localSubrs = {{cat({mark(1, 1), kReturn})}, {cat({mark(2, 2), kReturn})}};
    spec.globalSubrs = {cat({mark(50, 50), kReturn})};
    return spec;
}

struct Loaded {
    std::unique_ptr<CidCffFont> font;
    bool loaded = false;
    // The outline of a CID as the font draws it (drawing builds it): the
    // first point of each contour.
    std::vector<std::pair<int, int>> starts(std::uint16_t cid) {
        font->programAdvance(cid);
        const GlyphOutline* entry = font->outlines()->lookup(cid);
        if (!entry)
            entry = font->notdef();
        std::vector<std::pair<int, int>> out;
        if (!entry || !entry->path)
            return out;
        for (const PathPoint& p : entry->path->points()) {
            if (p.kind == PathPoint::Move)
                out.emplace_back(p.x, p.y);
        }
        return out;
    }
};

Loaded load(const Bytes& program) {
    Type1FontDescription description;
    Loaded result;
    result.font = std::make_unique<CidCffFont>(description, nullptr);
    MemoryInputStream stream(program.data(), program.size());
    result.loaded = result.font->loadProgram(&stream);
    EXPECT_EQ(result.font->isUsable(), result.loaded);
    return result;
}

using Starts = std::vector<std::pair<int, int>>;

TEST(CidCffFontTest, DrawsEachCidThroughItsGlyphAndFontDict) {
    Loaded f = load(build(twoFontDicts()));
    ASSERT_TRUE(f.loaded);
    EXPECT_TRUE(f.font->isCidKeyed());
    EXPECT_EQ(f.font->glyphCount(), 5u);
    EXPECT_EQ(f.font->fontDictCount(), 2u);
    // Glyph units are 1000 per em under the default matrix; subroutine
    // marks are relative moves, so the global one lands behind the local.
    const struct {
        std::uint16_t cid;
        std::int64_t glyph;
        Starts starts;
    } cases[] = {
        {10, 1, {{1, 1}, {61, 61}}},
        {11, 2, {{1, 1}, {61, 61}}},
        {500, 3, {{2, 2}, {62, 62}}},
        {501, 4, {{2, 2}, {62, 62}}},
        {0, 0, {}},
        {12, -1, {}},     // between the charset's ranges: glyph 0
        {9000, -1, {}},   // past every CID of the charset
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.font->glyphOfCid(c.cid), c.glyph) << c.cid;
        EXPECT_EQ(f.starts(c.cid), c.starts) << c.cid;
    }
    EXPECT_EQ(f.font->fontDictOf(1), 0);
    EXPECT_EQ(f.font->fontDictOf(4), 1);
    // CIDs drawn as glyph 0 are not stored.
    EXPECT_EQ(f.font->keptOutlines(), 4u);
}

TEST(CidCffFontTest, CharsetAndFdSelectFormats) {
    const Bytes glyph = cat({callsubr(-107), kEndchar});
    const struct {
        const char* what;
        Bytes charset;
        Bytes fdSelect;
        std::uint16_t cid;
        std::int64_t glyph;
        std::int32_t fontDict;
    } cases[] = {
        {"format 0 both", cat({{0}, word(7), word(3)}), Bytes{0, 0, 1, 0}, 7, 1, 1},
        {"format 1 charset", cat({{1}, word(40), {1}}), Bytes{0, 0, 0, 1}, 41, 2, 1},
        {"predefined charset: CID is glyph", {}, Bytes{0, 0, 1, 1}, 2, 2, 1},
        // An FDSelect entry past the FDArray: no Font DICT, no local
        // subroutines.
        {"Font DICT past the FDArray", cat({{0}, word(7), word(3)}), Bytes{0, 0, 9, 0}, 7, 1,
         -1},
        // Ranges that do not begin at glyph 0 leave the table unread:
        // every glyph takes Font DICT 0.
        {"format 3 not from 0", cat({{0}, word(7), word(3)}),
         cat({{3}, word(1), word(1), {1}, word(3)}), 3, 2, 0},
        // A format 3 table cut short keeps its ranges read so far.
        {"format 3 cut short", cat({{0}, word(7), word(3)}),
         cat({{3}, word(2), word(0), {1}, word(2)}), 7, 1, 1},
        {"unknown FDSelect format", cat({{0}, word(7), word(3)}), Bytes{5}, 3, 2, 0},
    };
    for (const auto& c : cases) {
        CidSpec spec;
        spec.charStrings = {kEndchar, glyph, glyph};
        spec.charset = c.charset;
        spec.fdSelect = c.fdSelect;
        spec.localSubrs = {{cat({mark(1, 1), kReturn})}, {cat({mark(2, 2), kReturn})}};
        Loaded f = load(build(spec));
        ASSERT_TRUE(f.loaded) << c.what;
        EXPECT_EQ(f.font->glyphOfCid(c.cid), c.glyph) << c.what;
        EXPECT_EQ(f.font->fontDictOf(std::size_t(c.glyph)), c.fontDict) << c.what;
        const Starts expected = c.fontDict < 0 ? Starts{} : Starts{{1 + c.fontDict, 1 + c.fontDict}};
        EXPECT_EQ(f.starts(c.cid), expected) << c.what;
    }
}

TEST(CidCffFontTest, FontDictMatrixScalesItsGlyphs) {
    CidSpec spec = twoFontDicts();
    // Font DICT 1 draws at twice the size: [0.002 0 0 0.002 0 0] as reals.
    const Bytes real002{30, 0xa0, 0x02, 0xff};  // 0.002
    const Bytes zero{139};
    spec.fontDictExtra = {{}, cat({real002, zero, zero, real002, zero, zero, {12, 7}})};
    Loaded f = load(build(spec));
    ASSERT_TRUE(f.loaded);
    EXPECT_EQ(f.starts(10), (Starts{{1, 1}, {61, 61}}));
    EXPECT_EQ(f.starts(500), (Starts{{4, 4}, {124, 124}}));
}

TEST(CidCffFontTest, NameKeyedProgramTakesTheCidAsGlyphIndex) {
    CidSpec spec = twoFontDicts();
    spec.ros = false;
    spec.charset = cat({{0}, word(34), word(35), word(36), word(37)});
    Loaded f = load(build(spec));
    ASSERT_TRUE(f.loaded);
    EXPECT_FALSE(f.font->isCidKeyed());
    EXPECT_EQ(f.font->glyphOfCid(3), 3);
    EXPECT_EQ(f.font->glyphOfCid(5), -1);
    // One Private DICT, the first, for every glyph.
    EXPECT_EQ(f.starts(4), (Starts{{1, 1}, {61, 61}}));
    EXPECT_EQ(f.starts(5), Starts{});
}

TEST(CidCffFontTest, NameKeyedProgramComposesAccentedGlyphs) {
    // Glyphs A (SID 34, standard code 65), acute (SID 125, code 194) and one
    // whose endchar puts the acute at (100, 200) over the A.
    CidSpec spec;
    spec.ros = false;
    spec.charStrings = {kEndchar, cat({mark(1, 1), kEndchar}), cat({mark(5, 5), kEndchar}),
                        cat({num(100), {28, 0, 200}, num(65), {28, 0, 194}, kEndchar})};
    spec.charset = cat({{0}, word(34), word(125), word(391)});
    spec.localSubrs = {{}};
    spec.fdSelect = Bytes{0};
    Loaded f = load(build(spec));
    ASSERT_TRUE(f.loaded);
    // The accent begins at the composing move, as in Type 1C fonts.
    EXPECT_EQ(f.starts(3), (Starts{{1, 1}, {100, 200}, {105, 205}}));
    // A CID-keyed program composes nothing.
    spec.ros = true;
    spec.fdSelect = Bytes{0, 0, 0, 0, 0};
    Loaded cid = load(build(spec));
    ASSERT_TRUE(cid.loaded);
    EXPECT_EQ(cid.font->glyphOfCid(391), 3);
    EXPECT_EQ(cid.starts(391), Starts{});
}

// An sfnt font around the tables given by tag.
Bytes sfnt(std::uint32_t version, const std::vector<std::pair<std::string, Bytes>>& tables) {
    auto u32 = [](std::uint32_t v) {
        return Bytes{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                     std::uint8_t(v)};
    };
    Bytes head = cat({u32(version), word(int(tables.size())), word(0), word(0), word(0)});
    std::uint32_t at = std::uint32_t(12 + 16 * tables.size());
    Bytes data;
    for (const auto& [tag, bytes] : tables) {
        head = cat({head, Bytes(tag.begin(), tag.end()), u32(0), u32(at), u32(std::uint32_t(bytes.size()))});
        data = cat({data, bytes});
        at += std::uint32_t(bytes.size());
    }
    return cat({head, data});
}

TEST(CidCffFontTest, OpenTypeWrapperGivesItsCffTable) {
    const Bytes cff = build(twoFontDicts());
    const Bytes glyf(64, 0);
    const struct {
        const char* what;
        Bytes data;
        bool loads;
        bool sfntWithoutCff;
    } cases[] = {
        {"bare program", cff, true, false},
        {"OTTO with CFF", sfnt(0x4F54544F, {{"head", Bytes(54, 0)}, {"CFF ", cff}}), true, false},
        {"TrueType outlines", sfnt(0x00010000, {{"glyf", glyf}, {"loca", Bytes(8, 0)}}), false,
         true},
        {"CFF table past the end",
         [&] {
             Bytes d = sfnt(0x4F54544F, {{"CFF ", cff}});
             d.erase(d.end() - 10, d.end());
             return d;
         }(),
         false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CidCffFont::isSfntWithoutCff(c.data), c.sfntWithoutCff) << c.what;
        Loaded f = load(c.data);
        EXPECT_EQ(f.loaded, c.loads) << c.what;
        if (c.loads) {
            EXPECT_EQ(f.starts(500), (Starts{{2, 2}, {62, 62}})) << c.what;
        }
    }
}

TEST(CidCffFontTest, BadProgramsAreRefusedOrFallBack) {
    auto variant = [](auto change) {
        Bytes program = build(twoFontDicts());
        change(program);
        return program;
    };
    const Bytes good = build(twoFontDicts());
    // The CharStrings INDEX begins behind the header, name, Top DICT,
    // string and global subroutine INDEXes, the charset and FDSelect.
    CidSpec noFdArray = twoFontDicts();
    noFdArray.localSubrs.clear();
    const struct {
        const char* what;
        Bytes program;
        bool loads;
    } cases[] = {
        {"empty", {}, false},
        {"header only", Bytes{1, 0, 4, 4}, false},
        {"cut in half", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)),
         false},
        {"no Font DICTs", build(noFdArray), false},
        // A Top DICT INDEX claiming 65535 entries of four-byte offsets in a
        // program far too short for them.
        {"huge INDEX count", variant([](Bytes& p) {
             const std::size_t top = 4 + 2 + 1 + 8 + 3;  // past the name INDEX
             p[top] = 0xFF;
             p[top + 1] = 0xFF;
         }),
         false},
    };
    for (const auto& c : cases) {
        Loaded f = load(c.program);
        EXPECT_EQ(f.loaded, c.loads) << c.what;
    }
}

TEST(CidCffFontTest, KeptOutlinesAreBounded) {
    // As many glyphs as there are CIDs to draw, the charset predefined.
    CidSpec spec;
    const std::size_t glyphs = CidCffFont::kMaxKeptOutlines + 10;
    spec.charStrings.assign(glyphs, cat({mark(1, 1), kEndchar}));
    spec.fdSelect = Bytes{0};
    spec.fdSelect.resize(glyphs + 1, 0);
    spec.localSubrs = {{}};
    Loaded f = load(build(spec));
    ASSERT_TRUE(f.loaded);
    for (std::size_t cid = 1; cid < glyphs; ++cid) {
        ASSERT_EQ(f.starts(std::uint16_t(cid)), (Starts{{1, 1}})) << cid;
        ASSERT_LE(f.font->keptOutlines(), CidCffFont::kMaxKeptOutlines);
    }
}

}  // namespace
}  // namespace vistrel
