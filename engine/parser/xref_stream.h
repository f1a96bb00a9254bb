// Cross-reference streams: the binary form of a cross-reference section, a
// stream of fixed-width rows (/W) for the object numbers its /Index lists.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/object/pdf_object.h"

namespace vistrel {

class PdfStream;
class XrefTable;

// The value under the key with that text (a dictionary of a few entries is
// walked), borrowed and not resolved; null when absent.
PdfObject* valueOfKey(const PdfDict& dict, std::u16string_view key);
// Whether the dictionary's /Type is the name with that text ("/XRef").
bool hasType(const PdfDict& dict, std::u16string_view type);

// A field of a row is at most this wide, and a row at most kMaxXrefRow bytes.
constexpr int32_t kMaxXrefField = 8;
constexpr int32_t kMaxXrefRow = 20;

// Reads the rows of a cross-reference stream into the table: type 0 free,
// type 1 at an offset, type 2 in an object stream; other types are passed
// over. An entry a newer section (or an earlier row of this one) named keeps
// what it has. Object numbers from `highest` on are not taken, nor more rows
// than that in all. False when /W or /Index is malformed (nothing is read).
bool readXrefStreamEntries(PdfStream& stream, XrefTable& table, int64_t highest);

}  // namespace vistrel
