// A tiling pattern's cell drawn into a bitmap, and the cells a page's run
// keeps: while the same pattern is painted at the same device matrix (and
// with the same colour, for a cell that takes it from the painting), the
// cell is drawn once and its bitmap reused.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ref.h"
#include "engine/doc/pdf_page.h"
#include "engine/render/content/matrix.h"
#include "engine/render/raster/shade_bitmap.h"

namespace vistrel {

// The pixels of the cell's /BBox at kx by ky pixels a unit of pattern space
// (premultiplied, with alpha), and how the cell repeats.
struct TilingCell {
    ShadeBitmap bitmap;
    double x0 = 0, y0 = 0;  // the /BBox's lower corner
    double width = 0, height = 0;
    double kx = 1, ky = 1;
    double xStep = 0, yStep = 0;
    // Pattern space to the cell's pixels: the page's directions, and the
    // page's offset within a pixel, so that edges fall on the same pixels.
    Matrix toCell;
};

// Sets the cell's toCell for its box and scales under the matrix to the
// device: the device's directions, and the device's offset within a pixel.
void placeCell(TilingCell& cell, const Matrix& toDevice);

// What a kept cell was drawn for: the pattern, its matrix to the device,
// the colour of an uncoloured cell, and the alphas the content inherits.
struct TilingCellKey {
    const FormXObject* pattern = nullptr;
    Matrix toDevice;
    bool uncolored = false;
    std::uint32_t color = 0;
    double fillAlpha = 1, strokeAlpha = 1;

    bool operator==(const TilingCellKey& other) const;
};

class TilingCellCache {
public:
    // Keeps at most this many cells, of at most this many pixels in all.
    static constexpr std::size_t kMaxCells = 16;
    static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 23;

    // The cell kept for the key; null when there is none.
    std::shared_ptr<const TilingCell> find(const TilingCellKey& key);
    // Keeps the cell for the key, letting go of the least recently used
    // ones while the cache is over its bounds; a cell larger than the whole
    // bound is not kept.
    void add(const TilingCellKey& key, Ref<FormXObject> pattern,
             std::shared_ptr<const TilingCell> cell);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        TilingCellKey key;
        Ref<FormXObject> pattern;  // held, so that the key's pointer stays its own
        std::shared_ptr<const TilingCell> cell;
        std::uint64_t pixels = 0;
    };
    std::vector<Entry> entries_;  // the most recently used last
    std::uint64_t pixels_ = 0;
};

}  // namespace vistrel
