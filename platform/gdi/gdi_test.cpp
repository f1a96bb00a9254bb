/*
 * Tests the GDI calls on Canvas bitmaps. Most checks compare Canvas::picture, whose rows are
 * joined by '|' with '#' for black, '.' for white and '?' for a grey in between; others check
 * single pixels or raw bytes. The cases cover cosmetic and wide lines, fills and raster
 * operations, pixels, the world transform, regions and the clip, block transfers (conversion,
 * clipping, stretching, overlap and alpha blending), handle lookup, the headless screen and DIB
 * sections. Two kinds of bookkeeping are checked too: the target change count and each bitmap's
 * changed rectangle.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace win {
namespace {

// Draws the points as one polyline with a new cosmetic pen. The old object goes back in before
// DeleteObject, because a pen that is still selected cannot be deleted.
void drawLine(HDC dc, std::vector<POINT> pts, int width = 1, COLORREF color = 0) {
    HPEN pen = CreatePen(PS_SOLID, width, color);
    HGDIOBJ old = SelectObject(dc, pen);
    EXPECT_TRUE(Polyline(dc, pts.data(), int(pts.size())));
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(pen));
}

// A cosmetic line inks its start pixel but not its end pixel, in either direction: (0,1)-(4,1)
// inks x 0 to 3 and (4,1)-(0,1) inks x 4 down to 1. A line whose ends coincide inks nothing. At a
// polyline's corner the shared point is inked once, as the next segment's start. The line
// (0,0)-(4,2) steps down one row every two pixels.
TEST(GdiLinesTest, CosmeticPenLeavesOutTheEndPixel) {
    struct Case {
        std::vector<POINT> pts;
        const char* picture;
    } cases[] = {
        {{{0, 1}, {4, 1}}, ".....|####.|.....|.....|....."},
        {{{4, 1}, {0, 1}}, ".....|.####|.....|.....|....."},
        {{{1, 0}, {1, 3}}, ".#...|.#...|.#...|.....|....."},
        {{{1, 4}, {1, 0}}, ".....|.#...|.#...|.#...|.#..."},
        {{{0, 0}, {3, 3}}, "#....|.#...|..#..|.....|....."},
        {{{0, 0}, {4, 2}}, "##...|..##.|.....|.....|....."},
        {{{0, 0}, {2, 0}, {2, 2}}, "###..|..#..|.....|.....|....."},
        {{{2, 2}, {2, 2}}, ".....|.....|.....|.....|....."},
        // Far outside: only the visible part is walked.
        {{{-2000000000, 3}, {2000000000, 3}}, ".....|.....|.....|#####|....."},
        {{{-1000000000, -1000000000}, {1000000000, 1000000000}}, "#....|.#...|..#..|...#.|....#"},
    };
    // Each case draws on a fresh canvas, and a failure names the case's first point.
    for (const Case& c : cases) {
        Canvas cv(5, 5);
        drawLine(cv.dc, c.pts);
        EXPECT_EQ(cv.picture(), c.picture) << c.pts[0].x << "," << c.pts[0].y;
    }
}

// Width 5 inks five rows with rounded ends: the middle three rows span x 1 to 9, and the outer two
// are one pixel shorter at each end.
TEST(GdiLinesTest, WidePenHasRoundCaps) {
    Canvas cv(11, 9);
    drawLine(cv.dc, {{3, 4}, {7, 4}}, 5);
    EXPECT_EQ(cv.picture(),
              "...........|...........|..#######..|.#########.|.#########.|.#########.|"
              "..#######..|...........|...........");
    Canvas even(8, 4);
    drawLine(even.dc, {{2, 2}, {6, 2}}, 2);
    EXPECT_EQ(even.picture(), "........|.######.|.######.|........");
}

// {1,1,3,3} fills x 1–2 and y 1–2, because right and bottom are excluded. The PatBlt from (4,3)
// with size -3 by -2 then covers x 1–3 and y 1–2, so the black square turns white and column 3
// turns black.
TEST(GdiFillTest, RectanglesAndRops) {
    Canvas cv(6, 4);
    HBRUSH black = CreateSolidBrush(0);
    RECT r{1, 1, 3, 3};
    EXPECT_TRUE(FillRect(cv.dc, &r, black));
    EXPECT_EQ(cv.picture(), "......|.##...|.##...|......");
    // Negative sizes extend left and up; DSTINVERT flips what is there.
    EXPECT_TRUE(PatBlt(cv.dc, 4, 3, -3, -2, DSTINVERT));
    EXPECT_EQ(cv.picture(), "......|...#..|...#..|......");
    EXPECT_FALSE(PatBlt(cv.dc, 0, 0, 1, 1, SRCCOPY));  // needs a source
    HGDIOBJ old = SelectObject(cv.dc, black);
    // PATCOPY paints with the brush selected into the context, here the black one, down column 5.
    EXPECT_TRUE(PatBlt(cv.dc, 5, 0, 1, 4, PATCOPY));
    SelectObject(cv.dc, old);
    EXPECT_EQ(cv.picture(), ".....#|...#.#|...#.#|.....#");
    DeleteObject(black);
}

// Fills of whole rows, the bitmap's rows with and without padding, from
// the top or the bottom: the rows asked for take the colour, the others and
// the padding stay. A clip region is kept to.
TEST(GdiFillTest, WholeRowsInEveryKindOfBitmap) {
    // Each kind of bitmap is tried at widths 4 and 5, with and without a clip to rows 0 and 1.
    const CanvasKind kinds[] = {{8}, {24}, {24, true}, {32}, {32, true}, {32, false, true}};
    for (const CanvasKind& kind : kinds) {
        for (const int width : {4, 5}) {
            for (const bool clipped : {false, true}) {
                Canvas cv(width, 6, kind);
                if (clipped)
                    IntersectClipRect(cv.dc, 0, 0, width, 2);
                HBRUSH brush = CreateSolidBrush(RGB(0x40, 0x40, 0x40));
                // The rectangle reaches 2 pixels left of the bitmap and 3 right of it, so the fill
                // is cut to each row's own pixels; rows 1 to 3 are asked for.
                const RECT rows{-2, 1, width + 3, 4};
                EXPECT_TRUE(FillRect(cv.dc, &rows, brush));
                HGDIOBJ old = SelectObject(cv.dc, brush);
                // Row 5 goes black only without the clip, and that clip also stops the fill after
                // row 1.
                EXPECT_TRUE(PatBlt(cv.dc, 0, 5, width, 1, BLACKNESS));
                SelectObject(cv.dc, old);
                DeleteObject(brush);
                for (int y = 0; y < 6; ++y) {
                    // A row is filled when it is one of the fill's rows 1 to 3 and, if there is a
                    // clip, lies inside it.
                    const bool filled = y >= 1 && y < 4 && (!clipped || y < 2);
                    const COLORREF expected =
                        filled ? RGB(0x40, 0x40, 0x40) : y == 5 && !clipped ? 0 : 0xFFFFFF;
                    for (int x = 0; x < width; ++x)
                        EXPECT_EQ(cv.pixel(x, y), expected) << kind.bitsPerPixel << " " << width;
                }
                // A 24-bit row of 5 pixels is 15 bytes, padded to 16, so byte 15 of each row is
                // padding and must still be 0.
                if (kind.bitsPerPixel == 24 && width == 5) {
                    for (int y = 0; y < 6; ++y)
                        EXPECT_EQ(cv.bits[y * 16 + 15], 0) << y;  // 15 bytes a row, 1 padding
                }
            }
        }
    }
}

// The frame's pixels alternate along each edge, starting inked at the corner (0,0). Every drawn
// pixel is inverted.
TEST(GdiFillTest, FocusRectIsAnInvertedDottedFrame) {
    Canvas cv(6, 5);
    RECT r{0, 0, 6, 5};
    EXPECT_TRUE(DrawFocusRect(cv.dc, &r));
    std::string p = cv.picture();
    EXPECT_EQ(p, "#.#.#.|.....#|#.....|.....#|#.#.#.");
    // Drawing it again restores the page.
    DrawFocusRect(cv.dc, &r);
    EXPECT_EQ(cv.picture(), "......|......|......|......|......");
}

// SetPixel answers the colour it stored. The default canvas has 24 bits and top-down rows of 12
// bytes, so pixel (1,2) starts at byte 24 + 3 = 27: blue 30 is there and red 10 is at 29. Pixels
// outside the bitmap, or outside the clip, read and write as CLR_INVALID, while (1,1) inside the
// clip is still the white page.
TEST(GdiPixelsTest, ColoursAndInvalidOutsideTheClip) {
    Canvas cv(4, 4);
    EXPECT_EQ(SetPixel(cv.dc, 1, 2, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(cv.dc, 1, 2), RGB(10, 20, 30));
    // Bytes in the DIB are blue, green, red.
    EXPECT_EQ(cv.bits[2 * 12 + 3], 30);
    EXPECT_EQ(cv.bits[2 * 12 + 5], 10);
    EXPECT_EQ(GetPixel(cv.dc, 4, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(cv.dc, -1, 0, 0), CLR_INVALID);
    IntersectClipRect(cv.dc, 0, 0, 2, 2);
    EXPECT_EQ(GetPixel(cv.dc, 1, 2), CLR_INVALID);
    EXPECT_EQ(SetPixel(cv.dc, 3, 3, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(cv.dc, 1, 1), 0xFFFFFFu);
}

// A world transform is set in the advanced mode only, finite and
// invertible, and the mode goes back to the compatible one only with the
// identity; meanwhile the drawing calls other than text output draw nothing.
TEST(GdiTransformTest, WorldTransformOnlyInTheAdvancedModeAndForTextAlone) {
    Canvas cv(8, 8);
    Canvas source(8, 8);
    // stretched has determinant 2·1 − 0·0.5 = 2, so it can be inverted.
    const XFORM identity{1, 0, 0, 1, 0, 0}, stretched{2, 0, 0.5f, 1, 3, -1};
    const std::string white = cv.picture();
    EXPECT_EQ(GetGraphicsMode(cv.dc), GM_COMPATIBLE);
    // A context starts in the compatible mode, where a world transform is refused. The unknown
    // mode 3 is refused with 0 and leaves the mode as it was. A successful SetGraphicsMode answers
    // the mode it replaced.
    EXPECT_FALSE(SetWorldTransform(cv.dc, &stretched));
    EXPECT_EQ(SetGraphicsMode(cv.dc, 3), 0);
    EXPECT_EQ(SetGraphicsMode(cv.dc, GM_ADVANCED), GM_COMPATIBLE);
    const float inf = std::numeric_limits<float>::infinity();
    // {1,2,0.5,1} has determinant 1·1 − 2·0.5 = 0, and the all-zero matrix has 0 too.
    const XFORM refused[] = {
        {1, 2, 0.5f, 1, 0, 0},  // not invertible
        {0, 0, 0, 0, 0, 0},     //
        {inf, 0, 0, 1, 0, 0},   // not finite
        {1, 0, 0, 1, inf, 0},   //
        {1, 0, 0, 1, 0, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const XFORM& x : refused)
        EXPECT_FALSE(SetWorldTransform(cv.dc, &x)) << x.eM11 << " " << x.eM12 << " " << x.eDx;
    ASSERT_TRUE(SetWorldTransform(cv.dc, &stretched));
    XFORM got{};
    ASSERT_TRUE(GetWorldTransform(cv.dc, &got));
    EXPECT_EQ(got.eM11, stretched.eM11);
    EXPECT_EQ(got.eM12, stretched.eM12);
    EXPECT_EQ(got.eM21, stretched.eM21);
    EXPECT_EQ(got.eM22, stretched.eM22);
    EXPECT_EQ(got.eDx, stretched.eDx);
    EXPECT_EQ(got.eDy, stretched.eDy);
    // The mode cannot return to compatible while the transform is not the identity; the 0 answer
    // means refused.
    EXPECT_EQ(SetGraphicsMode(cv.dc, GM_COMPATIBLE), 0);

    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HGDIOBJ oldPen = SelectObject(cv.dc, pen);
    HBRUSH brush = CreateSolidBrush(0);
    const POINT line[] = {{0, 0}, {7, 7}};
    const RECT rect{0, 0, 8, 8};
    // While the transform is set, each drawing call below fails or draws nothing. MoveToEx only
    // sets the current position, so it still succeeds.
    EXPECT_FALSE(PatBlt(cv.dc, 0, 0, 8, 8, BLACKNESS));
    EXPECT_FALSE(Polyline(cv.dc, line, 2));
    EXPECT_TRUE(MoveToEx(cv.dc, 0, 0, nullptr));
    EXPECT_FALSE(PolylineTo(cv.dc, line + 1, 1));
    EXPECT_EQ(FillRect(cv.dc, &rect, brush), 0);
    EXPECT_FALSE(DrawFocusRect(cv.dc, &rect));
    EXPECT_EQ(SetPixel(cv.dc, 1, 1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(cv.dc, 1, 1), CLR_INVALID);
    PatBlt(source.dc, 0, 0, 8, 8, BLACKNESS);
    EXPECT_FALSE(BitBlt(cv.dc, 0, 0, 8, 8, source.dc, 0, 0, SRCCOPY));
    // A path can still be built, but stroking it is refused.
    ASSERT_TRUE(BeginPath(cv.dc));
    MoveToEx(cv.dc, 0, 0, nullptr);
    PolylineTo(cv.dc, line + 1, 1);
    ASSERT_TRUE(EndPath(cv.dc));
    EXPECT_FALSE(StrokePath(cv.dc));
    // A transformed source is read as it is.
    ASSERT_TRUE(SetWorldTransform(cv.dc, &identity));
    // With the identity back, the page is still all white, which shows that none of the calls
    // above drew.
    EXPECT_EQ(cv.picture(), white);
    EXPECT_EQ(SetGraphicsMode(source.dc, GM_ADVANCED), GM_COMPATIBLE);
    ASSERT_TRUE(SetWorldTransform(source.dc, &stretched));
    EXPECT_TRUE(BitBlt(cv.dc, 0, 0, 8, 8, source.dc, 0, 0, SRCCOPY));
    // (1,1) is black as in the source's own pixels, not where the stretched transform would map
    // them.
    EXPECT_EQ(GetPixel(cv.dc, 1, 1), 0u);

    // With the identity set, the compatible mode is accepted and the call answers GM_ADVANCED.
    // From then on SetWorldTransform is refused again, even with the identity, and drawing works.
    EXPECT_EQ(SetGraphicsMode(cv.dc, GM_COMPATIBLE), GM_ADVANCED);
    EXPECT_FALSE(SetWorldTransform(cv.dc, &identity));
    EXPECT_TRUE(PatBlt(cv.dc, 0, 0, 8, 8, WHITENESS));
    SelectObject(cv.dc, oldPen);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(GdiPixelsTest, GreyPaletteSectionStoresNearestEntry) {
    Canvas cv(2, 1, 8);
    // With the grey palette, RGB(100,100,102) is stored as entry 101, and SetPixel answers that
    // grey rather than the colour asked for.
    EXPECT_EQ(SetPixel(cv.dc, 0, 0, RGB(100, 100, 102)), RGB(101, 101, 101));
    EXPECT_EQ(cv.bits[0], 101);
    // BITSPIXEL reports the section's 8 bits.
    EXPECT_EQ(GetDeviceCaps(cv.dc, BITSPIXEL), 8);
}

// The first call, with no buffer, asks for the size. The second reads the RGNDATA: a header whose
// nCount says how many RECTs follow it.
std::vector<RECT> rectsOf(HRGN rgn) {
    DWORD n = GetRegionData(rgn, 0, nullptr);
    std::vector<std::uint8_t> buf(n);
    EXPECT_EQ(GetRegionData(rgn, n, reinterpret_cast<RGNDATA*>(buf.data())), n);
    RGNDATAHEADER h;
    std::memcpy(&h, buf.data(), sizeof h);
    std::vector<RECT> out(h.nCount);
    if (h.nCount)
        std::memcpy(out.data(), buf.data() + sizeof h, h.nCount * sizeof(RECT));
    return out;
}

// Results come as bands, each a row of rectangles sharing top and bottom. A OR B splits at y 2 and
// y 4 into three bands. XOR takes the overlap x 2–4 out of the middle band, which leaves four
// rectangles. RGN_COPY takes A and ignores B.
TEST(GdiRegionsTest, CombineModes) {
    // A = (0,0)-(4,4), B = (2,2)-(6,6).
    struct Case {
        int mode;
        int result;
        std::vector<RECT> rects;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {{2, 2, 4, 4}}},
        {RGN_OR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
        {RGN_XOR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {2, 4, 6, 6}}},
        {RGN_DIFF, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}}},
        {RGN_COPY, SIMPLEREGION, {{0, 0, 4, 4}}},
    };
    HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6);
    for (const Case& c : cases) {
        // Each mode writes into a fresh empty destination.
        HRGN d = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.result) << c.mode;
        EXPECT_EQ(rectsOf(d), c.rects) << c.mode;
        DeleteObject(d);
    }
    // Results that cancel out or touch merge back.
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    // a XOR a cancels to nothing. a and right share the edge x 4, so their union is a single
    // rectangle.
    EXPECT_EQ(CombineRgn(d, a, a, RGN_XOR), NULLREGION);
    HRGN right = CreateRectRgn(4, 0, 8, 4);
    EXPECT_EQ(CombineRgn(d, a, right, RGN_OR), SIMPLEREGION);
    EXPECT_EQ(rectsOf(d), (std::vector<RECT>{{0, 0, 8, 4}}));
    // 9 is not a combine mode, so the answer is ERROR.
    EXPECT_EQ(CombineRgn(d, a, b, 9), ERROR);
    // The right edge lies outside: (3,3) is in and (4,3) is not.
    EXPECT_TRUE(PtInRegion(a, 3, 3));
    EXPECT_FALSE(PtInRegion(a, 4, 3));
    for (HRGN r : {a, b, d, right})
        DeleteObject(r);
}

TEST(GdiRegionsTest, RegionDataRoundTripAndMalformedData) {
    HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6);
    CombineRgn(a, a, b, RGN_XOR);
    DWORD n = GetRegionData(a, 0, nullptr);
    // 32 bytes of header plus 16 for each of the four rectangles the XOR left.
    EXPECT_EQ(n, 32u + 4 * 16);
    std::vector<std::uint8_t> buf(n);
    // With a buffer one byte short, nothing is written and the call answers 0.
    EXPECT_EQ(GetRegionData(a, n - 1, reinterpret_cast<RGNDATA*>(buf.data())), 0u);
    ASSERT_EQ(GetRegionData(a, n, reinterpret_cast<RGNDATA*>(buf.data())), n);
    HRGN c = ExtCreateRegion(nullptr, n, reinterpret_cast<RGNDATA*>(buf.data()));
    ASSERT_TRUE(c);
    EXPECT_EQ(rectsOf(c), rectsOf(a));
    RECT box;
    // A region of four rectangles is COMPLEXREGION, and its box spans both squares.
    EXPECT_EQ(GetRgnBox(c, &box), COMPLEXREGION);
    EXPECT_EQ(box, (RECT{0, 0, 6, 6}));
    // A count larger than the data, or a wrong header, is refused.
    EXPECT_FALSE(ExtCreateRegion(nullptr, n - 16, reinterpret_cast<RGNDATA*>(buf.data())));
    // buf[4] is the low byte of the header's iType, which follows the 4-byte dwSize.
    buf[4] = 2;
    EXPECT_FALSE(ExtCreateRegion(nullptr, n, reinterpret_cast<RGNDATA*>(buf.data())));
    // 8 bytes cannot hold a whole header.
    EXPECT_FALSE(ExtCreateRegion(nullptr, 8, reinterpret_cast<RGNDATA*>(buf.data())));
    for (HRGN r : {a, b, c})
        DeleteObject(r);
}

TEST(GdiRegionsTest, ClipRegionOfADeviceContext) {
    Canvas cv(6, 6);
    HRGN probe = CreateRectRgn(0, 0, 1, 1);
    // GetClipRgn answers 0 when there is no clip region, 1 when it copied the clip into the region
    // given, and -1 for a null region or a handle that names no context.
    EXPECT_EQ(GetClipRgn(cv.dc, probe), 0);
    EXPECT_EQ(GetClipRgn(cv.dc, nullptr), -1);
    EXPECT_EQ(GetClipRgn(HDC::fromValue(12345), probe), -1);
    HRGN r = CreateRectRgn(1, 1, 3, 3);
    EXPECT_EQ(SelectClipRgn(cv.dc, r), SIMPLEREGION);
    DeleteObject(r);  // the context keeps its own copy
    EXPECT_EQ(GetClipRgn(cv.dc, probe), 1);
    EXPECT_EQ(rectsOf(probe), (std::vector<RECT>{{1, 1, 3, 3}}));
    // (1,1,3,3) cut by (2,0,6,6) leaves (2,1,3,3).
    EXPECT_EQ(IntersectClipRect(cv.dc, 2, 0, 6, 6), SIMPLEREGION);
    GetClipRgn(cv.dc, probe);
    EXPECT_EQ(rectsOf(probe), (std::vector<RECT>{{2, 1, 3, 3}}));
    // (5,5,6,6) misses the clip entirely, so the clip becomes empty.
    EXPECT_EQ(IntersectClipRect(cv.dc, 5, 5, 6, 6), NULLREGION);
    // Removing the clip region leaves the whole surface, which is one rectangle.
    EXPECT_EQ(SelectClipRgn(cv.dc, nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(cv.dc, probe), 0);
    // Without a clip region, the whole surface is intersected.
    EXPECT_EQ(IntersectClipRect(cv.dc, -5, -5, 2, 2), SIMPLEREGION);
    GetClipRgn(cv.dc, probe);
    EXPECT_EQ(rectsOf(probe), (std::vector<RECT>{{0, 0, 2, 2}}));
    DeleteObject(probe);
}

// The clip box: the bitmap without a clip region, else the clip within the
// bitmap, simple when that is one rectangle (bands cut alike by the
// bitmap's edge too).
TEST(GdiRegionsTest, ClipBoxWithinTheBitmap) {
    const struct {
        std::vector<RECT> clip;  // joined; none: no clip region
        int kind;
        RECT box;
    } cases[] = {
        {{}, SIMPLEREGION, {0, 0, 8, 6}},
        {{{2, 1, 5, 4}}, SIMPLEREGION, {2, 1, 5, 4}},
        {{{-3, -2, 20, 20}}, SIMPLEREGION, {0, 0, 8, 6}},
        {{{10, 1, 12, 4}}, NULLREGION, {0, 0, 0, 0}},
        {{{1, 1, 3, 3}, {5, 1, 7, 3}}, COMPLEXREGION, {1, 1, 7, 3}},
        {{{1, 0, 3, 2}, {1, 4, 3, 6}}, COMPLEXREGION, {1, 0, 3, 6}},
        {{{1, 0, 3, 3}, {2, 3, 4, 6}}, COMPLEXREGION, {1, 0, 4, 6}},
        // Two bands that differ beyond the right edge alone.
        {{{1, 0, 9, 3}, {1, 3, 12, 6}}, SIMPLEREGION, {1, 0, 8, 6}},
    };
    // In the last case the bitmap's edge at x 8 cuts both bands to x 1–8, so they merge into the
    // single rectangle (1,0,8,6).
    for (const auto& c : cases) {
        Canvas cv(8, 6);
        if (!c.clip.empty()) {
            HRGN all = CreateRectRgn(0, 0, 0, 0);
            for (const RECT& r : c.clip) {
                HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
                CombineRgn(all, all, part, RGN_OR);
                DeleteObject(part);
            }
            SelectClipRgn(cv.dc, all);
            DeleteObject(all);
        }
        // The box starts filled with 9s so that a call which wrote nothing would show. An empty
        // clip writes all zeros.
        RECT box{9, 9, 9, 9};
        EXPECT_EQ(GetClipBox(cv.dc, &box), c.kind) << c.clip.size();
        EXPECT_EQ(box, c.box) << c.clip.size();
    }
    RECT box{};
    // A handle that names no context gives ERROR.
    EXPECT_EQ(GetClipBox(HDC::fromValue(12345), &box), ERROR);
}

// Copies between 24- and 32-bit bitmaps keep every colour, either way.
TEST(GdiBlitTest, CopiesBetween24And32Bits) {
    // Each source pixel gets its own colour from its index i. The copy lands at (1,2) in a
    // destination of the other depth, and the white pixels around it show that the copy stays
    // inside its rectangle.
    for (const int from : {24, 32}) {
        Canvas src(4, 3, from);
        for (int i = 0; i < 12; ++i)
            SetPixel(src.dc, i % 4, i / 4, RGB(BYTE(20 * i), BYTE(255 - 7 * i), BYTE(i * i)));
        Canvas dst(6, 5, from == 24 ? 32 : 24);
        EXPECT_TRUE(BitBlt(dst.dc, 1, 2, 4, 3, src.dc, 0, 0, SRCCOPY));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(GetPixel(dst.dc, 1 + i % 4, 2 + i / 4), GetPixel(src.dc, i % 4, i / 4)) << i;
        EXPECT_EQ(GetPixel(dst.dc, 0, 2), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(dst.dc, 5, 4), RGB(255, 255, 255));
        if (from == 24) {
            // The fourth byte of every pixel copied is 0 (rows of 24 bytes).
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(dst.bits[std::size_t(2 + i / 4) * 24 + std::size_t(1 + i % 4) * 4 + 3], 0)
                    << i;
        }
        // One pixel, from the end of a source row: its neighbour is kept.
        EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 3, 2, SRCCOPY));
        EXPECT_EQ(GetPixel(dst.dc, 0, 0), GetPixel(src.dc, 3, 2));
        EXPECT_EQ(GetPixel(dst.dc, 1, 0), RGB(255, 255, 255));
    }
}

TEST(GdiBlitTest, CopiesConvertAndClip) {
    // An 8-bit source of 3 by 2 pixels. Its rows are 4 bytes apart, so row 1 starts at bits + 4.
    // Row 0 holds grey 0, 128 and 255, and row 1 is black.
    Canvas src(3, 2, 8);
    // Grey palette: index i is (i, i, i).
    const std::uint8_t grey[] = {0, 128, 255};
    for (int x = 0; x < 3; ++x) {
        src.bits[x] = grey[x];
        src.bits[4 + x] = 0;
    }
    struct Case {
        int x, y, w, h, sx, sy;
        DWORD rop;
        bool clip;
        const char* picture;
    } cases[] = {
        {1, 1, 3, 2, 0, 0, SRCCOPY, false, ".....|.#?..|.###.|....."},
        // Parts outside the source are left alone.
        {0, 0, 5, 4, -1, -1, SRCCOPY, false, ".....|.#?..|.###.|....."},
        {1, 1, 3, 2, 0, 0, SRCCOPY, true, ".....|.....|..##.|....."},
        // White OR anything stays white; black is kept where the page was.
        {1, 1, 3, 2, 0, 0, SRCPAINT, false, ".....|.....|.....|....."},
    };
    // Placed at (1,1), source row 0 gives black, grey and white, and the black row 1 gives x 1–3.
    // With source origin (-1,-1) and destination (0,0), only the part over the source is copied,
    // and it lands in the same places. The clip (2,2)-(5,4) keeps just x 2 and 3 of row 2.
    for (const Case& c : cases) {
        Canvas dst(5, 4);
        if (c.clip)
            IntersectClipRect(dst.dc, 2, 2, 5, 4);
        EXPECT_TRUE(BitBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, c.rop));
        EXPECT_EQ(dst.picture(), c.picture);
        if (c.x == 1 && c.rop == SRCCOPY && !c.clip) {
            EXPECT_EQ(GetPixel(dst.dc, 2, 1), RGB(128, 128, 128));
        }
    }
    Canvas dst(5, 4);
    PatBlt(dst.dc, 0, 0, 5, 4, BLACKNESS);
    EXPECT_TRUE(BitBlt(dst.dc, 1, 1, 3, 2, src.dc, 0, 0, SRCPAINT));
    // Over black, OR gives back the source itself: row 1 reads black, grey 128 and white 255, then
    // the black page.
    EXPECT_EQ(dst.picture(), "#####|##?.#|#####|#####");
}

// AlphaBlend with per-pixel alpha over 24- and 32-bit destinations: every
// pair of alpha and destination byte, under source bytes of every value,
// gives min(255, source + (destination * (255 - alpha) + 127) / 255), the
// destination's fourth byte kept; rows of 257 pixels end past whole groups
// of four.
TEST(GdiBlitTest, AlphaBlendEveryAlphaOverEveryByte) {
    // A 257 by 256 source whose alpha equals the row, so every alpha from 0 to 255 appears. Its
    // colour bytes vary with x, y and channel.
    const int w = 257, h = 256;
    Canvas src(w, h, 32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = src.bits + (std::size_t(y) * w + x) * 4;
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = std::uint8_t((x * 7 + y * 13 + ch * 101) % 256);
            p[3] = std::uint8_t(y);
        }
    }
    for (const int bpp : {24, 32}) {
        Canvas dst(w, h, bpp);
        // Rows round up to 4 bytes: 257 pixels of 3 bytes are 771 bytes, so 772; at 32 bits a row
        // is 257 × 4 = 1028.
        const std::size_t stride = (std::size_t(w) * (bpp / 8) + 3) & ~std::size_t(3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w * (bpp / 8); ++x)
                dst.bits[std::size_t(y) * stride + x] = std::uint8_t(x / (bpp / 8) + x % 4 * 50);
        }
        std::vector<std::uint8_t> before(dst.bits, dst.bits + stride * h);
        ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, w, h, src.dc, 0, 0, w, h,
                               BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* in = src.bits + (std::size_t(y) * w + x) * 4;
                const std::size_t at = std::size_t(y) * stride + std::size_t(x) * (bpp / 8);
                for (int ch = 0; ch < bpp / 8; ++ch) {
                    const unsigned d = before[at + ch];
                    // The source bytes are premultiplied, so each one is added as it is. The
                    // destination keeps (255 − alpha)/255 of itself, rounded to nearest, and the
                    // sum stops at 255.
                    const unsigned want =
                        ch == 3 ? d : std::min(255u, in[ch] + (d * (255u - in[3]) + 127) / 255);
                    wrong += dst.bits[at + ch] != want;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << bpp;
    }
}

// AlphaBlend: a premultiplied 32-bit source over the page, per-pixel alpha
// scaled by the constant; without per-pixel alpha the constant alone.
TEST(GdiBlitTest, AlphaBlendOverTheDestination) {
    Canvas src(3, 1, 32);
    const std::uint8_t pixels[12] = {
        0, 0, 200, 255,  // opaque red 200
        0, 0, 0, 0,      // transparent
        0, 64, 0, 128,   // half-covering green, premultiplied
    };
    std::memcpy(src.bits, pixels, sizeof pixels);
    // With constant 255, red 200 fully covers the blue, the transparent pixel leaves blue 255, and
    // the half green gives 64 over blue 255·127/255 = 127. With 128 and per-pixel alpha, each
    // source byte and alpha is scaled by 128/255: red 200 becomes 100; the green's alpha 128
    // becomes 64, so its green becomes 32 and its blue 255·191/255 = 191. Without AC_SRC_ALPHA the
    // constant 128 covers every pixel alike, so all three keep blue 127.
    const struct {
        BYTE constant, format;
        COLORREF a, b, c;
    } cases[] = {
        {255, AC_SRC_ALPHA, RGB(200, 0, 0), RGB(0, 0, 255), RGB(0, 64 + 0, 127)},
        {128, AC_SRC_ALPHA, RGB(100, 0, 127), RGB(0, 0, 255), RGB(0, 32, 191)},
        {128, 0, RGB(100, 0, 127), RGB(0, 0, 127), RGB(0, 32, 127)},
    };
    for (const auto& c : cases) {
        Canvas dst(3, 1);
        PatBlt(dst.dc, 0, 0, 3, 1, BLACKNESS);
        for (int x = 0; x < 3; ++x)
            SetPixel(dst.dc, x, 0, RGB(0, 0, 255));
        EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, 3, 1,
                               BLENDFUNCTION{AC_SRC_OVER, 0, c.constant, c.format}));
        EXPECT_EQ(GetPixel(dst.dc, 0, 0), c.a) << int(c.constant) << " " << int(c.format);
        EXPECT_EQ(GetPixel(dst.dc, 1, 0), c.b) << int(c.constant) << " " << int(c.format);
        EXPECT_EQ(GetPixel(dst.dc, 2, 0), c.c) << int(c.constant) << " " << int(c.format);
    }
    // Per-pixel alpha needs a 32-bit source; negative sizes are refused.
    Canvas grey(3, 1, 8);
    Canvas dst(3, 1);
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 3, 1, grey.dc, 0, 0, 3, 1,
                            BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    EXPECT_FALSE(AlphaBlend(dst.dc, 3, 0, -3, 1, src.dc, 0, 0, 3, 1,
                            BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
}

TEST(GdiBlitTest, StretchScalesAndMirrors) {
    Canvas src(2, 1);
    SetPixel(src.dc, 0, 0, 0);
    Canvas dst(4, 2);
    // 2 by 1 stretched to 4 by 2: each source pixel becomes a 2 by 2 block, with the black one on
    // the left.
    EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(dst.picture(), "##..|##..");
    // A width of -4 from x 4 mirrors row 0 across x 0–3, moving the black block to the right; row
    // 1 keeps the first copy.
    EXPECT_TRUE(StretchBlt(dst.dc, 4, 0, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(dst.picture(), "..##|##..");
}

TEST(GdiBlitTest, OverlappingCopyWithinOneBitmap) {
    Canvas cv(4, 4);
    SetPixel(cv.dc, 0, 0, 0);
    SetPixel(cv.dc, 1, 1, 0);
    // The 3 by 3 block at (0,0) moves one down and right onto itself. (3,3) takes the old white
    // (2,2), not the black that (1,1) copied there, so the source is read before it is
    // overwritten. (0,0) lies outside the destination and stays black.
    EXPECT_TRUE(BitBlt(cv.dc, 1, 1, 3, 3, cv.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(cv.picture(), "#...|.#..|..#.|....");
}

TEST(GdiHandlesTest, LookupRefusesStaleAndMistypedHandles) {
    std::size_t pens = LiveObjectCount(HandleKind::Pen);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    EXPECT_EQ(LiveObjectCount(HandleKind::Pen), pens + 1);
    // The pen's number used as a brush is not a brush.
    RECT r{0, 0, 1, 1};
    Canvas cv(2, 2);
    EXPECT_EQ(FillRect(cv.dc, &r, HBRUSH::fromValue(pen.value)), 0);
    HGDIOBJ old = SelectObject(cv.dc, pen);
    EXPECT_FALSE(DeleteObject(pen));  // still selected
    SelectObject(cv.dc, old);
    EXPECT_TRUE(DeleteObject(pen));
    // Once deleted, the handle is stale: a second delete and a select both fail, and the live pen
    // count is back where it started.
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_FALSE(SelectObject(cv.dc, pen));
    EXPECT_EQ(LiveObjectCount(HandleKind::Pen), pens);
    // A slot reused by a new object does not answer to the old number.
    HPEN again = CreatePen(PS_SOLID, 1, 0);
    EXPECT_NE(again.value, pen.value);
    DeleteObject(again);
    // A bitmap can be selected into one context only.
    HDC other = CreateCompatibleDC(cv.dc);
    // cv.bitmap is already in cv.dc, so another context cannot take it and it cannot be deleted. A
    // deleted context's handle then reads as CLR_INVALID.
    EXPECT_FALSE(SelectObject(other, cv.bitmap));
    EXPECT_FALSE(DeleteObject(cv.bitmap));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_FALSE(DeleteDC(other));
    EXPECT_EQ(GetPixel(other, 0, 0), CLR_INVALID);
}

TEST(GdiScreenTest, HeadlessScreenGivesContextsOfThirtyTwoBits) {
    const std::size_t dcs = LiveObjectCount(HandleKind::DC);
    EXPECT_FALSE(GetDC(7));  // there are no windows
    HDC screen = GetDC(0);
    ASSERT_TRUE(screen);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), kScreenWidth);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), kScreenHeight);
    // Two contexts on the one screen see the same pixels.
    HDC second = GetDC(0);
    EXPECT_NE(second, screen);
    EXPECT_EQ(SetPixel(screen, 3, 4, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(second, 3, 4), RGB(1, 2, 3));
    // What the engine makes from it: a memory context and a bitmap of 32 bits.
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 5, 2);
    ASSERT_TRUE(memory && bitmap);
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 32);
    // A new compatible bitmap starts black, unlike the white canvases.
    EXPECT_EQ(GetPixel(memory, 4, 1), 0u);
    SelectObject(memory, old);
    // A screen context is released, not deleted; a memory one the other way.
    EXPECT_FALSE(DeleteDC(screen));
    // ReleaseDC answers 1 only for a live screen context, and only the first time. A memory
    // context gives 0 and is deleted with DeleteDC.
    EXPECT_EQ(ReleaseDC(0, memory), 0);
    EXPECT_EQ(ReleaseDC(0, screen), 1);
    EXPECT_EQ(ReleaseDC(0, screen), 0);
    EXPECT_EQ(ReleaseDC(0, second), 1);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(LiveObjectCount(HandleKind::DC), dcs);
}

TEST(GdiBitmapsTest, SectionsAndCompatibleBitmaps) {
    // A context made for no device reports 32 bits before any section is selected.
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    // Rows from the bottom when the height is positive.
    HBITMAP up = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(up);
    HGDIOBJ old = SelectObject(dc, up);
    SetPixel(dc, 0, 0, RGB(1, 2, 3));
    EXPECT_EQ(static_cast<std::uint8_t*>(bits)[12], 3);  // stride 12, second row in memory
    // BITSPIXEL now follows the selected bitmap.
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
    // What the context holds, and what a section tells of itself.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), HGDIOBJ(up));
    // Given no buffer, GetObject answers the size it would fill, which for a section is a
    // DIBSECTION.
    EXPECT_EQ(GetObject(up, 0, nullptr), int(sizeof(DIBSECTION)));
    DIBSECTION ds{};
    EXPECT_EQ(GetObject(up, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBm.bmWidth, 4);
    EXPECT_EQ(ds.dsBm.bmHeight, 2);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
    // biHeight keeps its sign, positive here for the bottom-up section.
    EXPECT_EQ(ds.dsBmih.biHeight, 2);
    HBITMAP compatible = CreateCompatibleBitmap(dc, 3, 3);
    ASSERT_TRUE(compatible);
    SelectObject(dc, compatible);
    // A compatible bitmap starts black, and (3,2) lies outside its 3 by 3 pixels.
    EXPECT_EQ(GetPixel(dc, 2, 2), 0u);
    EXPECT_EQ(GetPixel(dc, 3, 2), CLR_INVALID);
    // A compatible bitmap keeps its pixels to itself.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), HGDIOBJ(compatible));
    // GetObject fills only a BITMAP for it, with no bits pointer. A 2-byte buffer is too small and
    // gets 0.
    EXPECT_EQ(GetObject(compatible, sizeof ds, &ds), int(sizeof(BITMAP)));
    EXPECT_EQ(ds.dsBm.bmBits, nullptr);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    EXPECT_EQ(GetObject(compatible, 2, &ds), 0);
    // The context's pen gives 0 even with room for a DIBSECTION, and the object type 99 gives a
    // null handle.
    EXPECT_EQ(GetObject(GetCurrentObject(dc, OBJ_PEN), sizeof ds, &ds), 0);
    EXPECT_EQ(GetCurrentObject(dc, 99), HGDIOBJ());
    SelectObject(dc, old);
    DeleteObject(up);
    DeleteObject(compatible);
    // Refused: zero or absurd sizes, unknown depths.
    struct Bad {
        LONG w, h;
        WORD bpp;
    } bad[] = {{0, 4, 24}, {4, 0, 24}, {1 << 30, 1 << 30, 24}, {4, 4, 16}, {-4, 4, 24}};
    // Each bad header must fail and leave bits null: a zero width, a zero height, 2^30 by 2^30
    // pixels, 16 bits, or a negative width.
    for (const Bad& b : bad) {
        info.bmiHeader.biWidth = b.w;
        info.bmiHeader.biHeight = b.h;
        info.bmiHeader.biBitCount = b.bpp;
        EXPECT_FALSE(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        EXPECT_EQ(bits, nullptr);
    }
    DeleteDC(dc);
}

// The target change count goes up with everything that may change what a
// context tells of its bitmap and clip, and stays with drawing, reading and
// the selection of anything else.
TEST(GdiBitmapsTest, TargetChangeCountFollowsBitmapsAndClips) {
    // The cases run in order on the same objects, so each sees what the one before left; selecting
    // spare a second time changes nothing because spare is already in.
    struct Objects {
        Canvas cv{8, 8};
        HBITMAP spare;
        HRGN region;
        HPEN pen;
    } o;
    o.spare = CreateCompatibleBitmap(o.cv.dc, 2, 2);
    o.region = CreateRectRgn(1, 1, 5, 5);
    o.pen = CreatePen(PS_SOLID, 1, 0);
    const struct {
        const char* name;
        void (*act)(Objects& o);
        bool changes;
    } cases[] = {
        {"bitmap selected", [](Objects& o) { SelectObject(o.cv.dc, o.spare); }, true},
        {"the same bitmap again", [](Objects& o) { SelectObject(o.cv.dc, o.spare); }, false},
        {"bitmap put back", [](Objects& o) { SelectObject(o.cv.dc, o.cv.bitmap); }, true},
        {"clip region", [](Objects& o) { SelectClipRgn(o.cv.dc, o.region); }, true},
        {"region selected as an object", [](Objects& o) { SelectObject(o.cv.dc, o.region); }, true},
        {"clip narrowed", [](Objects& o) { IntersectClipRect(o.cv.dc, 2, 2, 4, 4); }, true},
        {"clip removed", [](Objects& o) { SelectClipRgn(o.cv.dc, nullptr); }, true},
        {"context deleted", [](Objects&) { DeleteDC(CreateCompatibleDC(nullptr)); }, true},
        {"drawing, reading and pens",
         [](Objects& o) {
             const HGDIOBJ old = SelectObject(o.cv.dc, o.pen);
             const POINT line[] = {{0, 0}, {5, 5}};
             Polyline(o.cv.dc, line, 2);
             SelectObject(o.cv.dc, old);
             PatBlt(o.cv.dc, 0, 0, 3, 3, BLACKNESS);
             RECT box{};
             GetClipBox(o.cv.dc, &box);
             DIBSECTION ds{};
             GetObject(o.cv.bitmap, sizeof ds, &ds);
             // Marking a changed rectangle on the bitmap does not count as a target change.
             AddBitmapChange(o.cv.bitmap, &box);
         },
         false},
        {"object deleted", [](Objects& o) { DeleteObject(o.pen); }, true},
    };
    for (const auto& c : cases) {
        // Only whether the count moved is checked, not by how much. The last case counts a
        // deletion of a pen that no context holds.
        const std::uint64_t before = GetTargetChangeCount();
        c.act(o);
        EXPECT_EQ(GetTargetChangeCount() != before, c.changes) << c.name;
    }
    DeleteObject(o.region);
    DeleteObject(o.spare);
}

// Every kind of write adds the pixels it changed to the bitmap's changed
// rectangle, clipped as the write is; reading leaves it as it is.
TEST(GdiBitmapsTest, ChangedRectangleHoldsWhatEveryWriteChanged) {
    // src is a 32-bit source and grey an 8-bit one. Each case writes onto its own fresh 20 by 20
    // canvas, and the palette copy at (18,18) is cut to that canvas's edge.
    Canvas src(4, 4, 32);
    Canvas grey(4, 4, 8);
    const struct {
        const char* name;
        void (*write)(HDC dc, HDC src, HDC grey);
        RECT changed;
    } cases[] = {
        {"FillRect",
         [](HDC dc, HDC, HDC) {
             const RECT r{2, 3, 7, 9};
             HBRUSH b = CreateSolidBrush(0);
             FillRect(dc, &r, b);
             DeleteObject(b);
         },
         {2, 3, 7, 9}},
        {"PatBlt within a clip",
         [](HDC dc, HDC, HDC) {
             // The clip cuts the 20 by 20 invert down to (5,6,10,8).
             IntersectClipRect(dc, 5, 6, 10, 8);
             PatBlt(dc, 0, 0, 20, 20, DSTINVERT);
         },
         {5, 6, 10, 8}},
        {"SetPixel", [](HDC dc, HDC, HDC) { SetPixel(dc, 4, 6, 0); }, {4, 6, 5, 7}},
        {"line",
         [](HDC dc, HDC, HDC) {
             // The end pixel at x 6 is not inked, so the rectangle stops at 6.
             drawLine(dc, {{1, 10}, {6, 10}});
         },
         {1, 10, 6, 11}},
        {"BitBlt",
         [](HDC dc, HDC src, HDC) { BitBlt(dc, 3, 4, 4, 2, src, 0, 0, SRCCOPY); },
         {3, 4, 7, 6}},
        {"BitBlt of a palette",
         [](HDC dc, HDC, HDC grey) { BitBlt(dc, 18, 18, 4, 4, grey, 0, 0, SRCCOPY); },
         {18, 18, 20, 20}},
        {"StretchBlt",
         [](HDC dc, HDC src, HDC) { StretchBlt(dc, 0, 12, 8, 2, src, 0, 0, 4, 4, SRCAND); },
         {0, 12, 8, 14}},
        {"AlphaBlend",
         [](HDC dc, HDC src, HDC) {
             AlphaBlend(dc, 9, 1, 2, 3, src, 0, 0, 2, 3,
                        BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
         },
         {9, 1, 11, 4}},
        {"AlphaBlend with a constant",
         [](HDC dc, HDC src, HDC) {
             // The 4 by 4 source shrinks into a 2 by 2 destination, and the rectangle follows the
             // destination.
             AlphaBlend(dc, 1, 1, 2, 2, src, 0, 0, 4, 4, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0});
         },
         {1, 1, 3, 3}},
        {"reading",
         [](HDC dc, HDC src, HDC) {
             GetPixel(dc, 1, 1);
             // cv is only read here, as a source, so its rectangle stays empty.
             BitBlt(src, 0, 0, 4, 4, dc, 0, 0, SRCCOPY);
         },
         {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Canvas cv(20, 20, 32);
        RECT r{};
        // The first DCB_RESET read gives the whole bitmap and empties the rectangle, so the read
        // after the write shows that write alone.
        ASSERT_TRUE(GetBitmapChange(cv.bitmap, &r, DCB_RESET));
        EXPECT_EQ(r, (RECT{0, 0, 20, 20})) << c.name;  // the clear
        c.write(cv.dc, src.dc, grey.dc);
        ASSERT_TRUE(GetBitmapChange(cv.bitmap, &r, 0));
        EXPECT_EQ(r, c.changed) << c.name;
    }

    // Writes through the bits are added by hand, clipped to the bitmap;
    // a reset empties the rectangle.
    Canvas cv(20, 20, 32);
    RECT r{};
    GetBitmapChange(cv.bitmap, &r, DCB_RESET);
    // a is cut at x 0 to (0,2,3,4). empty has no area and adds nothing. b is cut to (15,10,20,20).
    const RECT a{-5, 2, 3, 4}, b{15, 10, 30, 25}, empty{6, 6, 6, 9};
    EXPECT_TRUE(AddBitmapChange(cv.bitmap, &a));
    EXPECT_TRUE(AddBitmapChange(cv.bitmap, &empty));
    EXPECT_TRUE(GetBitmapChange(cv.bitmap, &r, DCB_RESET));
    EXPECT_EQ(r, (RECT{0, 2, 3, 4}));
    EXPECT_TRUE(AddBitmapChange(cv.bitmap, &b));
    EXPECT_TRUE(GetBitmapChange(cv.bitmap, &r, DCB_RESET));
    EXPECT_EQ(r, (RECT{15, 10, 20, 20}));
    // After a reset, a plain read finds the empty rectangle as all zeros.
    EXPECT_TRUE(GetBitmapChange(cv.bitmap, &r, 0));
    EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
    // A null bitmap or a null out pointer is refused.
    EXPECT_FALSE(GetBitmapChange(HBITMAP(), &r, 0));
    EXPECT_FALSE(GetBitmapChange(cv.bitmap, nullptr, 0));
    EXPECT_FALSE(AddBitmapChange(HBITMAP(), &a));
}

}  // namespace
}  // namespace win
