/*
 * Checks geometric pens against pictures of the canvas, in which Canvas::picture gives rows joined
 * by '|' with '#' for an inked pixel. geometricPen builds each pen and stroke draws the points as
 * one path figure with it, so every case goes through BeginPath and StrokePath with the pen's own
 * caps, joins, miter limit and dashes. Further tests cover a dashed line billions of pixels long,
 * fractional dash lengths made with ExtCreateDashedPen, the stroke meter that can stop a pen part
 * way, and the pens and miter limits that are refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/dash_pattern.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_test_util.h"

namespace win {
namespace {

// Every pen gets a solid black brush. A non-empty dash list turns on PS_USERSTYLE and goes in as
// the style array with its count; an empty one passes a null array and a count of 0, which
// ExtCreatePen takes only without PS_USERSTYLE (see WhatExtCreatePenRefuses).
HPEN geometricPen(DWORD style, DWORD width, const std::vector<DWORD>& dashes) {
    const LOGBRUSH brush{BS_SOLID, 0, 0};
    if (!dashes.empty())
        style |= PS_USERSTYLE;
    return ExtCreatePen(PS_GEOMETRIC | style, width, &brush, DWORD(dashes.size()),
                        dashes.empty() ? nullptr : dashes.data());
}

// Strokes the points as one figure of a path (closed when asked) with the
// pen and answers the picture.
std::string stroke(Canvas& cv, HPEN pen, const std::vector<POINT>& pts, bool closed) {
    // pts needs at least one point: the first goes to MoveToEx and the rest to PolylineTo, so two
    // equal points make a figure of one point. The old object is selected back before the picture
    // is read, which lets the caller delete the pen.
    HGDIOBJ old = SelectObject(cv.dc, pen);
    EXPECT_TRUE(BeginPath(cv.dc));
    EXPECT_TRUE(MoveToEx(cv.dc, pts[0].x, pts[0].y, nullptr));
    EXPECT_TRUE(PolylineTo(cv.dc, pts.data() + 1, DWORD(pts.size() - 1)));
    if (closed) {
        // Without CloseFigure the figure stays open and gets caps at both ends, even when its last
        // point lies on its first, as in boxBack.
        EXPECT_TRUE(CloseFigure(cv.dc));
    }
    EXPECT_TRUE(EndPath(cv.dc));
    // StrokePath draws the outline of the whole path, and it is refused while a world transform is
    // set (GdiTransformTest).
    EXPECT_TRUE(StrokePath(cv.dc));
    SelectObject(cv.dc, old);
    return cv.picture();
}

// The outline of a geometric pen on a 10 x 8 canvas: its points are pixel
// corners, and a pixel is inked when its centre lies inside (on a left or
// top edge counts, on a right or bottom one not).
TEST(GdiGeometricPenTest, CapsJoinsAndDashes) {
    // Points lie on pixel corners. bar runs from x 3 to x 7 along y 4, so at width 4 it covers y 2
    // to 6 and inks rows 2 to 5: columns 3 to 6 with flat caps, and 2 more each way with square
    // caps, columns 1 to 8. dots puts zero-length dashes at x 1, 5 and 9, one for each period of
    // 4.
    const std::vector<POINT> bar = {{3, 4}, {7, 4}}, corner = {{1, 6}, {6, 6}, {6, 1}},
                             box = {{2, 2}, {7, 2}, {7, 6}, {2, 6}},
                             boxBack = {{2, 2}, {7, 2}, {7, 6}, {2, 6}, {2, 2}},
                             row = {{0, 3}, {10, 3}}, bend = {{1, 2}, {5, 2}, {5, 7}},
                             dots = {{1, 3}, {10, 3}}, point = {{5, 4}, {5, 4}};
    constexpr DWORD flat = PS_ENDCAP_FLAT, square = PS_ENDCAP_SQUARE, round = PS_ENDCAP_ROUND;
    const struct {
        const char* what;
        DWORD style;
        DWORD width;
        std::vector<DWORD> dashes;
        const std::vector<POINT>& pts;
        bool closed;
        // At the 90 degree corner a miter reaches 1/sin(45°), about 1.414 times the width. The
        // limit 10 therefore keeps the miter, while 1.3 bevels it and gives the same picture as
        // the bevel case.
        float miterLimit;
        const char* picture;
    } cases[] = {
        {"flat caps end at the points",
         flat,
         4,
         {},
         bar,
         false,
         10,
         "..........|..........|...####...|...####...|...####...|...####...|..........|.........."},
        {"square caps reach half the width further",
         square,
         4,
         {},
         bar,
         false,
         10,
         "..........|..........|.########.|.########.|.########.|.########.|..........|.........."},
        {"round caps",
         round,
         4,
         {},
         bar,
         false,
         10,
         "..........|..........|..######..|.########.|.########.|..######..|..........|.........."},
        {"a miter join fills the corner",
         flat | PS_JOIN_MITER,
         4,
         {},
         corner,
         false,
         10,
         "..........|....####..|....####..|....####..|.#######..|.#######..|.#######..|.#######.."},
        {"a miter beyond the limit is bevelled",
         flat | PS_JOIN_MITER,
         4,
         {},
         corner,
         false,
         1.3f,
         "..........|....####..|....####..|....####..|.#######..|.#######..|.######...|.#####...."},
        {"bevel join",
         flat | PS_JOIN_BEVEL,
         4,
         {},
         corner,
         false,
         10,
         "..........|....####..|....####..|....####..|.#######..|.#######..|.######...|.#####...."},
        {"round join",
         flat | PS_JOIN_ROUND,
         4,
         {},
         corner,
         false,
         10,
         "..........|....####..|....####..|....####..|.#######..|.#######..|.#######..|.######..."},
        {"a closed figure joins at its start",
         flat | PS_JOIN_MITER,
         2,
         {},
         box,
         true,
         10,
         "..........|.#######..|.#######..|.##...##..|.##...##..|.#######..|.#######..|.........."},
        {"an open one has its caps there",
         flat | PS_JOIN_MITER,
         2,
         {},
         boxBack,
         false,
         10,
         "..........|..######..|.#######..|.##...##..|.##...##..|.#######..|.#######..|.........."},
        {"dashes with flat caps leave their gaps",
         flat,
         2,
         {2, 1},
         row,
         false,
         10,
         "..........|..........|##.##.##.#|##.##.##.#|..........|..........|..........|.........."},
        {"a dash goes round a corner with its join",
         flat | PS_JOIN_MITER,
         2,
         {6, 2},
         bend,
         false,
         10,
         "..........|.#####....|.#####....|....##....|..........|..........|....##....|.........."},
        {"a dash of no length is a round cap's dot",
         round,
         2,
         {0, 4},
         dots,
         false,
         10,
         "..........|..........|##..##..##|##..##..##|..........|..........|..........|.........."},
        {"and nothing with flat caps",
         flat,
         2,
         {0, 4},
         dots,
         false,
         10,
         "..........|..........|..........|..........|..........|..........|..........|.........."},
        {"a figure of one point is a round cap's dot",
         round,
         4,
         {},
         point,
         false,
         10,
         "..........|..........|....##....|...####...|...####...|....##....|..........|.........."},
        {"and nothing with square caps",
         square,
         4,
         {},
         point,
         false,
         10,
         "..........|..........|..........|..........|..........|..........|..........|.........."},
    };
    // Each case starts on a fresh white canvas and sets its miter limit before stroking. The pen
    // can be deleted only because stroke has already put the old object back.
    for (const auto& c : cases) {
        Canvas cv(10, 8);
        HPEN pen = geometricPen(c.style, c.width, c.dashes);
        ASSERT_TRUE(pen) << c.what;
        ASSERT_TRUE(SetMiterLimit(cv.dc, c.miterLimit, nullptr));
        EXPECT_EQ(stroke(cv, pen, c.pts, c.closed), c.picture) << c.what;
        EXPECT_TRUE(DeleteObject(pen));
    }
}

// Only the part of a dashed line near the canvas is walked: a line across
// four billion pixels draws at once, its dashes where the whole walk puts
// them (two billion is 2 past a multiple of the period 3).
TEST(GdiGeometricPenTest, FarDashesArePassedOverWhole) {
    Canvas cv(10, 5);
    HPEN pen = geometricPen(PS_ENDCAP_FLAT, 2, {2, 1});
    HGDIOBJ old = SelectObject(cv.dc, pen);
    // With the walk at phase 2 of the period 3 when it reaches x 0, the one-pixel gap falls on x
    // 0, 3, 6 and 9, and the dashes of 2 fall on x 1–2, 4–5 and 7–8.
    const POINT pts[2] = {{-2000000000, 3}, {2000000000, 3}};
    // Polyline strokes at once with the selected pen, with no path needed.
    EXPECT_TRUE(Polyline(cv.dc, pts, 2));
    SelectObject(cv.dc, old);
    DeleteObject(pen);
    EXPECT_EQ(cv.picture(), "..........|..........|.##.##.##.|.##.##.##.|..........");
}

// Fractional dash lengths keep their places: [1.5 1.5] puts a dash every 3
// pixels (lengths rounded to 2 + 2 would put one every 4); a dash shorter
// than a pixel paints one, and a dash that starts within that pixel
// continues it.
TEST(GdiGeometricPenTest, FractionalDashes) {
    const struct {
        std::vector<double> dashes;
        const char* row;
    } cases[] = {
        {{1.5, 1.5}, "#..#..#..#.."},
        {{0.25, 2.75}, "#..#..#..#.."},
        {{0.01, 0.01}, "############"},
        {{0.5, 0.5, 0.5, 3.5}, "##...##...##"},
    };
    // The line along y 1 with width 2 covers rows 0 and 1, so the first 12 characters, row 0, show
    // the dashes. For 0.5 0.5 0.5 3.5 the period is 5 and dashes start at 0 and 1 in each period,
    // which inks x 0, 1, 5, 6, 10 and 11. For 0.01 0.01 a dash starts inside every pixel, so all
    // 12 are inked.
    for (const auto& c : cases) {
        Canvas cv(12, 2);
        const LOGBRUSH brush{BS_SOLID, 0, 0};
        HPEN pen = ExtCreateDashedPen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 2, &brush,
                                      DashPattern::make(c.dashes, 0));
        ASSERT_TRUE(pen);
        const std::string picture = stroke(cv, pen, {{0, 1}, {12, 1}}, false);
        EXPECT_EQ(picture.substr(0, 12), c.row) << c.dashes[0];
        DeleteObject(pen);
    }
    const LOGBRUSH brush{BS_SOLID, 0, 0};
    const DashPattern dashes = DashPattern::make({2, 1}, 0);
    // A dash pattern is refused with PS_SOLID in place of PS_USERSTYLE, and on a cosmetic pen.
    EXPECT_FALSE(ExtCreateDashedPen(PS_GEOMETRIC | PS_SOLID, 2, &brush, dashes));
    EXPECT_FALSE(ExtCreateDashedPen(PS_COSMETIC | PS_USERSTYLE, 1, &brush, dashes));
}

// A context's stroke meter is asked before every span a geometric pen
// paints; once it says no, the figure paints nothing more.
TEST(GdiGeometricPenTest, StrokeMeterStopsThePen) {
    // The owner pointer given to SetStrokeMeter comes back to the callback. The callback allows
    // spans until `allowed` of them have been counted and refuses every call after that; `pixels`
    // sums what the allowed spans cover.
    struct Count {
        DWORD spans = 0;
        DWORD pixels = 0;
        DWORD allowed = 0;
    };
    for (DWORD allowed : {1000u, 3u}) {
        Canvas cv(10, 8);
        Count count;
        count.allowed = allowed;
        ASSERT_TRUE(SetStrokeMeter(
            cv.dc,
            [](void* owner, DWORD pixels) -> BOOL {
                Count& c = *static_cast<Count*>(owner);
                if (c.spans == c.allowed)
                    return FALSE;
                ++c.spans;
                c.pixels += pixels;
                return TRUE;
            },
            &count));
        HPEN pen = geometricPen(PS_ENDCAP_FLAT | PS_JOIN_ROUND, 4, {});
        const std::string picture = stroke(cv, pen, {{1, 1}, {8, 1}, {8, 7}, {1, 7}}, false);
        DeleteObject(pen);
        int inked = 0;
        for (char ch : picture)
            inked += ch == '#';
        // The meter never counts more spans than it allows.
        EXPECT_EQ(count.spans, std::min<DWORD>(allowed, count.spans));
        // With 3 allowed, the picture holds exactly the pixels of those three spans, so the
        // refused span and everything after it painted nothing.
        if (allowed == 3) {
            EXPECT_EQ(count.spans, 3u);
            EXPECT_EQ(DWORD(inked), count.pixels);
        } else {
            // With 1000 allowed, the outline takes more than 8 spans. The pixel count is only
            // required to reach the picture's ink, so a pixel that lies in more than one span may
            // be counted more than once.
            EXPECT_GT(count.spans, 8u);
            EXPECT_GE(count.pixels, DWORD(inked));
        }
    }
    // A null context gets no meter.
    EXPECT_FALSE(SetStrokeMeter(HDC(), nullptr, nullptr));
}

// Cosmetic pens take width 1 only. A user style needs a count above 0 and a dash that is not 0,
// and it goes only with PS_USERSTYLE. Also refused: end-cap and join fields holding no PS_ENDCAP_*
// or PS_JOIN_* value, a geometric width of 0, and the brush style 2.
TEST(GdiGeometricPenTest, WhatExtCreatePenRefuses) {
    const DWORD none[1] = {0}, zeros[2] = {0, 0}, dashes[2] = {3, 1};
    const struct {
        DWORD style;
        DWORD width;
        UINT brush;
        DWORD count;
        const DWORD* styles;
        bool made;
    } cases[] = {
        {PS_COSMETIC | PS_SOLID, 1, BS_SOLID, 0, nullptr, true},
        {PS_COSMETIC | PS_SOLID, 2, BS_SOLID, 0, nullptr, false},
        {PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 5, BS_SOLID, 0, nullptr, true},
        {PS_GEOMETRIC | PS_USERSTYLE, 5, BS_SOLID, 2, dashes, true},
        {PS_GEOMETRIC | PS_USERSTYLE, 5, BS_SOLID, 2, zeros, false},
        {PS_GEOMETRIC | PS_USERSTYLE, 5, BS_SOLID, 0, none, false},
        {PS_GEOMETRIC | PS_SOLID, 5, BS_SOLID, 2, dashes, false},
        {PS_GEOMETRIC | PS_SOLID | 0x300, 5, BS_SOLID, 0, nullptr, false},
        {PS_GEOMETRIC | PS_SOLID | 0x3000, 5, BS_SOLID, 0, nullptr, false},
        {PS_GEOMETRIC | PS_SOLID, 0, BS_SOLID, 0, nullptr, false},
        {PS_GEOMETRIC | PS_SOLID, 5, 2, 0, nullptr, false},
    };
    for (const auto& c : cases) {
        const LOGBRUSH brush{c.brush, 0, 0};
        HPEN pen = ExtCreatePen(c.style, c.width, &brush, c.count, c.styles);
        EXPECT_EQ(bool(pen), c.made) << std::hex << c.style << " width " << c.width;
        if (pen)
            DeleteObject(pen);
    }
    Canvas cv(1, 1);
    float limit = 0;
    // A limit of 0.5 is refused. The call that succeeds reports the previous limit, 10 on a new
    // context, and GetMiterLimit then reads back the limit just set.
    EXPECT_FALSE(SetMiterLimit(cv.dc, 0.5f, &limit));
    EXPECT_TRUE(SetMiterLimit(cv.dc, 2.0f, &limit));
    EXPECT_EQ(limit, 10.0f);
    EXPECT_TRUE(GetMiterLimit(cv.dc, &limit));
    EXPECT_EQ(limit, 2.0f);
}

}  // namespace
}  // namespace win
