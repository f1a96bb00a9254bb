// The compact (CFF) program of a CIDFontType0 descendant, drawn by CID. The
// program is CID-keyed (its Top DICT begins with ROS: an FDArray of Font
// DICTs, each with its Private DICT and local subroutines, an FDSelect
// giving each glyph's Font DICT, and a charset giving each glyph's CID), or
// name-keyed, where the CID is the glyph index. It may come bare or as the
// CFF table of an OpenType font.
//
// A CJK program holds tens of thousands of glyphs: loading reads only the
// tables, and a glyph's Type 2 charstring runs the first time its CID is
// drawn. At most kMaxKeptOutlines outlines are kept; past that the outline
// cache starts over (the drawn bitmaps stay in the glyph cache).
//
// Bad programs fall back glyph by glyph: a CID the charset does not name
// draws glyph 0; a glyph whose FDSelect entry lies past the FDArray draws
// without local subroutines (what it draws before it calls one); an
// FDSelect that cannot be read gives every glyph Font DICT 0. Every table
// is read within the program's bytes, so time and memory follow its size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/font/font_base.h"

namespace vistrel {

class FontDict;

// The renderer of a composite font whose descendant is a CIDFontType0 with a
// /FontFile3 program (/CIDFontType0C, /Type1C or /OpenType with a CFF
// table); null for any other descendant and a program that cannot be read.
std::unique_ptr<FontRenderer> loadCidCffProgram(FontDict& composite, OutputDevice* device);

class CidCffFont final : public FontBase {
public:
    // Programs (or OpenType files) larger than this are refused.
    static constexpr std::size_t kMaxProgramSize = std::size_t(64) << 20;
    // Font DICTs read from an FDArray, at most: FDSelect holds bytes, and
    // 255 stands for none.
    static constexpr std::size_t kMaxFontDicts = 255;
    static constexpr std::size_t kMaxKeptOutlines = 512;

    CidCffFont(const FontDescription& description, OutputDevice* device);
    ~CidCffFont() override;

    // Reads the program from the stream (open, at its start) and loads it.
    bool loadProgram(InputStream* stream) override;
    // Reads a bare CFF program or an OpenType font's CFF table. False for a
    // program without CharStrings, with an INDEX whose offsets are wrong, an
    // OpenType font without a CFF table (its outlines are glyf's) and a
    // program larger than kMaxProgramSize. Sets the loaded flag on
    // success.
    bool load(std::vector<std::uint8_t> program);

    // The CFF table of an OpenType (or TrueType) font, an empty span when it
    // has none or it lies past the data's end; data that is no such font is
    // taken whole as a bare program.
    static std::span<const std::uint8_t> cffTable(std::span<const std::uint8_t> data);
    // Whether the data is an OpenType (or TrueType) font with no CFF table.
    static bool isSfntWithoutCff(std::span<const std::uint8_t> data);

    bool isCidKeyed() const { return cidKeyed_; }
    std::size_t glyphCount() const { return charStrings_.size(); }
    std::size_t fontDictCount() const { return fontDicts_.size(); }
    // The glyph drawn for a CID; -1 when the program has none.
    std::int64_t glyphOfCid(std::uint32_t cid) const;
    // The Font DICT of a glyph; -1 when FDSelect names one past the FDArray.
    std::int32_t fontDictOf(std::size_t glyph) const;
    // How many outlines are held now.
    std::size_t keptOutlines() const { return kept_; }

    double programAdvance(std::uint16_t code) override;
    bool renderGlyph(std::uint16_t code, CachedGlyph& glyph) override;
    bool appendGlyphOutline(std::uint16_t code, Shape& shape) override;

private:
    using Bytes = std::span<const std::uint8_t>;
    struct FontDictPart {
        std::vector<Bytes> localSubrs;
        // The glyph-unit matrix (x 1000) when the Font DICT sets one.
        std::array<double, 4> matrix{1, 0, 0, 1};
        bool hasMatrix = false;
    };

    bool readCidTables(Bytes cff, std::int32_t charsetOffset, std::int32_t fdArrayOffset,
                       std::int32_t fdSelectOffset);
    bool readPrivate(Bytes cff, std::int32_t size, std::int32_t offset, FontDictPart& part);
    void readFdSelect(Bytes cff, std::int32_t offset);
    // The glyph of each SID of a name-keyed program's charset, for the
    // accented glyphs endchar composes.
    void readSids(Bytes cff, std::int32_t offset);
    // The glyph of a standard-encoding code; -1 when there is none.
    std::int64_t glyphOfStandardCode(std::int32_t code) const;
    // Puts the CID's outline into the outline cache unless it is there or
    // the CID draws glyph 0 (the notdef entry).
    void ensureOutline(std::uint16_t cid);
    std::unique_ptr<Path> buildGlyph(std::size_t glyph);

    std::vector<std::uint8_t> program_;
    bool cidKeyed_ = false;
    std::array<double, 4> topMatrix_{1, 0, 0, 1};
    bool topHasMatrix_ = false;
    std::vector<Bytes> charStrings_;
    std::vector<Bytes> globalSubrs_;
    std::vector<FontDictPart> fontDicts_;
    // Each glyph's Font DICT (255: none); empty when every glyph takes 0.
    std::vector<std::uint8_t> fdSelect_;
    // The glyph of each CID (0: none) up to the highest CID the charset
    // names.
    std::vector<std::uint16_t> glyphByCid_;
    // The first glyph of each SID of a name-keyed program.
    std::unordered_map<std::uint16_t, std::uint16_t> glyphBySid_;
    // CIDs known to draw glyph 0.
    std::vector<bool> notdefCids_;
    std::vector<std::int32_t> stack_;
    std::size_t kept_ = 0;
};

}  // namespace vistrel
