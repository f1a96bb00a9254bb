/*
 * Reads the rows of a cross-reference stream into an XrefTable. readXrefStreamEntries first checks
 * the /W widths and builds the list of (first, count) subsections from /Index or /Size. Only then
 * does it open the stream and decode fixed-width big-endian rows, filling only entries that are
 * still unset. Two dictionary helpers find a value by its key's name text and compare /Type with a
 * given name.
 */
#include "engine/parser/xref_stream.h"

#include <vector>

#include "engine/constants/name_constants.h"
#include "engine/parser/pdf_document.h"
#include "engine/parser/pdf_stream.h"

namespace vistrel {

PdfObject* valueOfKey(const PdfDict& dict, std::u16string_view key) {
    // Keys that are not names are passed over, and the first key whose text matches wins.
    for (const auto& entry : dict.entries()) {
        const PdfName* name = nameOf(entry.key);
        if (name && name->textValue().view() == key)
            return entry.value;
    }
    return nullptr;
}

bool hasType(const PdfDict& dict, std::u16string_view type) {
    PdfObject* value = dict.get(names::Type);
    // /Type is resolved with direct() before the check, so an indirect reference to a name also
    // matches; a missing /Type gives false.
    const PdfName* name = nameOf(value ? value->direct() : nullptr);
    return name && name->textValue().view() == type;
}

namespace {

// A whole number, resolved; false for anything else.
bool integerValue(PdfObject* object, int64_t& out) {
    PdfNumber* n = asNumber(object);
    if (!n || !n->isInteger())
        return false;
    out = n->intValue();
    return true;
}

// Reads exactly count bytes unless the data ends first.
size_t readFully(InputStream& in, uint8_t* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        // Stops on zero or a negative count. A short total tells the caller the row is incomplete.
        int64_t n = in.read(buffer + done, count - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

// Big-endian: bytes 01 02 with width 2 give 0x0102 = 258, and width 0 gives 0. Widths of at most 8
// bytes fit a uint64_t.
uint64_t fieldValue(const uint8_t* bytes, int32_t width) {
    uint64_t v = 0;
    for (int32_t i = 0; i < width; ++i)
        v = (v << 8) | bytes[i];
    return v;
}

}  // namespace

bool readXrefStreamEntries(PdfStream& stream, XrefTable& table, int64_t highest) {
    PdfArray* w = asArray(stream.get(names::W));
    if (!w || w->count() < 3)
        return false;
    int32_t widths[3];
    int32_t rowBytes = 0;
    for (int32_t i = 0; i < 3; ++i) {
        int64_t v = 0;
        // Each width must be an integer from 0 to kMaxXrefField.
        if (!integerValue(w->at(i), v) || v < 0 || v > kMaxXrefField)
            return false;
        widths[i] = int32_t(v);
        rowBytes += widths[i];
    }
    // Rows are read into a buffer of kMaxXrefRow bytes, so a wider row is refused: /W [4 8 9] sums
    // to 21 and returns false. All-zero widths would read no bytes.
    if (rowBytes == 0 || rowBytes > kMaxXrefRow)
        return false;

    // The subsections: /Index pairs, or all numbers below /Size.
    std::vector<std::pair<int64_t, int64_t>> subsections;
    if (PdfObject* indexValue = valueOfKey(stream, u"/Index")) {
        PdfArray* index = asArray(indexValue);
        // /Index must hold whole (first, count) pairs.
        if (!index || index->count() % 2 != 0)
            return false;
        for (int32_t i = 0; i + 1 < index->count(); i += 2) {
            int64_t first = 0, count = 0;
            // The sum is checked so that every object number fits the table's int32_t, e.g.
            // [2147483647 5] is refused.
            if (!integerValue(index->at(i), first) || !integerValue(index->at(i + 1), count) ||
                first < 0 || count < 0 || first + count > INT32_MAX) {
                return false;
            }
            subsections.emplace_back(first, count);
        }
    } else {
        int64_t size = 0;
        if (!integerValue(stream.get(names::Size), size) || size < 0 || size > INT32_MAX)
            return false;
        subsections.emplace_back(0, size);
    }

    // Everything is checked before the stream is opened, so malformed /W or /Index reads no data.
    if (!stream.open())
        return true;  // no data: a section without entries
    // rowsLeft caps the rows read across all subsections at highest, on top of the cap on object
    // numbers.
    int64_t rowsLeft = highest;
    uint8_t row[kMaxXrefRow];
    bool more = true;
    for (size_t s = 0; more && s < subsections.size(); ++s) {
        const int64_t first = subsections[s].first;
        const int64_t count = subsections[s].second;
        // Each subsection's first number is passed to the table before its rows.
        table.noteFirst(int32_t(first));
        for (int64_t i = 0; i < count; ++i) {
            const int64_t number = first + i;
            // Any of these ends all reading, not only this subsection: a number at or past
            // highest, the row budget spent, or data that ends inside a row.
            if (number >= highest || rowsLeft-- <= 0 ||
                readFully(stream, row, size_t(rowBytes)) < size_t(rowBytes)) {
                more = false;
                break;
            }
            // A zero-width type field means type 1.
            const uint64_t type = widths[0] == 0 ? 1 : fieldValue(row, widths[0]);
            const uint64_t second = fieldValue(row + widths[0], widths[1]);
            const uint64_t third = fieldValue(row + widths[0] + widths[1], widths[2]);
            // The table grows to number + 1 only when the number is past its end; a failed grow
            // ends reading.
            if (number >= table.count() && !table.grow(int32_t(number + 1))) {
                more = false;
                break;
            }
            // A row of an unknown type has already been read, so skipping it keeps the following
            // rows aligned.
            if (type > 2)
                continue;
            // A width-8 field can hold up to 2^64 - 1, more than an int64_t offset can take.
            if (type == 1 && second > uint64_t(INT64_MAX))
                continue;
            if (type == 2 && (second > uint64_t(INT32_MAX) || third > uint64_t(INT32_MAX)))
                continue;
            XrefEntry* e = table.entry(int32_t(number));
            // An entry already set keeps its value, so the first row or section that names a
            // number wins.
            if (!e || e->offset != kXrefUnset)
                continue;
            if (type == 0) {
                e->offset = kXrefFree;
                // The next free number is kept only if it fits an int32_t; otherwise it is 0.
                e->nextFree = second <= uint64_t(INT32_MAX) ? int32_t(second) : 0;
            } else if (type == 1) {
                e->offset = int64_t(second);
            } else {
                e->offset = kXrefInStream;
                e->streamNumber = int32_t(second);
                e->streamIndex = int32_t(third);
            }
        }
    }
    stream.close();
    return true;
}

}  // namespace vistrel
