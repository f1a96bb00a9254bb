// The TrueType program of a CIDFontType2 descendant font: its /FontFile2
// installed and drawn by the system's fonts glyph by glyph index, each CID
// taken to its glyph through the font's /CIDToGIDMap.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/content/font_renderer.h"

namespace vistrel {

class FontDict;
class OutputDevice;
class PdfObject;

// The glyph indices by CID a /CIDToGIDMap gives: null for /Identity, for no
// map and for anything that is neither a name nor a stream (the CID is the
// glyph index); for a stream, its big-endian two-byte entries, CID 0 first,
// at most one per CID of 16 bits (the rest of a longer stream and an odd
// last byte are ignored; CIDs past the end take glyph 0).
std::shared_ptr<const std::vector<std::uint16_t>> readCidToGidMap(PdfObject* map);

// A renderer drawing the CIDs of the CIDFontType2 font dictionary (a
// composite font's descendant) by the glyphs of its embedded TrueType
// program; null when the font has no such program or it cannot be
// installed.
std::unique_ptr<FontRenderer> loadCidTrueTypeProgram(FontDict& descendant, OutputDevice* device);

}  // namespace vistrel
