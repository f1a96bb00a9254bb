#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_test_util.h"

namespace win {
namespace {

// The pixel a pattern of w x h holds at (i, j): every pixel and every byte
// its own, the fourth byte included.
std::uint32_t patternPixel(int i, int j) {
    return 0x80000000u | (std::uint32_t(j) << 12) | std::uint32_t(i) | 0x00500000u;
}

// A 32-bit DIB section of w x h holding patternPixel, rows from the top or
// from the bottom.
HBITMAP makePattern(int w, int h, bool bottomUp = false) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, bottomUp ? h : -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* p = static_cast<std::uint32_t*>(bits);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i)
            p[std::size_t(bottomUp ? h - 1 - j : j) * std::size_t(w) + std::size_t(i)] =
                patternPixel(i, j);
    }
    return bm;
}

int wrap(int v, int m) {
    return ((v % m) + m) % m;
}

// Every fill that takes a brush, into a 32-bit section: inside the filled
// rectangle and the clip each pixel is the pattern's pixel ((x - ox) mod w,
// (y - oy) mod h), all four bytes; outside it the page is as it was.
TEST(GdiBrushTest, PatternRepeatsFromTheBrushOrigin) {
    enum Fill { kFillRect, kPatBlt, kBitBlt };
    const struct Case {
        const char* what;
        int w, h;
        bool bottomUp;
        POINT origin;
        RECT rect;
        Fill fill;
        bool clip;  // to columns 5..20 and rows 3..30
    } cases[] = {
        {"1x1", 1, 1, false, {0, 0}, {2, 3, 30, 20}, kFillRect, false},
        {"8x8 at the origin", 8, 8, false, {0, 0}, {0, 0, 40, 33}, kPatBlt, false},
        {"8x8 moved", 8, 8, false, {3, 5}, {1, 2, 39, 31}, kPatBlt, false},
        {"8x8 moved back", 8, 8, false, {-2, -7}, {1, 2, 39, 31}, kFillRect, false},
        {"rectangle from negative coordinates",
         8,
         8,
         false,
         {3, 1},
         {-13, -9, 17, 11},
         kFillRect,
         false},
        {"odd and larger than the page",
         37,
         53,
         false,
         {-100, 211},
         {0, 0, 40, 33},
         kPatBlt,
         false},
        {"odd, rows from the bottom", 7, 5, true, {4, -3}, {0, 0, 40, 33}, kBitBlt, false},
        {"wider than the span", 29, 3, false, {11, 0}, {6, 4, 15, 9}, kFillRect, false},
        {"clipped", 8, 8, false, {3, 5}, {0, 0, 40, 33}, kPatBlt, true},
        {"clipped, block transfer", 5, 9, false, {1, 2}, {-4, 1, 23, 45}, kBitBlt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas page(40, 33, 32);
        const std::uint32_t before = 0x12345678;
        auto* pixels = reinterpret_cast<std::uint32_t*>(page.bits);
        for (int i = 0; i < page.width * page.height; ++i)
            pixels[i] = before;
        HBITMAP bitmap = makePattern(c.w, c.h, c.bottomUp);
        HBRUSH brush = CreatePatternBrush(bitmap);
        ASSERT_TRUE(brush);
        ASSERT_TRUE(SetBrushOrgEx(page.dc, c.origin.x, c.origin.y, nullptr));
        if (c.clip)
            IntersectClipRect(page.dc, 5, 3, 20, 30);
        const RECT& r = c.rect;
        HGDIOBJ old = SelectObject(page.dc, brush);
        switch (c.fill) {
            case kFillRect:
                EXPECT_TRUE(FillRect(page.dc, &r, brush));
                break;
            case kPatBlt:
                EXPECT_TRUE(
                    PatBlt(page.dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY));
                break;
            case kBitBlt:
                EXPECT_TRUE(BitBlt(page.dc, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                   nullptr, 0, 0, PATCOPY));
                break;
        }
        SelectObject(page.dc, old);
        int wrong = 0;
        for (int y = 0; y < page.height; ++y) {
            for (int x = 0; x < page.width; ++x) {
                const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom &&
                                    (!c.clip || (x >= 5 && x < 20 && y >= 3 && y < 30));
                const std::uint32_t want =
                    inside ? patternPixel(wrap(x - c.origin.x, c.w), wrap(y - c.origin.y, c.h))
                           : before;
                const std::uint32_t got = pixels[y * page.width + x];
                if (got != want && wrong++ < 3)
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << got << " wanted "
                                  << want;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(DeleteObject(brush));
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

// The brush keeps the pixels it was made from: drawing into the bitmap or
// deleting it afterwards leaves the brush as it was.
TEST(GdiBrushTest, BrushKeepsItsOwnCopyOfTheBitmap) {
    const std::size_t bitmaps = LiveObjectCount(HandleKind::Bitmap);
    Canvas source(2, 2);
    PatBlt(source.dc, 0, 0, 1, 2, BLACKNESS);
    HBRUSH brush = CreatePatternBrush(source.bitmap);
    ASSERT_TRUE(brush);
    PatBlt(source.dc, 0, 0, 2, 2, WHITENESS);
    Canvas page(6, 3);
    RECT all{0, 0, 6, 3};
    EXPECT_TRUE(FillRect(page.dc, &all, brush));
    EXPECT_EQ(page.picture(), "#.#.#.|#.#.#.|#.#.#.");
    {
        HBITMAP gone = makePattern(3, 3);
        HBRUSH kept = CreatePatternBrush(gone);
        EXPECT_TRUE(DeleteObject(gone));
        Canvas wide(4, 1, 32);
        EXPECT_TRUE(FillRect(wide.dc, &all, kept));
        EXPECT_EQ(std::memcmp(wide.bits + 12, wide.bits, 4), 0);
        std::uint32_t first;
        std::memcpy(&first, wide.bits, 4);
        EXPECT_EQ(first, patternPixel(0, 0));
        EXPECT_TRUE(DeleteObject(kept));
    }
    // Only a live bitmap makes a brush.
    EXPECT_FALSE(CreatePatternBrush(nullptr));
    EXPECT_FALSE(CreatePatternBrush(HBITMAP::fromValue(HGDIOBJ(brush).value)));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(LiveObjectCount(HandleKind::Bitmap), bitmaps + 2);  // the canvases'
}

// Into other kinds of bitmap the pattern's colours are converted as a
// block transfer converts them: a 32-bit pattern loses its fourth byte in
// 24 bits, a 24-bit one gives 0 there in 32 bits, 8 bits take the nearest
// palette entry.
TEST(GdiBrushTest, PatternIntoOtherKindsOfBitmap) {
    const struct Case {
        int from, to;
    } cases[] = {{32, 24}, {24, 32}, {24, 8}, {8, 24}, {8, 8}, {24, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " into " + std::to_string(c.to));
        Canvas source(3, 2, c.from);
        const COLORREF colours[] = {RGB(0, 0, 0),       RGB(10, 10, 10),    RGB(90, 90, 90),
                                    RGB(200, 200, 200), RGB(255, 255, 255), RGB(33, 33, 33)};
        for (int i = 0; i < 6; ++i)
            SetPixel(source.dc, i % 3, i / 3, colours[i]);
        if (c.from == 32)
            source.bits[3] = 0x77;  // the first pixel's fourth byte
        HBRUSH brush = CreatePatternBrush(source.bitmap);
        Canvas page(7, 5, c.to);
        SetBrushOrgEx(page.dc, 1, 1, nullptr);
        RECT all{0, 0, 7, 5};
        EXPECT_TRUE(FillRect(page.dc, &all, brush));
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                EXPECT_EQ(GetPixel(page.dc, x, y),
                          GetPixel(source.dc, wrap(x - 1, 3), wrap(y - 1, 2)))
                    << x << ", " << y;
            }
        }
        if (c.to == 32) {
            EXPECT_EQ(page.bits[4 * 8 + 3], 0);  // (1, 1)
        }
        DeleteObject(brush);
    }
}

TEST(GdiBrushTest, BrushOriginBelongsToEachContext) {
    Canvas a(2, 2), b(2, 2);
    POINT p{9, 9};
    EXPECT_TRUE(GetBrushOrgEx(a.dc, &p));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_TRUE(SetBrushOrgEx(a.dc, -4, 7, nullptr));
    EXPECT_TRUE(SetBrushOrgEx(a.dc, 5, 6, &p));
    EXPECT_EQ(p.x, -4);
    EXPECT_EQ(p.y, 7);
    EXPECT_TRUE(GetBrushOrgEx(b.dc, &p));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_FALSE(SetBrushOrgEx(nullptr, 1, 1, &p));
    EXPECT_FALSE(GetBrushOrgEx(nullptr, &p));
    EXPECT_FALSE(GetBrushOrgEx(a.dc, nullptr));
}

}  // namespace
}  // namespace win
