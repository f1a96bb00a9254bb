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
    if (!(v >= 0 && v <= 4294967295.0))
        return false;
    cid = std::uint32_t(v);
    return true;
}

}  // namespace

void CidWidths::read(const PdfDict* descendant) {
    ranges_.clear();
    defaultWidth_ = 1.0;
    if (!descendant)
        return;
    if (PdfNumber* dw = asNumber(descendant->get(names::DW)))
        defaultWidth_ = dw->realValue() * 0.001;
    PdfArray* w = asArray(descendant->get(names::W));
    if (!w)
        return;
    std::map<std::uint32_t, Range> map;
    std::size_t entries = 0;
    for (std::int32_t i = 0; i < w->count() && entries < kMaxEntries;) {
        std::uint32_t first = 0;
        if (!cidOf(w->at(i), first)) {
            ++i;
            continue;
        }
        if (PdfArray* list = asArray(w->at(i + 1))) {
            for (std::int32_t j = 0; j < list->count() && entries < kMaxEntries; ++j, ++entries) {
                PdfNumber* n = asNumber(list->at(j));
                const std::uint64_t cid = std::uint64_t(first) + std::uint64_t(j);
                if (n && cid <= UINT32_MAX)
                    assignRange(
                        map, Range{std::uint32_t(cid), std::uint32_t(cid), n->realValue() * 0.001});
            }
            i += 2;
            continue;
        }
        std::uint32_t last = 0;
        PdfNumber* n = asNumber(w->at(i + 2));
        if (cidOf(w->at(i + 1), last) && n && last >= first) {
            assignRange(map, Range{first, last, n->realValue() * 0.001});
            ++entries;
        }
        i += 3;
    }
    ranges_.reserve(map.size());
    for (const auto& [low, range] : map)
        ranges_.push_back(range);
}

double CidWidths::width(std::uint32_t cid) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), cid,
                               [](std::uint32_t c, const Range& r) { return c < r.low; });
    if (it == ranges_.begin())
        return defaultWidth_;
    --it;
    return cid <= it->high ? it->width : defaultWidth_;
}

}  // namespace vistrel
