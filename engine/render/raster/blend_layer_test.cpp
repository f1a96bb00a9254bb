#include "engine/render/raster/blend_layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vistrel {
namespace {

// A memory context over a DIB section of 24 or 32 bits.
struct Dib {
    win::HDC dc;
    win::HBITMAP bitmap;
    win::HGDIOBJ old;
    std::uint8_t* bits = nullptr;

    Dib(int w, int h, int bpp) {
        win::BITMAPINFO info{};
        info.bmiHeader = {
            sizeof(win::BITMAPINFOHEADER), w, -h, 1, win::WORD(bpp), win::BI_RGB, 0, 0, 0, 0, 0};
        dc = win::CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint8_t*>(p);
        old = win::SelectObject(dc, bitmap);
    }
    ~Dib() {
        win::SelectObject(dc, old);
        win::DeleteObject(bitmap);
        win::DeleteDC(dc);
    }
    void fill(int x0, int y0, int x1, int y1, win::COLORREF c) const {
        win::HBRUSH brush = win::CreateSolidBrush(c);
        const win::RECT r{x0, y0, x1, y1};
        win::FillRect(dc, &r, brush);
        win::DeleteObject(brush);
    }
};

struct Rgb {
    int r, g, b;
};

Rgb blend(BlendMode mode, Rgb backdrop, Rgb source) {
    const std::uint8_t b[3] = {std::uint8_t(backdrop.r), std::uint8_t(backdrop.g),
                               std::uint8_t(backdrop.b)};
    const std::uint8_t s[3] = {std::uint8_t(source.r), std::uint8_t(source.g),
                               std::uint8_t(source.b)};
    std::uint8_t out[3];
    blendColors(mode, b, s, out);
    return {out[0], out[1], out[2]};
}

// The page's pixel at (x, 0) is want, within 2 in each channel.
void expectPixelNear(const Dib& page, int x, win::COLORREF want) {
    const win::COLORREF got = win::GetPixel(page.dc, x, 0);
    EXPECT_NEAR(win::GetRValue(got), win::GetRValue(want), 2) << x;
    EXPECT_NEAR(win::GetGValue(got), win::GetGValue(want), 2) << x;
    EXPECT_NEAR(win::GetBValue(got), win::GetBValue(want), 2) << x;
}

// Each mode on a backdrop and source chosen so that its formula's branches
// show (hand-computed results, 0 to 255).
TEST(BlendLayersTest, BlendModes) {
    const Rgb backdrop{204, 102, 51}, source{51, 153, 230};
    const struct {
        BlendMode mode;
        Rgb want;
    } cases[] = {
        {BlendMode::Normal, {51, 153, 230}},
        {BlendMode::Multiply, {41, 61, 46}},
        {BlendMode::Screen, {214, 194, 235}},
        // Backdrop above and below one half: screen and multiply of twice it.
        {BlendMode::Overlay, {173, 122, 92}},
        {BlendMode::Darken, {51, 102, 51}},
        {BlendMode::Lighten, {204, 153, 230}},
        {BlendMode::ColorDodge, {255, 255, 255}},
        {BlendMode::ColorBurn, {0, 0, 29}},
        {BlendMode::HardLight, {82, 133, 215}},
        {BlendMode::SoftLight, {180, 114, 102}},
        {BlendMode::Difference, {153, 51, 179}},
        {BlendMode::Exclusion, {173, 133, 189}},
        {BlendMode::Luminosity, {208, 106, 55}},
        {BlendMode::Color, {47, 149, 226}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const Rgb got = blend(c.mode, backdrop, source);
        EXPECT_NEAR(got.r, c.want.r, 1);
        EXPECT_NEAR(got.g, c.want.g, 1);
        EXPECT_NEAR(got.b, c.want.b, 1);
    }
    // Dodge and burn at the ends of the range.
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(blend(BlendMode::ColorDodge, black, white).r, 0);
    EXPECT_EQ(blend(BlendMode::ColorBurn, white, black).r, 255);
    // Hue and saturation of a grey source leave a grey of the backdrop's
    // luminosity.
    const Rgb hue = blend(BlendMode::Hue, backdrop, Rgb{128, 128, 128});
    EXPECT_EQ(hue.r, hue.g);
    EXPECT_EQ(hue.g, hue.b);
    EXPECT_NEAR(hue.r, 127, 1);
    EXPECT_EQ(blendModeNamed(u"Compatible"), BlendMode::Normal);
    EXPECT_EQ(blendModeNamed(u"NoSuchMode"), BlendMode::Normal);
    EXPECT_EQ(blendModeNamed(u"SoftLight"), BlendMode::SoftLight);
}

// Drawing inside a layer blends over the backdrop at the alpha; pixels
// nothing was drawn on keep their bytes exactly (a blend of a colour with
// itself rounds away from some), the fourth byte of a 32-bit page too.
TEST(BlendLayersTest, EndBlendsOnlyWhatWasDrawn) {
    for (const int bpp : {24, 32}) {
        SCOPED_TRACE(bpp);
        Dib page(8, 4, bpp);
        page.fill(0, 0, 8, 4, win::RGB(37, 101, 203));
        if (bpp == 32)
            page.bits[3] = 77;
        BlendLayers layers;
        ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 8, 4)));
        page.fill(2, 1, 6, 3, win::RGB(255, 0, 0));
        layers.end(page.dc, 0.5, BlendMode::Normal);
        EXPECT_EQ(layers.depth(), 0u);
        EXPECT_EQ(win::GetPixel(page.dc, 0, 0), win::RGB(37, 101, 203));
        EXPECT_EQ(win::GetPixel(page.dc, 7, 3), win::RGB(37, 101, 203));
        // Beside the drawing in its rows (blended byte by byte there).
        EXPECT_EQ(win::GetPixel(page.dc, 1, 1), win::RGB(37, 101, 203));
        EXPECT_EQ(win::GetPixel(page.dc, 7, 2), win::RGB(37, 101, 203));
        EXPECT_EQ(win::GetPixel(page.dc, 3, 2), win::RGB(146, 50, 101));
        EXPECT_EQ(win::GetPixel(page.dc, 5, 1), win::RGB(146, 50, 101));
        if (bpp == 32) {
            EXPECT_EQ(page.bits[3], 77);
        }
    }
}

// Groups. Knockout: the second element at 0.5 blends with the group's
// backdrop, not with the first. Isolated: drawn over black and over white,
// an element at 0.5 gives the group that colour at half coverage, which
// then blends with the page in the group's mode; the page shows where the
// group draws nothing.
TEST(BlendLayersTest, KnockoutAndIsolatedGroups) {
    const struct {
        bool isolated, knockout;
        BlendMode groupMode;
        win::COLORREF page, first, second;
        win::COLORREF wantFirst, wantOverlap;
    } cases[] = {
        {false, true, BlendMode::Normal, win::RGB(255, 255, 0), win::RGB(255, 0, 0),
         win::RGB(0, 0, 255), win::RGB(255, 128, 0), win::RGB(128, 128, 128)},
        {true, false, BlendMode::Multiply, win::RGB(204, 102, 51), win::RGB(51, 153, 230),
         win::RGB(51, 153, 230), win::RGB(123, 82, 49), win::RGB(82, 71, 47)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isolated);
        for (const int bpp : {24, 32}) {
            Dib page(6, 1, bpp);
            page.fill(0, 0, 6, 1, c.page);
            BlendLayers layers;
            ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 6, 1)));
            EXPECT_EQ(layers.setGroup(page.dc, c.isolated, c.knockout), c.isolated);
            for (int pass = 0; pass < (c.isolated ? 2 : 1); ++pass) {
                if (pass == 1) {
                    ASSERT_TRUE(layers.isolatedWhitePass(page.dc));
                }
                ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 6, 1)));
                page.fill(0, 0, 4, 1, c.first);
                layers.end(page.dc, 0.5, BlendMode::Normal);
                ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 6, 1)));
                page.fill(2, 0, 4, 1, c.second);
                layers.end(page.dc, 0.5, BlendMode::Normal);
            }
            layers.end(page.dc, 1.0, c.groupMode);
            expectPixelNear(page, 0, c.wantFirst);
            expectPixelNear(page, 3, c.wantOverlap);
            EXPECT_EQ(win::GetPixel(page.dc, 5, 0), c.page);
        }
    }
}

// What a group's elements blend with. Within a knockout group a group
// nested in it is one element over the knockout group's backdrop: it knocks
// out the element before it where it draws, its own elements blend with each
// other. Within an isolated group an element in a mode blends with the
// group's colour by the group's coverage under it: over a faint element
// (0.1) the element's own colour counts nine tenths (drawn as a caller
// does: over black, over white, and over black again when it asks).
TEST(BlendLayersTest, ElementsWithinGroups) {
    struct Element {
        int x0, x1;
        win::COLORREF color;
        double alpha;
        BlendMode mode;
    };
    struct Probe {
        int x;
        win::COLORREF want;
    };
    const win::COLORREF yellow = win::RGB(255, 255, 0), orange = win::RGB(204, 102, 51),
                        sky = win::RGB(51, 153, 230);
    const struct {
        const char* what;
        bool isolated, knockout;
        std::size_t nestFrom;  // the elements from this one on are a group of their own
        win::COLORREF page;
        std::vector<Element> elements;
        std::vector<Probe> probes;
    } cases[] = {
        {"knockout, a group nested",
         false,
         true,
         1,
         yellow,
         {{0, 4, win::RGB(255, 0, 0), 0.5, BlendMode::Normal},
          {2, 6, win::RGB(0, 0, 255), 0.5, BlendMode::Normal},
          {5, 8, win::RGB(0, 255, 0), 0.5, BlendMode::Normal}},
         {{1, win::RGB(255, 128, 0)},
          {3, win::RGB(128, 128, 128)},
          {5, win::RGB(64, 191, 64)},
          {7, win::RGB(128, 255, 0)}}},
        {"isolated, Multiply over a faint element",
         true,
         false,
         9,
         orange,
         {{0, 4, sky, 0.1, BlendMode::Normal}, {2, 6, yellow, 1.0, BlendMode::Multiply}},
         {{1, win::RGB(189, 107, 69)},
          {3, win::RGB(235, 245, 0)},
          {5, yellow},
          {7, orange}}},
        {"isolated, Screen at 0.5 over a faint element",
         true,
         false,
         9,
         orange,
         {{0, 4, sky, 0.1, BlendMode::Normal},
          {2, 6, win::RGB(230, 51, 26), 0.5, BlendMode::Screen}},
         {{3, win::RGB(209, 85, 58)}, {5, win::RGB(217, 77, 38)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int bpp : {24, 32}) {
            Dib page(8, 1, bpp);
            page.fill(0, 0, 8, 1, c.page);
            BlendLayers layers;
            ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 8, 1)));
            EXPECT_EQ(layers.setGroup(page.dc, c.isolated, c.knockout), c.isolated);
            auto draw = [&]() {
                for (std::size_t i = 0; i < c.elements.size(); ++i) {
                    if (i == c.nestFrom) {
                        ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 8, 1)));
                        EXPECT_FALSE(layers.setGroup(page.dc, false, false));
                    }
                    const Element& e = c.elements[i];
                    ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 8, 1)));
                    page.fill(e.x0, 0, e.x1, 1, e.color);
                    layers.end(page.dc, e.alpha, e.mode);
                }
                if (c.nestFrom < c.elements.size())
                    layers.end(page.dc, 1.0, BlendMode::Normal);
            };
            draw();
            if (c.isolated) {
                ASSERT_TRUE(layers.isolatedWhitePass(page.dc));
                draw();
                ASSERT_TRUE(layers.wantsExactPass());
                ASSERT_TRUE(layers.exactPass(page.dc));
                draw();
            }
            layers.end(page.dc, 1.0, BlendMode::Normal);
            for (const Probe& p : c.probes)
                expectPixelNear(page, p.x, p.want);
        }
    }
}

// An isolated group in Multiply within an isolated one: drawn in the outer
// group's first pass, put back from it in the later ones, and blended with
// the outer group's faint element (0.3) by that coverage.
TEST(BlendLayersTest, IsolatedGroupWithinAnIsolatedOne) {
    Dib page(8, 1, 24);
    page.fill(0, 0, 8, 1, win::RGB(204, 102, 51));
    BlendLayers layers;
    auto element = [&](int x0, int x1, win::COLORREF color, double alpha, BlendMode mode) {
        ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 8, 1)));
        page.fill(x0, 0, x1, 1, color);
        layers.end(page.dc, alpha, mode);
    };
    // Each pass of a group as a caller draws it.
    auto group = [&](const auto& content) {
        content();
        ASSERT_TRUE(layers.isolatedWhitePass(page.dc));
        content();
        if (layers.wantsExactPass()) {
            ASSERT_TRUE(layers.exactPass(page.dc));
            content();
        }
    };
    int drawn = 0, replayed = 0;
    auto inner = [&]() {
        element(2, 5, win::RGB(51, 153, 230), 0.1, BlendMode::Normal);
        element(3, 8, win::RGB(255, 255, 0), 1.0, BlendMode::Multiply);
    };
    auto outer = [&]() {
        element(0, 6, win::RGB(230, 51, 26), 0.3, BlendMode::Normal);
        ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 8, 1)));
        ASSERT_TRUE(layers.setGroup(page.dc, true, false));
        if (layers.replayGroup(page.dc)) {
            ++replayed;
        } else {
            ++drawn;
            group(inner);
        }
        layers.end(page.dc, 1.0, BlendMode::Multiply);
    };
    ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 8, 1)));
    ASSERT_TRUE(layers.setGroup(page.dc, true, false));
    group(outer);
    layers.end(page.dc, 1.0, BlendMode::Normal);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(replayed, 2);
    const struct {
        int x;
        win::COLORREF want;
    } probes[] = {
        {1, win::RGB(212, 86, 43)},   // the outer faint element alone
        {2, win::RGB(195, 90, 55)},   // and the inner one's
        {3, win::RGB(227, 187, 0)},   // and Multiply over both
        {5, win::RGB(247, 194, 0)},   // Multiply over the outer one's
        {7, win::RGB(255, 255, 0)},   // Multiply over nothing
    };
    for (const auto& p : probes)
        expectPixelNear(page, p.x, p.want);
}

// Masks: the luminosity of a drawing (through a transfer table) and the
// coverage of a drawing over black and over white; the backdrop comes back
// after each, and the layer's alpha scales the mask.
TEST(BlendLayersTest, MasksFromDrawings) {
    Dib page(4, 1, 24);
    page.fill(0, 0, 4, 1, win::RGB(255, 255, 255));
    BlendLayers layers;
    ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 4, 1)));
    ASSERT_TRUE(layers.fillBox(page.dc, 0));
    page.fill(0, 0, 1, 1, win::RGB(255, 255, 255));
    page.fill(1, 0, 2, 1, win::RGB(0, 0, 255));  // luminosity 0.11
    std::uint8_t halve[256];
    for (int v = 0; v < 256; ++v)
        halve[v] = std::uint8_t(v / 2);
    ASSERT_TRUE(layers.takeMask(page.dc, MaskSource::Luminosity, nullptr));
    EXPECT_EQ(win::GetPixel(page.dc, 0, 0), win::RGB(255, 255, 255));
    // Alpha: pixel 0 covered, pixel 2 covered at a half (grey over black,
    // a half as bright over white); pixel 3 untouched.
    ASSERT_TRUE(layers.fillBox(page.dc, 0));
    page.fill(0, 0, 1, 1, win::RGB(0, 0, 0));
    page.fill(2, 0, 3, 1, win::RGB(0, 0, 0));
    ASSERT_TRUE(layers.keepBlackPass(page.dc));
    ASSERT_TRUE(layers.fillBox(page.dc, 0xFFFFFF));
    page.fill(0, 0, 1, 1, win::RGB(0, 0, 0));
    page.fill(2, 0, 3, 1, win::RGB(128, 128, 128));
    ASSERT_TRUE(layers.takeMask(page.dc, MaskSource::Alpha, halve));
    page.fill(0, 0, 4, 1, win::RGB(0, 0, 0));
    layers.end(page.dc, 1.0, BlendMode::Normal);
    // Pixel 0: luminosity 255 times alpha 255 halved: 127 of black.
    EXPECT_EQ(win::GetPixel(page.dc, 0, 0), win::RGB(128, 128, 128));
    // Pixel 1: luminosity 28 times a transfer of no coverage: white.
    EXPECT_EQ(win::GetPixel(page.dc, 1, 0), win::RGB(255, 255, 255));
    // Pixel 2: luminosity 0 (black drawn for the first mask).
    EXPECT_EQ(win::GetPixel(page.dc, 2, 0), win::RGB(255, 255, 255));
}

// Layers that would take too much are refused before anything is kept, and
// an empty box is no layer.
TEST(BlendLayersTest, RefusesWhatItCannotHold) {
    Dib page(4, 4, 24);
    BlendLayers layers;
    EXPECT_FALSE(layers.begin(page.dc, IntRect(0, 0, 0, 4)));
    EXPECT_FALSE(layers.begin(page.dc, IntRect(0, 0, 30000, 30000)));
    for (std::size_t i = 0; i < BlendLayers::kMaxDepth; ++i)
        ASSERT_TRUE(layers.begin(page.dc, IntRect(0, 0, 4, 4)));
    EXPECT_FALSE(layers.begin(page.dc, IntRect(0, 0, 4, 4)));
    EXPECT_EQ(layers.depth(), BlendLayers::kMaxDepth);
    while (layers.depth() > 0)
        layers.end(page.dc, 1.0, BlendMode::Normal);
}

}  // namespace
}  // namespace vistrel
