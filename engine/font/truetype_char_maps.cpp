/*
 * Inspects the 'cmap' table of an embedded TrueType program, or of the first font of a collection,
 * to decide whether text can reach its glyphs only through a Macintosh Roman map. It also maps
 * glyph names to Macintosh Roman codes. Every offset and count read from the data is checked
 * against the buffer size before it is used, so damaged input gives false rather than a read past
 * the end.
 */
#include "engine/font/truetype_char_maps.h"

#include "engine/constants/font_constants.h"
#include "engine/font/encoding_table.h"

namespace vistrel {
namespace {

// Big-endian reads, as TrueType stores its integers; the caller must make sure 2 or 4 bytes are
// there.
std::uint32_t be16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}

std::uint32_t be32(const std::uint8_t* p) {
    return be16(p) << 16 | be16(p + 2);
}

// The Macintosh character set's glyphs that the Mac Roman encoding of PDF
// leaves out, by their standard names.
constexpr struct {
    const char16_t* name;
    std::int32_t code;
} kMacOnly[] = {
    {u"/notequal", 0xAD},    {u"/infinity", 0xB0}, {u"/lessequal", 0xB2},
    {u"/greaterequal", 0xB3}, {u"/partialdiff", 0xB6}, {u"/summation", 0xB7},
    {u"/product", 0xB8},     {u"/pi", 0xB9},       {u"/integral", 0xBA},
    {u"/Omega", 0xBD},       {u"/exclamdown", 0xC1}, {u"/radical", 0xC3},
    {u"/approxequal", 0xC5}, {u"/Delta", 0xC6},    {u"/lozenge", 0xD7},
    {u"/Euro", 0xDB},        {u"/apple", 0xF0},
};

}  // namespace

bool readsThroughMacRoman(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 12)
        return false;
    std::size_t font = 0;
    if (be32(data) == 0x74746366) {  // "ttcf": the first font of the collection
        if (size < 16)
            return false;
        // The first font's offset sits at byte 12 of the collection header; it must leave room for
        // that font's 12-byte offset table.
        font = be32(data + 12);
        if (font > size - 12)
            return false;
    }
    // The table count is at byte 4 of the offset table; the 16-byte table records follow it.
    const std::size_t tables = be16(data + font + 4);
    const std::size_t directory = font + 12;
    // Checked by division so a large count cannot overflow: 60 bytes with the directory at 12
    // allow at most 3 records.
    if (tables > (size - directory) / 16)
        return false;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::uint8_t* record = data + directory + 16 * i;
        if (be32(record) != 0x636D6170)  // "cmap"
            continue;
        const std::size_t offset = be32(record + 8), length = be32(record + 12);
        // The 4 bytes checked by length < 4 hold the version and the map count; each map record is
        // 8 bytes.
        if (offset > size || length > size - offset || length < 4)
            return false;
        const std::uint8_t* cmap = data + offset;
        const std::size_t maps = be16(cmap + 2);
        if (maps > (length - 4) / 8)
            return false;
        bool mac = false;
        for (std::size_t m = 0; m < maps; ++m) {
            const std::uint8_t* entry = cmap + 4 + 8 * m;
            const std::uint32_t platform = be16(entry), encoding = be16(entry + 2);
            // A table outside the 'cmap' table is none.
            if (be32(entry + 4) >= length)
                continue;
            // Any Unicode or Windows symbol map gives false, wherever it sits in the list, so the
            // result does not depend on record order.
            if (platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10)))
                return false;
            mac = mac || (platform == 1 && encoding == 0);
        }
        // Only the first 'cmap' record found decides the answer.
        return mac;
    }
    return false;
}

// The encoding's own code wins, so a name both sources know gets the encoding's code. The fallback
// list is used only when the table is missing or lacks the name. Names must match exactly, leading
// slash included.
std::int32_t macRomanCode(const WString& glyphName) {
    if (const EncodingTable* macRoman = encodingTableByName(encodings::MacRomanEncoding)) {
        const std::int32_t code = macRoman->indexOf(glyphName);
        if (code >= 0)
            return code;
    }
    for (const auto& glyph : kMacOnly) {
        if (glyphName.equalsText(glyph.name))
            return glyph.code;
    }
    return -1;
}

}  // namespace vistrel
