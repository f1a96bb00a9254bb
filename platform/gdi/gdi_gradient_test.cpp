#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// Whether a pixel centre (px + 1/2, row centre yc = py + 1/2) lies at or
// right of the crossing of the edge (x0, y0)-(x1, y1) with the row, worked
// out exactly: the four-fold sides are integers.
bool atOrRightOf(std::int64_t px, std::int64_t py, const TRIVERTEX& p, const TRIVERTEX& q) {
    const std::int64_t lhs = (4 * px + 2 - 4 * std::int64_t(p.x)) * (std::int64_t(q.y) - p.y);
    const std::int64_t rhs = (4 * py + 2 - 4 * std::int64_t(p.y)) * (std::int64_t(q.x) - p.x);
    return q.y > p.y ? lhs >= rhs : lhs <= rhs;
}

// Triangles cover, row by row, the pixels whose centres lie from the left
// edge's crossing (included) to the right one's (left out), wherever their
// corners lie, in any order, on and off the bitmap; the plane of the
// corners' colours gives each channel within a step of rounding, also
// where the channels reach the ends of their range; the clip region holds.
TEST(GdiGradient, TrianglesCoverPixelCentresBetweenTheirEdges) {
    const struct {
        const char* what;
        LONG x[3], y[3];
    } triangles[] = {
        {"wide", {2, 40, 15}, {1, 9, 30}},
        {"corners in the other turn", {15, 40, 2}, {30, 9, 1}},
        {"flat top", {0, 33, 20}, {5, 5, 29}},
        {"flat bottom", {17, 3, 38}, {0, 27, 27}},
        {"thin sliver", {0, 39, 1}, {0, 30, 1}},
        {"steep sliver", {10, 11, 12}, {-3, 35, 34}},
        {"corners off the bitmap", {-20, 70, 10}, {-5, 12, 60}},
        {"corners far off, as floating point bounds", {-3000000, 41, 2000000}, {-100, 17, 5000000}},
        {"tiny", {7, 8, 7}, {7, 7, 8}},
    };
    for (int bpp : {24, 32}) {
        for (const auto& t : triangles) {
            SCOPED_TRACE(std::string(t.what) + " bpp " + std::to_string(bpp));
            Canvas c(40, 30, bpp);
            TRIVERTEX v[3];
            for (int i = 0; i < 3; ++i)
                v[i] = vertex(t.x[i], t.y[i], 0, 0, 0);
            const GRADIENT_TRIANGLE g{0, 1, 2};
            ASSERT_TRUE(GradientFill(c.dc, v, 3, &g, 1, GRADIENT_FILL_TRIANGLE));
            const TRIVERTEX* byY[3] = {&v[0], &v[1], &v[2]};
            std::sort(byY, byY + 3, [](auto* p, auto* q) { return p->y < q->y; });
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    bool inside = false;
                    if (y >= byY[0]->y && y < byY[2]->y) {
                        // The long edge and whichever short one the row crosses.
                        const TRIVERTEX &p = *byY[0], &q = *byY[2];
                        const TRIVERTEX& s0 = y < byY[1]->y ? *byY[0] : *byY[1];
                        const TRIVERTEX& s1 = y < byY[1]->y ? *byY[1] : *byY[2];
                        const bool longRight = atOrRightOf(x, y, p, q);
                        const bool shortRight = atOrRightOf(x, y, s0, s1);
                        inside = longRight != shortRight;
                    }
                    EXPECT_EQ(c.pixel(x, y) == 0, inside) << x << "," << y;
                }
            }
        }
    }
    {
        SCOPED_TRACE("colours of the plane, up to the ends of the range");
        for (int bpp : {24, 32}) {
            Canvas c(40, 30, bpp);
            const TRIVERTEX v[3] = {
                {-2, -3, 0xFFFF, 0, 0x8000, 0xFFFF},
                {45, 4, 0, 0xFFFF, 0x0100, 0},
                {10, 35, 0x1234, 0xFF00, 0xFFFF, 0x8080},
            };
            const GRADIENT_TRIANGLE g{0, 1, 2};
            ASSERT_TRUE(GradientFill(c.dc, v, 3, &g, 1, GRADIENT_FILL_TRIANGLE));
            const double area = double(v[1].x - v[0].x) * (v[2].y - v[0].y) -
                                double(v[2].x - v[0].x) * (v[1].y - v[0].y);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    // Barycentric weights of the pixel centre.
                    const double px = x + 0.5, py = y + 0.5;
                    const double wb = ((px - v[0].x) * (v[2].y - v[0].y) -
                                       (v[2].x - v[0].x) * (py - v[0].y)) / area;
                    const double wc = ((v[1].x - v[0].x) * (py - v[0].y) -
                                       (px - v[0].x) * (v[1].y - v[0].y)) / area;
                    if (wb < 0.01 || wc < 0.01 || wb + wc > 0.99)
                        continue;  // near an edge: coverage is the test above's
                    auto channel = [&](COLOR16 TRIVERTEX::*m) {
                        return ((1 - wb - wc) * (v[0].*m) + wb * (v[1].*m) + wc * (v[2].*m)) /
                               256;
                    };
                    const COLORREF got = c.pixel(x, y);
                    EXPECT_NEAR(GetRValue(got), channel(&TRIVERTEX::Red), 1.01) << x << "," << y;
                    EXPECT_NEAR(GetGValue(got), channel(&TRIVERTEX::Green), 1.01) << x << "," << y;
                    EXPECT_NEAR(GetBValue(got), channel(&TRIVERTEX::Blue), 1.01) << x << "," << y;
                }
            }
        }
    }
    {
        SCOPED_TRACE("clip region");
        Canvas c(12, 12, 32);
        HRGN clip = CreateRectRgn(3, 2, 7, 20);
        SelectClipRgn(c.dc, clip);
        DeleteObject(clip);
        const TRIVERTEX v[3] = {vertex(0, 0, 0, 0, 0), vertex(12, 0, 0, 0, 0),
                                vertex(0, 12, 0, 0, 0)};
        const GRADIENT_TRIANGLE g{0, 1, 2};
        ASSERT_TRUE(GradientFill(c.dc, v, 3, &g, 1, GRADIENT_FILL_TRIANGLE));
        EXPECT_EQ(c.picture(),
                  "............|............|...####.....|...####.....|...####.....|"
                  "...###......|...##.......|...#........|............|............|"
                  "............|............");
    }
}

}  // namespace
}  // namespace win
