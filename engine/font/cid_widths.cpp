/*
 * Reads the horizontal and vertical glyph metrics of a CID descendant font dictionary and answers
 * them by CID. read resets everything, then fills the defaults from /DW and /DW2 and the per-CID
 * entries from /W and /W2. Entries are gathered into a std::map keyed by each range's first CID
 * through assignRange, then flattened into vectors sorted by that CID. width and vertical then
 * look a CID up in those vectors by binary search, falling back to the defaults.
 */
#include "engine/font/cid_widths.h"

#include <algorithm>
#include <map>

#include "engine/constants/name_constants.h"
#include "engine/font/range_map.h"
#include "engine/object/pdf_object.h"

namespace vistrel {

namespace {

// A number of /W as a CID: none for a negative or non-finite one or one
// past 32 bits.
bool cidOf(PdfObject* object, std::uint32_t& cid) {
    PdfNumber* n = asNumber(object);
    if (!n)
        return false;
    const double v = n->realValue();
    // NaN fails this test too, since every comparison with it is false; the cast then drops any
    // fraction, so 3.7 gives CID 3.
    if (!(v >= 0 && v <= 4294967295.0))
        return false;
    cid = std::uint32_t(v);
    return true;
}

// Three numbers of an array from an index, in em units: false when one is
// missing or no number.
bool metricsOf(PdfArray& array, std::int32_t at, VerticalMetrics& metrics) {
    PdfNumber* n[3];
    for (std::int32_t k = 0; k < 3; ++k) {
        n[k] = asNumber(array.get(at + k));
        if (!n[k])
            return false;
    }
    // Each value is scaled from thousandths of an em, so 1000 becomes 1.0.
    metrics = VerticalMetrics{n[0]->realValue() * 0.001, n[1]->realValue() * 0.001,
                              n[2]->realValue() * 0.001};
    return true;
}

// Ranges by CID in the order of the map.
template <class Range>
std::vector<Range> listOf(const std::map<std::uint32_t, Range>& map) {
    std::vector<Range> list;
    list.reserve(map.size());
    for (const auto& [low, range] : map)
        list.push_back(range);
    return list;
}

// The range that holds a CID, or null.
template <class Range>
const Range* rangeOf(const std::vector<Range>& ranges, std::uint32_t cid) {
    // This needs ranges sorted by low, as listOf gives them: upper_bound finds the first range
    // starting past cid, so only the one before it can hold it. With ranges 10–20 and 30–30, CID
    // 25 steps back to 10–20, and 25 > 20 gives null.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), cid,
                               [](std::uint32_t c, const Range& r) { return c < r.low; });
    if (it == ranges.begin())
        return nullptr;
    --it;
    return cid <= it->high ? &*it : nullptr;
}

}  // namespace

void CidWidths::read(const PdfDict* descendant) {
    // Every field is reset first, so a second read, or a null or entry-less descendant, keeps
    // nothing from before; 1.0 is the width of 1000 units.
    ranges_.clear();
    defaultWidth_ = 1.0;
    verticals_.clear();
    defaultVertical_ = VerticalMetrics{};
    if (!descendant)
        return;
    // This is read before /W is checked, so the vertical metrics are kept even when /W is missing.
    readVertical(*descendant);
    if (PdfNumber* dw = asNumber(descendant->get(names::DW)))
        defaultWidth_ = dw->realValue() * 0.001;
    PdfArray* w = asArray(descendant->get(names::W));
    if (!w)
        return;
    std::map<std::uint32_t, Range> map;
    std::size_t entries = 0;
    for (std::int32_t i = 0; i < w->count() && entries < kMaxEntries;) {
        std::uint32_t first = 0;
        // An element that is no CID is skipped one at a time until a usable start is found.
        if (!cidOf(w->get(i), first)) {
            ++i;
            continue;
        }
        if (PdfArray* list = asArray(w->get(i + 1))) {
            // Every list element counts against kMaxEntries, number or not, so a huge list stops
            // at the cap.
            for (std::int32_t j = 0; j < list->count() && entries < kMaxEntries; ++j, ++entries) {
                PdfNumber* n = asNumber(list->get(j));
                // The sum is taken in 64 bits so first + j cannot wrap: first 0xFFFFFFFF with j 1
                // gives 2^32, which is dropped rather than read as CID 0.
                const std::uint64_t cid = std::uint64_t(first) + std::uint64_t(j);
                if (n && cid <= UINT32_MAX)
                    assignRange(
                        map, Range{std::uint32_t(cid), std::uint32_t(cid), n->realValue() * 0.001});
            }
            i += 2;
            continue;
        }
        std::uint32_t last = 0;
        PdfNumber* n = asNumber(w->get(i + 2));
        // This is the form c_first c_last w; a range whose last is below first is dropped but
        // still uses up its three elements.
        if (cidOf(w->get(i + 1), last) && n && last >= first) {
            assignRange(map, Range{first, last, n->realValue() * 0.001});
            ++entries;
        }
        i += 3;
    }
    ranges_ = listOf(map);
}

void CidWidths::readVertical(const PdfDict& descendant) {
    if (PdfArray* dw2 = asArray(descendant.get(names::DW2))) {
        PdfNumber* vy = asNumber(dw2->get(0));
        PdfNumber* w1 = asNumber(dw2->get(1));
        if (vy && w1) {
            defaultVertical_.vy = vy->realValue() * 0.001;
            defaultVertical_.w1 = w1->realValue() * 0.001;
        }
    }
    PdfArray* w2 = asArray(descendant.get(names::W2));
    if (!w2)
        return;
    std::map<std::uint32_t, VerticalRange> map;
    std::size_t entries = 0;
    for (std::int32_t i = 0; i < w2->count() && entries < kMaxEntries;) {
        std::uint32_t first = 0;
        if (!cidOf(w2->get(i), first)) {
            ++i;
            continue;
        }
        VerticalMetrics metrics;
        if (PdfArray* list = asArray(w2->get(i + 1))) {
            // Whole triples only; a trailing part of one is passed over.
            for (std::int32_t j = 0; j + 2 < list->count() && entries < kMaxEntries;
                 j += 3, ++entries) {
                // Each triple belongs to one CID, so list elements 3 to 5 belong to first + 1.
                const std::uint64_t cid = std::uint64_t(first) + std::uint64_t(j / 3);
                if (cid <= UINT32_MAX && metricsOf(*list, j, metrics))
                    assignRange(map,
                                VerticalRange{std::uint32_t(cid), std::uint32_t(cid), metrics});
            }
            i += 2;
            continue;
        }
        std::uint32_t last = 0;
        if (cidOf(w2->get(i + 1), last) && last >= first && metricsOf(*w2, i + 2, metrics)) {
            assignRange(map, VerticalRange{first, last, metrics});
            ++entries;
        }
        // The range form is two CIDs followed by three metrics, five elements in all.
        i += 5;
    }
    verticals_ = listOf(map);
}

double CidWidths::width(std::uint32_t cid) const {
    const Range* range = rangeOf(ranges_, cid);
    return range ? range->width : defaultWidth_;
}

VerticalMetrics CidWidths::vertical(std::uint32_t cid) const {
    if (const VerticalRange* range = rangeOf(verticals_, cid))
        return range->metrics;
    VerticalMetrics metrics = defaultVertical_;
    // With no /W2 entry, vx is half the CID's horizontal width, so a width of 0.6 gives 0.3.
    metrics.vx = width(cid) * 0.5;
    return metrics;
}

}  // namespace vistrel
