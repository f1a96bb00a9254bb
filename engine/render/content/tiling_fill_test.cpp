#include "engine/render/content/tiling_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/render/content/tiling_cell_cache.h"
#include "engine/render/raster/shade_bitmap.h"

namespace vistrel {
namespace {

// A cell as the pattern painter makes it for a /BBox [x0 y0 x0+w y0+h] and
// its steps at a matrix to the device, its pixels each its own (none
// transparent, so that a pixel taken from the wrong place shows).
void makeCell(TilingCell& cell, const double box[4], double xStep, double yStep,
              const Matrix& toDevice) {
    cell.x0 = box[0];
    cell.y0 = box[1];
    cell.width = box[2];
    cell.height = box[3];
    cell.xStep = xStep;
    cell.yStep = yStep;
    cell.kx = std::hypot(toDevice.a, toDevice.b);
    cell.ky = std::hypot(toDevice.c, toDevice.d);
    const int cw = int(std::ceil(cell.width * cell.kx)) + 3;
    const int ch = int(std::ceil(cell.height * cell.ky)) + 3;
    ASSERT_TRUE(cell.bitmap.make(cw, ch));
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x)
            cell.bitmap.row(y)[x] = 0xFF000000u | std::uint32_t(y) << 12 | std::uint32_t(x + 1);
    }
    placeCell(cell, toDevice);
}

// A bitmap filled through the pattern brush holds exactly the pixels that
// mapping each pixel on its own gives, band after band of one area: steps
// of whole pixels at any scale, mirrored, with gaps between the copies,
// from far-off origins. Where the brush cannot give them (steps not whole,
// or whole only within the tolerance so that the copies drift, copies that
// overlap, a period larger than half the band, a rotated pattern) each
// pixel is mapped on its own. Both write every pixel, gaps transparent, over
// bands holding stale pixels of their own. The brush's fill is seen in the
// bitmap's changed rectangle, which writes through the pixels leave alone.
TEST(TilingFillTest, BrushGivesThePixelsOfTheMapping) {
    const struct Case {
        const char* what;
        Matrix toDevice;
        double box[4];  // x0, y0, width, height
        double xStep, yStep;
        IntPoint origin;
        int width;
        std::vector<int> bands;  // heights, one below the other
        bool brushed;
    } cases[] = {
        {"unit scale", {1, 0, 0, 1, 0, 0}, {0, 0, 10, 10}, 10, 10, {0, 0}, 64, {48}, true},
        {"page flip, offset within a pixel",
         {2, 0, 0, -2, 3.25, 700.5},
         {0, 0, 5, 5},
         8,
         8,
         {17, 40},
         90,
         {70},
         true},
        {"gaps between the copies",
         {1.5, 0, 0, 1.5, 0.7, 0.2},
         {1, 2, 3, 4},
         6,
         6,
         {3, 5},
         50,
         {40},
         true},
        {"mirrored in x", {-1, 0, 0, 1, 500.5, 0}, {0, 0, 7, 3}, 7, 5, {0, 0}, 60, {30}, true},
        {"150 dpi",
         {150.0 / 72, 0, 0, -150.0 / 72, 12, 1650},
         {0, 0, 36, 36},
         36,
         36,
         {0, 0},
         400,
         {300},
         true},
        {"bands below each other",
         {2, 0, 0, -2, 0.5, 900.25},
         {0, 0, 4, 3},
         5,
         4,
         {11, 23},
         70,
         {37, 37, 20, 1},
         true},
        {"far-off and negative origins",
         {1, 0, 0, 1, -123456.5, 98765.25},
         {0, 0, 3, 3},
         4,
         4,
         {-70000, 100000},
         40,
         {30, 9},
         true},
        {"steps not whole", {1, 0, 0, 1, 0, 0}, {0, 0, 10, 10}, 10.3, 10, {0, 0}, 64, {48}, false},
        {"whole within the tolerance, drifting",
         {1, 0, 0, 1, 0.49, 0},
         {0, 0, 5, 5},
         7.0009,
         7,
         {0, 0},
         2000,
         {20},
         false},
        {"copies overlapping", {1, 0, 0, 1, 0, 0}, {0, 0, 12, 12}, 10, 10, {0, 0}, 64, {48}, false},
        {"period above half the band",
         {1, 0, 0, 1, 0, 0},
         {0, 0, 40, 40},
         40,
         40,
         {0, 0},
         50,
         {50},
         false},
        {"rotated", {0, 1, -1, 0, 50, 0}, {0, 0, 8, 8}, 8, 8, {0, 0}, 40, {40}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TilingCell cell;
        makeCell(cell, c.box, c.xStep, c.yStep, c.toDevice);
        TilingFill throughBrush(cell, c.toDevice), oneByOne(cell, c.toDevice);
        int y = c.origin.y;
        for (const int h : c.bands) {
            ShadeBitmap brushed, mapped;
            ASSERT_TRUE(brushed.make(c.width, h));
            ASSERT_TRUE(mapped.make(c.width, h));
            for (int r = 0; r < h; ++r) {
                std::fill(brushed.row(r), brushed.row(r) + c.width, 0x12345678u);
                std::fill(mapped.row(r), mapped.row(r) + c.width, 0x87654321u);
            }
            const IntPoint origin(c.origin.x, y);
            ASSERT_TRUE(throughBrush.paint(brushed, origin));
            ASSERT_TRUE(oneByOne.paint(mapped, origin, false));
            int wrong = 0;
            for (int r = 0; r < h; ++r) {
                for (int x = 0; x < c.width; ++x) {
                    if (brushed.row(r)[x] != mapped.row(r)[x] && wrong++ < 3)
                        ADD_FAILURE() << "(" << x << ", " << y + r << ") " << std::hex
                                      << brushed.row(r)[x] << " wanted " << mapped.row(r)[x];
                }
            }
            EXPECT_EQ(wrong, 0);
            win::RECT changed{};
            win::GetBitmapChange(brushed.handle(), &changed, 0);
            EXPECT_EQ(changed.right > changed.left, c.brushed) << "band at " << y;
            y += h;
        }
    }
}

}  // namespace
}  // namespace vistrel
