/*
 * Places a tiling cell's pixels against the device, compares cache keys, and keeps a small list of
 * drawn cells, oldest first, bounded both by count and by total pixels. find scans from the newest
 * entry and moves a hit to the end. add drops entries from the front until the new cell fits, then
 * appends it. pixels_ must stay the sum of the entries' pixels, so each push and erase adjusts it.
 */
#include "engine/render/content/tiling_cell_cache.h"

#include <cmath>

namespace vistrel {

void placeCell(TilingCell& cell, const Matrix& toDevice) {
    // A zero diagonal (a rotated matrix) falls back to the sign of the other term for that axis.
    const bool flipX = toDevice.a < 0 || (toDevice.a == 0 && toDevice.b < 0);
    const bool flipY = toDevice.d < 0 || (toDevice.d == 0 && toDevice.c < 0);
    const double ax = flipX ? -cell.kx : cell.kx, dy = flipY ? -cell.ky : cell.ky;
    double ex = flipX ? (cell.x0 + cell.width) * cell.kx : -cell.x0 * cell.kx;
    double ey = flipY ? (cell.y0 + cell.height) * cell.ky : -cell.y0 * cell.ky;
    // Adds the fractional part of (e - ex), so e - ex becomes a whole number and cell and device
    // edges fall on the same pixel grid: e 3.25, ex 0 gives ex 0.25, three whole pixels from e.
    ex += (toDevice.e - ex) - std::floor(toDevice.e - ex);
    ey += (toDevice.f - ey) - std::floor(toDevice.f - ey);
    cell.toCell = Matrix{ax, 0, 0, dy, ex, ey};
}

bool TilingCellKey::operator==(const TilingCellKey& o) const {
    const Matrix& m = toDevice;
    const Matrix& n = o.toDevice;
    // The matrices are compared term by term with exact equality, and the colour counts only for
    // uncoloured cells.
    return pattern == o.pattern && m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d &&
           m.e == n.e && m.f == n.f && uncolored == o.uncolored &&
           (!uncolored || color == o.color) && fillAlpha == o.fillAlpha &&
           strokeAlpha == o.strokeAlpha;
}

std::shared_ptr<const TilingCell> TilingCellCache::find(const TilingCellKey& key) {
    // Scanning from the end meets the most recently used entries first.
    for (std::size_t i = entries_.size(); i-- > 0;) {
        if (!(entries_[i].key == key))
            continue;
        // The cell found moves to the end, as the most recently used.
        Entry found = std::move(entries_[i]);
        entries_.erase(entries_.begin() + std::ptrdiff_t(i));
        entries_.push_back(std::move(found));
        return entries_.back().cell;
    }
    return nullptr;
}

void TilingCellCache::add(const TilingCellKey& key, Ref<FormXObject> pattern,
                          std::shared_ptr<const TilingCell> cell) {
    if (!cell || !pattern)
        return;
    const std::uint64_t pixels =
        std::uint64_t(cell->bitmap.width()) * std::uint64_t(cell->bitmap.height());
    // A cell over the whole bound would empty the cache and still not fit.
    if (pixels > kMaxPixels)
        return;
    // The loop stops once the list is empty, so any cell within kMaxPixels is kept: with 16
    // entries, the front one goes before the 17th is appended.
    while (!entries_.empty() &&
           (entries_.size() >= kMaxCells || pixels_ + pixels > kMaxPixels)) {
        pixels_ -= entries_.front().pixels;
        entries_.erase(entries_.begin());
    }
    entries_.push_back(Entry{key, std::move(pattern), std::move(cell), pixels});
    pixels_ += pixels;
}

}  // namespace vistrel
