/*
 * Fills a bitmap from a tiling cell by taking each device pixel's centre back through the inverse
 * of toDevice into pattern space, wrapping it by the steps into one copy of the cell, and reading
 * the cell pixel through toCell. Where the inverse has no cross terms and copies do not overlap, x
 * and y are mapped separately into column and row tables (mapAxes). If the steps are then whole
 * pixels and the tables repeat, one period becomes a GDI pattern brush (makeBrush) that fills the
 * band with PatBlt. The brush is tried only on the first band painted with it; later bands use it
 * only while their tables still repeat from anchor_. Points that fall in gaps get 0.
 */
#include "engine/render/content/tiling_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/content/tiling_cell_cache.h"
#include "engine/render/raster/shade_bitmap.h"

namespace vistrel {
namespace {

// A point lies in at most this many overlapping copies of the cell along
// each axis that are looked at.
constexpr int kMaxOverlap = 4;

// How far a step may lie from a whole number of device pixels for the
// brush to be tried; the columns and rows it gives are checked anyway.
constexpr double kWholeTolerance = 1e-3;

// The device pixels of a step of pattern space scaled by `scale`, when
// they are whole; 0 otherwise.
int wholePixels(double step, double scale) {
    const double pixels = step * std::fabs(scale);
    const double whole = std::round(pixels);
    // The negated range test also rejects NaN. Step 10.3 at scale 1 is 0.3 from 10 and gives 0;
    // step 7.0009 is within tolerance and gives 7, which repeats() then has to confirm.
    if (!(whole >= 1 && whole <= double(1 << 30)) || std::fabs(pixels - whole) > kWholeTolerance)
        return 0;
    return int(whole);
}

// v mod m in [0, m), for m > 0.
int wrap(std::int64_t v, int m) {
    // The % operator keeps the sign of v, so a negative remainder is moved up by m: wrap(-3, 5) is
    // 2.
    const std::int64_t r = v % m;
    return int(r < 0 ? r + m : r);
}

}  // namespace

TilingFill::TilingFill(const TilingCell& cell, const Matrix& toDevice)
    : cell_(cell), toDevice_(toDevice) {
    invertible_ = invert(toDevice, inverse_);
    if (!invertible_)
        return;
    // Pattern space along the device's axes with copies that do not
    // overlap (the common case): each column's cell column and each row's
    // cell row are worked out once.
    alongAxes_ =
        inverse_.b == 0 && inverse_.c == 0 && cell.width <= cell.xStep && cell.height <= cell.yStep;
}

TilingFill::~TilingFill() {
    if (brush_)
        win::DeleteObject(brush_);
}

void TilingFill::mapAxes(IntPoint origin, int w, int h) {
    const Matrix& m = cell_.toCell;
    const int cw = cell_.bitmap.width(), ch = cell_.bitmap.height();
    // p has the box's corner already subtracted; p0 is its place within one step, and p0 at or
    // past the box size is a gap (-1). Otherwise toCell maps x0 + p0 to a cell pixel, clamped into
    // the bitmap.
    auto place = [](double p, double step, double size, double scale, double offset, int count) {
        const double p0 = p - std::floor(p / step) * step;
        if (!(p0 < size))
            return -1;
        return std::clamp(int(std::floor(scale * p0 + offset)), 0, count - 1);
    };
    // Columns are rebuilt only when the width or device x changes, so bands of one area reuse them
    // along with columnsRepeat_; rows always change from band to band.
    if (columns_.size() != std::size_t(w) || columnsX_ != origin.x) {
        columns_.resize(std::size_t(w));
        columnsX_ = origin.x;
        columnsRepeat_ = false;
        for (int x = 0; x < w; ++x) {
            const double u = inverse_.a * (origin.x + x + 0.5) + inverse_.e - cell_.x0;
            columns_[std::size_t(x)] =
                place(u, cell_.xStep, cell_.width, m.a, m.a * cell_.x0 + m.e, cw);
        }
    }
    rows_.resize(std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const double v = inverse_.d * (origin.y + y + 0.5) + inverse_.f - cell_.y0;
        rows_[std::size_t(y)] = place(v, cell_.yStep, cell_.height, m.d, m.d * cell_.y0 + m.f, ch);
    }
}

bool TilingFill::repeats(IntPoint origin) {
    const int px = int(periodColumns_.size()), py = int(periodRows_.size());
    for (std::size_t x = 0; x < columns_.size() && !columnsRepeat_; ++x) {
        // The device column's distance from anchor_, wrapped by the period, picks the period's
        // column: period 8, anchor 17, device column 16 reads period column 7.
        const std::int64_t device = std::int64_t(origin.x) + std::int64_t(x) - anchor_.x;
        if (columns_[x] != periodColumns_[std::size_t(wrap(device, px))])
            return false;
    }
    columnsRepeat_ = true;
    for (std::size_t y = 0; y < rows_.size(); ++y) {
        const std::int64_t device = std::int64_t(origin.y) + std::int64_t(y) - anchor_.y;
        if (rows_[y] != periodRows_[std::size_t(wrap(device, py))])
            return false;
    }
    return true;
}

// Builds one period, periodColumns_ by periodRows_, from the cell's pixels, with gap rows and
// columns left 0.
bool TilingFill::makeBrush() {
    const int px = int(periodColumns_.size()), py = int(periodRows_.size());
    ShadeBitmap period;
    if (!period.make(px, py))
        return false;
    for (int j = 0; j < py; ++j) {
        const int r = periodRows_[std::size_t(j)];
        if (r < 0)
            continue;
        const std::uint32_t* source = cell_.bitmap.row(r);
        std::uint32_t* out = period.row(j);
        for (int i = 0; i < px; ++i) {
            const int c = periodColumns_[std::size_t(i)];
            out[i] = c < 0 ? 0 : source[c];
        }
    }
    // The brush keeps its own copy of the pixels.
    brush_ = win::CreatePatternBrush(period.handle());
    return bool(brush_);
}

bool TilingFill::paintThroughBrush(ShadeBitmap& bitmap, IntPoint origin) {
    const int w = bitmap.width(), h = bitmap.height();
    if (!brushTried_) {
        brushTried_ = true;
        const int px = wholePixels(cell_.xStep, toDevice_.a);
        const int py = wholePixels(cell_.yStep, toDevice_.d);
        // Worth it when the bitmap holds two periods or more.
        if (px == 0 || py == 0 || px > w || py > h ||
            std::uint64_t(px) * std::uint64_t(py) * 2 > std::uint64_t(w) * std::uint64_t(h))
            return false;
        // px and py are at most w and h here, so the first band's tables hold a whole period;
        // anchor_ ties the period's first pixel to this band's origin.
        periodColumns_.assign(columns_.begin(), columns_.begin() + px);
        periodRows_.assign(rows_.begin(), rows_.begin() + py);
        anchor_ = origin;
        // The placement must be the same in every period, as the pixels
        // are mapped one by one.
        if (!repeats(origin) || !makeBrush())
            return false;
    } else if (!brush_ || !repeats(origin)) {
        return false;
    }
    const win::HDC dc = bitmap.dc();
    const win::HGDIOBJ old = win::SelectObject(dc, brush_);
    if (!old)
        return false;
    const int px = int(periodColumns_.size()), py = int(periodRows_.size());
    win::POINT oldOrigin{0, 0};
    // The brush's first pixel must land on anchor_'s device pixel: anchor y 40, band at 77, period
    // 8 gives origin 3, and bitmap row 3 is device row 80, five periods past the anchor.
    win::SetBrushOrgEx(dc, wrap(std::int64_t(anchor_.x) - origin.x, px),
                       wrap(std::int64_t(anchor_.y) - origin.y, py), &oldOrigin);
    // PATCOPY writes every pixel of the band, gaps included, so stale pixels do not survive.
    const bool painted = win::PatBlt(dc, 0, 0, w, h, win::PATCOPY) != 0;
    // The brush origin and the old object are put back whether or not PatBlt succeeded.
    win::SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
    win::SelectObject(dc, old);
    return painted;
}

int TilingFill::periodRows() const {
    return invertible_ && alongAxes_ ? wholePixels(cell_.yStep, toDevice_.d) : 0;
}

bool TilingFill::paint(ShadeBitmap& bitmap, IntPoint origin, bool withBrush) {
    if (!invertible_)
        return false;
    const int w = bitmap.width(), h = bitmap.height();
    const int cw = cell_.bitmap.width(), ch = cell_.bitmap.height();
    if (alongAxes_) {
        mapAxes(origin, w, h);
        // When the brush is not used, the tables just mapped fill the band.
        if (withBrush && paintThroughBrush(bitmap, origin))
            return true;
        for (int y = 0; y < h; ++y) {
            const int cy = rows_[std::size_t(y)];
            std::uint32_t* row = bitmap.row(y);
            if (cy < 0) {
                std::fill(row, row + w, 0u);
                continue;
            }
            const std::uint32_t* source = cell_.bitmap.row(cy);
            for (int x = 0; x < w; ++x) {
                const int cx = columns_[std::size_t(x)];
                row[x] = cx < 0 ? 0 : source[cx];
            }
        }
        return true;
    }
    const Matrix& inv = inverse_;
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = bitmap.row(y);
        const double dy = origin.y + y + 0.5;
        for (int x = 0; x < w; ++x) {
            const double dx = origin.x + x + 0.5;
            const double u = inv.a * dx + inv.c * dy + inv.e - cell_.x0;
            const double v = inv.b * dx + inv.d * dy + inv.f - cell_.y0;
            // u0 and v0 lie in [0, step) within the copy at or before the point.
            const double u0 = u - std::floor(u / cell_.xStep) * cell_.xStep;
            const double v0 = v - std::floor(v / cell_.yStep) * cell_.yStep;
            std::uint32_t pixel = 0;
            // Overlapping copies are found at u0 plus whole steps, up to kMaxOverlap per axis; the
            // first nonzero pixel wins, so a transparent pixel in one copy lets another show. With
            // width 12 and step 10, u0 1 lies in two copies, at 1 and at 11.
            for (int i = 0; i < kMaxOverlap && !pixel; ++i) {
                const double cu = u0 + i * cell_.xStep;
                if (cu >= cell_.width)
                    break;
                for (int j = 0; j < kMaxOverlap && !pixel; ++j) {
                    const double cv = v0 + j * cell_.yStep;
                    if (cv >= cell_.height)
                        break;
                    const Matrix& m = cell_.toCell;
                    const double cx = m.a * (cell_.x0 + cu) + m.e;
                    const double cy = m.d * (cell_.y0 + cv) + m.f;
                    const int px = std::clamp(int(std::floor(cx)), 0, cw - 1);
                    const int py = std::clamp(int(std::floor(cy)), 0, ch - 1);
                    pixel = cell_.bitmap.row(py)[px];
                }
            }
            row[x] = pixel;
        }
    }
    return true;
}

}  // namespace vistrel
