// What an embedded TrueType program's character maps say about the way its
// glyphs are reached by a simple font's codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/wstring.h"

namespace vistrel {

// True when the program's only character map that text can go through is a
// Macintosh Roman one: its 'cmap' table lists a (1, 0) table and no Unicode
// (platform 0, or 3 with encoding 1 or 10) or Windows symbol (3, 0) one. A
// collection is read at its first font. False for data that holds no such
// table directory.
bool readsThroughMacRoman(const std::uint8_t* data, std::size_t size);

// The Macintosh Roman code of a glyph name (with its leading "/", as
// encodings hold them): the code of the Mac Roman encoding that names it,
// else the code the Macintosh character set gives the glyphs that encoding
// leaves out ("/notequal", "/Euro", ...); -1 when it has none.
std::int32_t macRomanCode(const WString& glyphName);

}  // namespace vistrel
