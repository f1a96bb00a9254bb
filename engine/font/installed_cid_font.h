// Composite fonts whose descendant has no embedded program, drawn with an
// installed CJK face. A CID of one of the four Adobe character collections
// (Japan1, GB1, CNS1, Korea1) reaches the face by its character in the
// collection's CID-to-Unicode table (the system's PDF tools ship one per
// collection beside their CMaps); a CID of any other collection (Identity,
// UCS, unknown) by the /ToUnicode text of its code, where the codes are the
// CIDs (Identity-H and -V). The face is the installed family of the
// collection's script in the style the font's name or descriptor gives
// (serif or sans, bold); its text goes to the system by Unicode.
//
// Without the family installed the text of the four collections is left
// out, and a message says so once per collection; that of any other is
// left to the composite font's substitute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/content/font_renderer.h"

namespace vistrel {

class FontDict;
class OutputDevice;

// The characters of one collection's CIDs: the table's text holds one line
// a CID, from CID 0 on, each the character's code in hex (0 or nothing
// readable: none).
class CidUnicodeTable {
public:
    // CIDs are 16-bit; a table's text longer than this is not read.
    static constexpr std::size_t kMaxCids = 65536;
    static constexpr std::size_t kMaxDataSize = std::size_t(2) << 20;

    CidUnicodeTable() = default;
    explicit CidUnicodeTable(std::span<const std::uint8_t> text);

    // 0 for a CID without a character.
    char32_t unicode(std::uint32_t cid) const {
        return cid < chars_.size() ? chars_[cid] : 0;
    }
    std::size_t size() const { return chars_.size(); }

private:
    std::vector<char32_t> chars_;
};

// The folder of the CID-to-Unicode tables beside the system's CMaps.
std::string cidUnicodeFolder();

// The table of a collection ("Adobe-Japan1"; the four of the installed
// family only), read from the folder the first time it is asked for and
// kept for the process (a test may name another folder first); null when
// there is none.
const CidUnicodeTable* cidUnicodeTable(std::string_view collection);
void setCidUnicodeFolder(std::string folder);
// The table of a composite font's character collection (its descendant's
// /CIDSystemInfo), embedded program or not; null for another collection.
const CidUnicodeTable* collectionTable(const FontDict& composite);

// The style of a non-embedded CID font: its name's words first (Mincho,
// Ming, Song, Batang, Myeongjo, Serif are serif; else Gothic, Hei, Kai,
// Gulim, Dotum, Sans are not; "Bold" or a heavy weight suffix is bold), then its
// descriptor (the serif flag, the force-bold flag, /FontWeight 600 or more).
struct CidFaceStyle {
    bool serif = false;
    bool bold = false;
};
CidFaceStyle cidFaceStyle(std::string_view baseFont, std::uint32_t flags, std::int32_t weight);

// The installed family for a collection's ordering ("Japan1", "GB1",
// "CNS1", "Korea1"; any other: the Japanese one, whose faces hold Latin and
// Han too) in a style.
std::string installedCidFamily(std::string_view ordering, bool serif);

// The renderer for a composite font whose descendant embeds no program:
// null when it embeds one, or when its CIDs reach no characters (another
// collection without /ToUnicode, or without Identity codes), which leaves
// the composite font to its substitute.
std::unique_ptr<FontRenderer> loadInstalledCidFont(FontDict& composite, OutputDevice* device);

}  // namespace vistrel
