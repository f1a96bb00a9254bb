#include "engine/render/content/image_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vistrel {
namespace {

// The placement of images under matrices of every kind the rows are drawn
// for, in each rotation mode that treats them differently.
TEST(ImagePlacement, EdgesOrientationCornerAndSizesFromTheMatrix) {
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const struct {
        const char* what;
        std::vector<double> matrix;  // empty: none
        int width, height, mode;
        std::vector<std::int64_t> edge;
        int originX, originY, edgeOrientation, orientation, x, y;
        std::int64_t dibWidth, dibHeight, dstWidth, dstHeight;
    } cases[] = {
        // clang-format off
        {"upright", {200, 0, 0, -100, 10, 20}, 100, 50, 2, {200, 0, 0, -100},
         10, 20, 9, 9, 10, -80, 201, 101, 201, 101},
        {"no matrix: the source size", {}, 4, 3, 2, {3, 0, 0, -2},
         0, 2, 9, 9, 0, 0, 4, 3, 4, 3},
        {"mirrored", {-20, 0, 0, 10, 40, 5}, 4, 2, 2, {-20, 0, 0, 10},
         40, 5, 9, 9, 20, 5, 21, 11, 21, 11},
        // Rows along the device's y axis from mode 2 on, drawn upright below.
        {"quarter turn, mode 2", {0, 100, -200, 0, 300, 400}, 100, 50, 2, {0, 100, -200, 0},
         300, 400, 6, 6, 100, 400, 201, 101, 101, 201},
        {"quarter turn, mode 1", {0, 100, -200, 0, 300, 400}, 100, 50, 1, {0, 100, -200, 0},
         300, 400, 6, 9, 100, 400, 201, 101, 201, 101},
        {"quarter turn, mode 0", {0, 100, -200, 0, 300, 400}, 100, 50, 0, {0, 100, -200, 0},
         300, 400, 6, 9, 100, 400, 201, 101, 201, 101},
        // Other turns: upright and centred in the bounding box below mode 3,
        // rotated from it on.
        {"30 degrees, mode 2", {100 * c30, 100 * s30, -50 * s30, 50 * c30, 300, 300}, 10, 10, 2,
         {87, 50, -25, 43}, 300, 300, 15, 9, 281, 322, 101, 50, 101, 50},
        {"30 degrees, mode 3", {100 * c30, 100 * s30, -50 * s30, 50 * c30, 300, 300}, 10, 10, 3,
         {87, 50, -25, 43}, 300, 300, 15, 31, 275, 300, 101, 50, 101, 50},
        // A side below a pixel keeps the edge of its larger term; turned by
        // another angle, that edge is one pixel long.
        {"side below a pixel", {0.2, 0, 0, -100, 10, 20}, 4, 3, 2, {0, 0, 0, -100},
         10, 20, 9, 9, 10, -80, 1, 101, 1, 101},
        {"30 degrees, mode 3, below a pixel",
         {100 * c30, 100 * s30, -0.3 * s30, 0.3 * c30, 300, 300}, 10, 10, 3, {87, 50, 0, 1},
         300, 300, 11, 27, 300, 300, 101, 1, 101, 1},
        // No extent: no pixels across.
        {"no extent", {0, 0, 0, -100, 10, 20}, 4, 3, 2, {0, 0, 0, -100},
         10, 20, 8, 9, 10, -80, 0, 100, 0, 100},
        // clang-format on
    };
    for (const auto& c : cases) {
        const ImagePlacement p =
            placeImage(c.matrix.empty() ? nullptr : c.matrix.data(), c.width, c.height, c.mode);
        EXPECT_EQ(std::vector<std::int64_t>(p.edge, p.edge + 4), c.edge) << c.what;
        EXPECT_EQ(p.origin, IntPoint(c.originX, c.originY)) << c.what;
        EXPECT_EQ(p.edgeOrientation, c.edgeOrientation) << c.what;
        EXPECT_EQ(p.orientation, c.orientation) << c.what;
        EXPECT_EQ(p.position, IntPoint(c.x, c.y)) << c.what;
        EXPECT_EQ(p.dibWidth, c.dibWidth) << c.what;
        EXPECT_EQ(p.dibHeight, c.dibHeight) << c.what;
        EXPECT_EQ(p.dstWidth, c.dstWidth) << c.what;
        EXPECT_EQ(p.dstHeight, c.dstHeight) << c.what;
    }
}

}  // namespace
}  // namespace vistrel
