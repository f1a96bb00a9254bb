#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_test_util.h"

namespace win {
namespace {

TRIVERTEX vertex(LONG x, LONG y, BYTE r, BYTE g, BYTE b, BYTE a = 255) {
    return TRIVERTEX{x, y, COLOR16(r << 8), COLOR16(g << 8), COLOR16(b << 8), COLOR16(a << 8)};
}

// Rectangles blend from the upper left vertex's colour to the lower
// right's across [left, right) or down [top, bottom); triangles cover the
// pixels whose centres they hold and interpolate their corners' colours;
// the clip region holds; bad indices and modes are refused.
TEST(GdiGradient, RectanglesAndTriangles) {
    {
        SCOPED_TRACE("horizontal rectangle");
        Canvas c(8, 3);
        const TRIVERTEX v[2] = {vertex(1, 0, 0, 0, 0), vertex(5, 2, 255, 255, 255)};
        const GRADIENT_RECT r{0, 1};
        ASSERT_TRUE(GradientFill(c.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
        EXPECT_EQ(c.picture(), ".#???...|.#???...|........");
        EXPECT_EQ(c.pixel(3, 0), RGB(127, 127, 127));
    }
    {
        SCOPED_TRACE("vertical rectangle, corners given lower right first");
        Canvas c(2, 5);
        const TRIVERTEX v[2] = {vertex(2, 4, 0, 0, 255), vertex(0, 0, 255, 0, 0)};
        const GRADIENT_RECT r{0, 1};
        ASSERT_TRUE(GradientFill(c.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V));
        EXPECT_EQ(c.pixel(0, 0), RGB(255, 0, 0));
        EXPECT_EQ(c.pixel(1, 2), RGB(127, 0, 127));
        EXPECT_EQ(c.pixel(0, 4), RGB(255, 255, 255));
    }
    {
        SCOPED_TRACE("triangle");
        Canvas c(6, 6);
        const TRIVERTEX v[3] = {vertex(0, 0, 0, 0, 0), vertex(6, 0, 0, 0, 0),
                                vertex(0, 6, 0, 0, 0)};
        const GRADIENT_TRIANGLE t{0, 1, 2};
        ASSERT_TRUE(GradientFill(c.dc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE));
        EXPECT_EQ(c.picture(), "#####.|####..|###...|##....|#.....|......");
    }
    {
        SCOPED_TRACE("triangle colours");
        Canvas c(11, 11);
        const TRIVERTEX v[3] = {vertex(0, 0, 255, 0, 0), vertex(20, 0, 0, 255, 0),
                                vertex(0, 20, 0, 0, 255)};
        const GRADIENT_TRIANGLE t{0, 1, 2};
        ASSERT_TRUE(GradientFill(c.dc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE));
        // The pixel centre (0.5, 0.5) lies 1/40 of the way to each far corner.
        EXPECT_EQ(c.pixel(0, 0), RGB(242, 6, 6));
        // (10.5, 0.5): a little more than half the way to the second.
        EXPECT_EQ(c.pixel(10, 0), RGB(114, 133, 6));
    }
    {
        SCOPED_TRACE("clip region and alpha of a 32-bit bitmap");
        Canvas c(4, 1, 32);
        HRGN clip = CreateRectRgn(2, 0, 4, 1);
        SelectClipRgn(c.dc, clip);
        DeleteObject(clip);
        const TRIVERTEX v[2] = {vertex(0, 0, 0, 0, 0, 128), vertex(4, 1, 0, 0, 0, 128)};
        const GRADIENT_RECT r{0, 1};
        ASSERT_TRUE(GradientFill(c.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
        EXPECT_EQ(c.picture(), "..##");
        EXPECT_EQ(c.bits[2 * 4 + 3], 128);
    }
    {
        SCOPED_TRACE("refusals");
        Canvas c(4, 4);
        const TRIVERTEX v[2] = {vertex(0, 0, 0, 0, 0), vertex(4, 4, 0, 0, 0)};
        const GRADIENT_RECT bad{0, 2};
        EXPECT_FALSE(GradientFill(c.dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
        const GRADIENT_RECT good{0, 1};
        EXPECT_FALSE(GradientFill(c.dc, v, 2, &good, 1, 7));
        EXPECT_FALSE(GradientFill(HDC(), v, 2, &good, 1, GRADIENT_FILL_RECT_H));
        EXPECT_EQ(c.picture(), "....|....|....|....");
    }
}

}  // namespace
}  // namespace win
