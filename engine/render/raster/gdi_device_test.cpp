#include "engine/render/raster/gdi_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/settings_store.h"

#include "engine/render/raster/coverage_bitmap.h"
#include "engine/render/raster/gdi_shape.h"
#include "engine/render/raster/image_view.h"
#include "engine/render/raster/raster_settings.h"
#include "engine/render/raster/raster_test_util.h"
#include "engine/render/raster/shade_bitmap.h"
#include "engine/render/raster/work_meter.h"

namespace vistrel {
namespace {

using test::Canvas;

void setSetting(const WString& section, const WString& key, const SettingValue& v) {
    settingsStore().set(section, key, v);
}

// Parking a value leaves the setting missing.
void clearSetting(const WString& section, const WString& key) {
    settingsStore().save(section, key);
}

// Span clips are on unless a test says otherwise.
class GdiDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setSetting(settings::Quality, settings::GDCClipMode, SettingValue::ofInteger(1));
        setSetting(settings::Quality, settings::GDCOptimMode, SettingValue::ofText(WString(u"1")));
    }
    void TearDown() override {
        clearSetting(settings::Quality, settings::GDCClipMode);
        clearSetting(settings::Quality, settings::GDCOptimMode);
        clearSetting(settings::FontSystem, settings::AAMethod);
    }
};

std::unique_ptr<Shape> polygon(GdiDevice& dev, std::vector<IntPoint> pts, int rule = 1) {
    std::unique_ptr<Shape> s = dev.NewShape();
    s->MoveTo(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i)
        s->LineTo(pts[i]);
    s->ClosePath();
    s->setFillRule(rule);
    return s;
}

std::string blank(int w, int h) {
    std::string row(std::size_t(w), '.');
    std::string s;
    for (int y = 0; y < h; ++y)
        s += row + "\n";
    return s;
}

void setColors(GdiDevice& dev, std::uint32_t fill, std::uint32_t stroke) {
    DeviceColor f(fill), s(stroke);
    dev.SetFillColor(f);
    dev.SetStrokeColor(s);
}

TEST_F(GdiDeviceTest, RunsWithAndWithoutSpanClip) {
    struct Case {
        bool clip;
        const char* row;
    } cases[] = {
        {false, "........###....."},
        // Under a span clip a leftward run covers the pixels left of its
        // start.
        {true, ".......###......"},
    };
    for (const Case& c : cases) {
        Canvas cv(16, 8);
        GdiDevice dev(cv.dc, IntPoint(16, 8));
        setColors(dev, 0, 0);
        if (c.clip) {
            auto s = polygon(dev, {{-5, -5}, {30, -5}, {30, 30}, {-5, 30}});
            s->setPaintMode(Shape::Nothing);
            // A shape made of a rectangle path would become a plain box clip.
            ASSERT_TRUE(dev.ClipToShape(*s, 1));
            EXPECT_EQ(dev.GetClipState(), 1);
        }
        dev.MoveTo(IntPoint(10, 5));
        EXPECT_TRUE(dev.HorizontalRun(-3));
        EXPECT_EQ(dev.GetCurrentPoint(), IntPoint(7, 5));
        EXPECT_EQ(cv.picture().substr(5 * 17, 16), c.row) << c.clip;
    }
}

TEST_F(GdiDeviceTest, DashedRunsContinueAcrossRuns) {
    Canvas cv(12, 3);
    GdiDevice dev(cv.dc, IntPoint(12, 3));
    setColors(dev, 0xFFFFFF, 0);
    dev.SetDash({2, 1}, 0);
    dev.MoveTo(IntPoint(0, 0));
    dev.HorizontalRun(7);
    dev.HorizontalRun(3);
    // MoveTo starts the pattern again; vertical runs use it too.
    dev.MoveTo(IntPoint(0, 1));
    dev.HorizontalRun(4);
    EXPECT_EQ(cv.picture(), "##.##.##.#..\n##.#........\n............\n");
    // A line style without a pattern is solid.
    dev.SetLineStyle(LineStyle());
    dev.MoveTo(IntPoint(0, 2));
    dev.HorizontalRun(5);
    EXPECT_EQ(cv.picture().substr(26, 12), "#####.......");
}

// Runs reaching far beyond the page keep the dash pattern of the whole run
// on the pixels near the page, and the state after them, without walking
// every off-page pixel.
TEST_F(GdiDeviceTest, LongDashedRunsKeepTheirPattern) {
    struct Case {
        std::vector<double> dashes;
        IntPoint start;
        bool horizontal;
        int length;
        IntPoint then;  // offset to a second run of 15 pixels along x at row 1
        const char* rows;
    } cases[] = {
        // Crosses the page from far left; 200000000 is a multiple of 5.
        {{3, 2}, {-200000000, 0}, true, 250000000, {0, 0}, "###..###..###..|...............|"},
        // From far right, leftward: pixel x is on when (200000000 - x) mod 5 < 3.
        {{3, 2}, {200000000, 0}, true, -250000000, {0, 0}, "#..###..###..##|...............|"},
        // Odd count: repeated twice, its dashes and gaps swapped the second
        // time; 200000000 is a multiple of 8.
        {{2, 1, 1}, {-200000000, 0}, true, 250000000, {0, 0}, "##.#..#.##.#..#|...............|"},
        // Wholly off the page, then a run on the page continues the state:
        // 100000001 pixels leave one pixel of the first entry consumed.
        {{3, 2},
         {0, -100000000},
         true,
         100000001,
         {-100000001, 100000001},
         "...............|##..###..###..#|"},
        // Vertical, crossing the page from far above, column 2.
        {{1, 1}, {2, -100000000}, false, 200000000, {0, 0}, "..#............|...............|"},
    };
    for (const Case& c : cases) {
        Canvas cv(15, 2);
        GdiDevice dev(cv.dc, IntPoint(15, 2));
        setColors(dev, 0xFFFFFF, 0);
        dev.SetDash(c.dashes, 0);
        dev.MoveTo(c.start);
        EXPECT_TRUE(c.horizontal ? dev.HorizontalRun(c.length) : dev.VerticalRun(c.length));
        const IntPoint end = c.horizontal ? IntPoint(c.start.x + c.length, c.start.y)
                                          : IntPoint(c.start.x, c.start.y + c.length);
        EXPECT_EQ(dev.GetCurrentPoint(), end);
        if (c.then != IntPoint()) {
            dev.OffsetCurrentPoint(c.then);
            dev.HorizontalRun(15);
        }
        std::string pic = cv.picture();
        for (char& ch : pic) {
            if (ch == '\n')
                ch = '|';
        }
        EXPECT_EQ(pic, c.rows) << c.start.x << "," << c.start.y << " " << c.length;
    }
}

TEST_F(GdiDeviceTest, LinesAndCurves) {
    Canvas cv(12, 8);
    GdiDevice dev(cv.dc, IntPoint(12, 8));
    setColors(dev, 0xFFFFFF, 0);
    dev.MoveTo(IntPoint(3, 3));
    EXPECT_TRUE(dev.CurveBy(IntPoint(), IntPoint(), IntPoint()));
    EXPECT_EQ(cv.picture(), blank(12, 8));
    dev.Line(IntPoint(0, 0), IntPoint(8, 4));
    dev.Curve(IntPoint(0, 7), IntPoint(3, 4), IntPoint(8, 4), IntPoint(11, 7));
    EXPECT_EQ(dev.GetCurrentPoint(), IntPoint(11, 7));
    // The small curve takes three steps: (4, 6), (7, 6), (11, 7).
    EXPECT_EQ(cv.picture(),
              "#...........\n.##.........\n...##.......\n.....##.....\n.......#....\n"
              "............\n..#######...\n##.......##.\n");
}

TEST_F(GdiDeviceTest, EmptySpanClipDrawsNothing) {
    Canvas cv(10, 10);
    GdiDevice dev(cv.dc, IntPoint(10, 10));
    setColors(dev, 0, 0);
    auto far = polygon(dev, {{20, 20}, {40, 20}, {30, 40}});
    EXPECT_TRUE(dev.ClipToShape(*far, 1));
    EXPECT_EQ(dev.GetClipState(), 0);
    EXPECT_FALSE(dev.FillRect(IntRect(0, 0, 10, 10)));
    EXPECT_FALSE(dev.SetPixel(1, 1, 0));
    EXPECT_FALSE(dev.PointVisible(1, 1));
    EXPECT_EQ(dev.RectVisible(0, 0, 5, 5, false), -1);
    dev.MoveTo(IntPoint(0, 1));
    dev.HorizontalRun(10);
    EXPECT_EQ(cv.picture(), blank(10, 10));
}

TEST_F(GdiDeviceTest, ClipsNestAndRestore) {
    Canvas cv(10, 10);
    GdiDevice dev(cv.dc, IntPoint(10, 10));
    setColors(dev, 0, 0);
    auto tri = polygon(dev, {{0, 0}, {9, 0}, {0, 9}});
    auto band = polygon(dev, {{0, 3}, {10, 3}, {10, 5}, {0, 5}});
    EXPECT_TRUE(dev.SaveClip());
    EXPECT_TRUE(dev.ClipToShape(*tri, 1));
    EXPECT_TRUE(dev.SaveClip());
    EXPECT_TRUE(dev.ClipToShape(*band, 1));
    EXPECT_TRUE(dev.PointVisible(2, 4));
    EXPECT_FALSE(dev.PointVisible(8, 4));  // outside the older clip
    EXPECT_FALSE(dev.PointVisible(2, 1));  // outside the newer one
    // A pixel strictly inside the newest clip is written only when the older
    // clips cover it as well.
    EXPECT_TRUE(dev.SetPixel(2, 4, 0));
    EXPECT_FALSE(dev.SetPixel(8, 4, 0));
    EXPECT_EQ(win::GetPixel(cv.dc, 8, 4), 0xFFFFFFu);
    EXPECT_TRUE(dev.RestoreClip());
    EXPECT_EQ(dev.GetClipState(), 1);
    EXPECT_TRUE(dev.PointVisible(2, 1));
    EXPECT_TRUE(dev.RestoreClip());
    EXPECT_EQ(dev.GetClipState(), -1);
    EXPECT_EQ(dev.spanClip(), nullptr);
    EXPECT_FALSE(dev.RestoreClip());
    // A shape that was filled hands its cached spans to the clip.
    auto filled = polygon(dev, {{1, 1}, {8, 1}, {8, 8}, {1, 8}});
    filled->setPaintMode(Shape::Fill);
    filled->Paint(IntPoint(), dev);
    auto* gdi = static_cast<GdiShape*>(filled.get());
    EXPECT_TRUE(gdi->hasSpanList());
    EXPECT_TRUE(dev.ClipToShape(*filled, 0));
    EXPECT_FALSE(gdi->hasSpanList());
}

// A clip that covers what the newest one covers, no more and no less, is not
// laid over it: forms drawing forms with the same box keep one clip, and
// restoring goes back through the clips that were laid.
TEST_F(GdiDeviceTest, ClipEqualToTheNewestIsNotLaid) {
    Canvas cv(10, 10);
    GdiDevice dev(cv.dc, IntPoint(10, 10));
    const std::vector<IntPoint> box = {{1, 1}, {8, 1}, {8, 8}, {1, 8}};
    const std::vector<IntPoint> far = {{20, 20}, {40, 20}, {30, 40}};
    for (const auto& corners : {box, far}) {
        const int state = corners == box ? 1 : 0;
        EXPECT_TRUE(dev.SaveClip());
        EXPECT_TRUE(dev.ClipToShape(*polygon(dev, corners), 1));
        SpanList* first = dev.spanClip();
        for (int depth = 0; depth < 3; ++depth) {
            EXPECT_TRUE(dev.SaveClip());
            EXPECT_TRUE(dev.ClipToShape(*polygon(dev, corners), 1));
            EXPECT_EQ(dev.spanClip(), first);
            EXPECT_EQ(dev.GetClipState(), state);
        }
        // Another rule covers otherwise: laid over it.
        EXPECT_TRUE(dev.SaveClip());
        EXPECT_TRUE(dev.ClipToShape(*polygon(dev, corners), 0));
        EXPECT_EQ(dev.spanClip()->next(), first);
        for (int depth = 0; depth < 4; ++depth) {
            EXPECT_TRUE(dev.RestoreClip());
            EXPECT_EQ(dev.spanClip(), first);
            EXPECT_EQ(dev.GetClipState(), state);
        }
        EXPECT_TRUE(dev.RestoreClip());
        EXPECT_EQ(dev.spanClip(), nullptr);
        EXPECT_EQ(dev.GetClipState(), -1);
    }
}

TEST_F(GdiDeviceTest, ClipWithoutSpanClipsUsesTheBox) {
    clearSetting(settings::Quality, settings::GDCOptimMode);
    Canvas cv(10, 10);
    GdiDevice dev(cv.dc, IntPoint(10, 10));
    auto tri = polygon(dev, {{2, 2}, {6, 2}, {2, 7}});
    EXPECT_TRUE(dev.ClipToShape(*tri, 1));
    EXPECT_EQ(dev.GetClipState(), -1);
    win::HRGN r = win::CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(win::GetClipRgn(cv.dc, r), 1);
    win::RECT box;
    win::GetRgnBox(r, &box);
    EXPECT_EQ(box, (win::RECT{2, 2, 6, 7}));
    win::DeleteObject(r);
}

TEST_F(GdiDeviceTest, PixelsAndRectanglesUnderASpanClip) {
    Canvas cv(10, 10);
    GdiDevice dev(cv.dc, IntPoint(10, 10));
    setColors(dev, 0, 0);
    auto sq = polygon(dev, {{2, 2}, {6, 2}, {6, 6}, {2, 6}});
    dev.ClipToShape(*sq, 1);
    // SetPixel needs a pixel strictly inside; edge pixels are refused.
    EXPECT_TRUE(dev.SetPixel(4, 4, 0));
    EXPECT_FALSE(dev.SetPixel(2, 4, 0));
    EXPECT_TRUE(dev.PointVisible(2, 4));
    struct Case {
        int x0, y0, x1, y1;
        bool quick;
        int expected;
    } cases[] = {
        {3, 3, 5, 5, false, 1}, {0, 0, 1, 1, false, -1}, {20, 20, 30, 30, true, -1},
        {3, 3, 5, 5, true, 0},  {0, 3, 4, 4, false, 0},  {3, 0, 4, 3, false, 0},
        {5, 5, 3, 3, false, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dev.RectVisible(c.x0, c.y0, c.x1, c.y1, c.quick), c.expected)
            << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
    }
    DeviceColor red(0x0000FF);
    dev.SetFillColor(red);
    EXPECT_TRUE(dev.FillRect(IntRect(0, 0, 10, 100000000)));
    EXPECT_EQ(cv.picture(),
              "..........\n..........\n..rrrrr...\n..rrrrr...\n..rrrrr...\n..rrrrr...\n"
              "..rrrrr...\n..........\n..........\n..........\n");
    EXPECT_EQ(dev.Capabilities(0xFFFFFFFF), 0x60001117u);
}

// A 24-bit top-down image for blits.
class TestImage : public ImageView {
public:
    TestImage(int w, int h, std::uint32_t color) : w_(w), h_(h) {
        win::BITMAPINFO info{};
        info.bmiHeader = {sizeof(win::BITMAPINFOHEADER), w, -h, 1, 24, win::BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        dib_ = win::CreateDIBSection(nullptr, &info, win::DIB_RGB_COLORS, &p, nullptr, 0);
        bits_ = static_cast<std::uint8_t*>(p);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint8_t* q = dibRow(y) + x * 3;
                q[0] = std::uint8_t(color >> 16);
                q[1] = std::uint8_t(color >> 8);
                q[2] = std::uint8_t(color);
            }
        }
    }
    ~TestImage() override { win::DeleteObject(dib_); }
    win::HBITMAP dibSection() const override { return dib_; }
    int dibWidth() const override { return w_; }
    int dibHeight() const override { return h_; }
    int bytesPerPixel() const override { return 3; }
    std::size_t dibStride() const override { return (std::size_t(w_) * 3 + 3) & ~std::size_t(3); }
    std::uint8_t* dibRow(int y) override { return bits_ + std::size_t(y) * dibStride(); }

private:
    int w_, h_;
    win::HBITMAP dib_;
    std::uint8_t* bits_;
};

// A one-byte-per-pixel stencil: a grey DIB whose pixels are drawn from a
// picture ('#' 0, '.' 255, '+' 128).
class TestStencil : public ImageView {
public:
    TestStencil(int w, int h, const std::string& picture) : w_(w), h_(h) {
        struct {
            win::BITMAPINFOHEADER h;
            win::RGBQUAD colors[256];
        } info{};
        info.h = {sizeof(win::BITMAPINFOHEADER), w, -h, 1, 8, win::BI_RGB, 0, 0, 0, 0, 0};
        for (int i = 0; i < 256; ++i)
            info.colors[i] = {win::BYTE(i), win::BYTE(i), win::BYTE(i), 0};
        void* p = nullptr;
        dib_ = win::CreateDIBSection(nullptr, reinterpret_cast<win::BITMAPINFO*>(&info),
                                     win::DIB_RGB_COLORS, &p, nullptr, 0);
        bits_ = static_cast<std::uint8_t*>(p);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const char c = picture[std::size_t(y) * (w + 1) + x];
                dibRow(y)[x] = c == '#' ? 0 : c == '+' ? 128 : 255;
            }
        }
    }
    ~TestStencil() override { win::DeleteObject(dib_); }
    win::HBITMAP dibSection() const override { return dib_; }
    int dibWidth() const override { return w_; }
    int dibHeight() const override { return h_; }
    int bytesPerPixel() const override { return 1; }
    std::size_t dibStride() const override { return (std::size_t(w_) + 3) & ~std::size_t(3); }
    std::uint8_t* dibRow(int y) override { return bits_ + std::size_t(y) * dibStride(); }
    bool stencil() const override { return true; }

private:
    int w_, h_;
    win::HBITMAP dib_;
    std::uint8_t* bits_;
};

// A stencil paints the fill colour where it is 0 and leaves the page where
// it is 255, also under a span clip; coverage between mixes the two.
TEST_F(GdiDeviceTest, StencilsPaintTheFillColour) {
    Canvas cv(6, 3);
    GdiDevice dev(cv.dc, IntPoint(6, 3));
    win::SetPixel(cv.dc, 1, 0, 0xFF0000);  // a blue page pixel under a '.'
    setColors(dev, 0x0000FF, 0);
    TestStencil mask(4, 2, "#.##|.#.+|");
    EXPECT_TRUE(dev.BlitImage(mask, IntPoint(0, 0)));
    EXPECT_EQ(cv.picture(), "rbrr..\n.r.?..\n......\n");
    EXPECT_EQ(cv.pixel(3, 1), 0x8080FFu);
    // The colour table is the grey ramp again.
    EXPECT_EQ(mask.dibRow(0)[0], 0);
    win::PatBlt(cv.dc, 0, 0, 6, 3, win::WHITENESS);
    auto tri = polygon(dev, {{0, 0}, {6, 0}, {0, 6}});
    dev.ClipToShape(*tri, 1);
    TestStencil full(6, 3, "######|######|######|");
    setColors(dev, 0x00FF00, 0);
    EXPECT_TRUE(dev.BlitImage(full, IntPoint(0, 0)));
    EXPECT_EQ(cv.picture(), "gggggg\ngggggg\nggggg.\n");
}

TEST_F(GdiDeviceTest, ImageBlitsHonourTheSpanClip) {
    Canvas cv(10, 6);
    GdiDevice dev(cv.dc, IntPoint(10, 6));
    setColors(dev, 0x00FF00, 0);
    win::PatBlt(cv.dc, 0, 0, 10, 6, win::WHITENESS);
    // Half of the image lies under the clip (a triangle).
    auto tri = polygon(dev, {{0, 0}, {5, 0}, {0, 5}});
    dev.ClipToShape(*tri, 1);
    TestImage img(6, 4, 0x0000FF);
    EXPECT_TRUE(dev.BlitImage(img, IntPoint(1, 1)));
    EXPECT_EQ(cv.picture(),
              "..........\n.rrrr.....\n.rrr......\n.rr.......\n.r........\n..........\n");
    // The fill colour is back.
    EXPECT_EQ(dev.FillColorValue(), 0x00FF00u);
    // Wholly hidden and wholly visible images.
    TestImage hidden(2, 2, 0xFF0000);
    EXPECT_TRUE(dev.BlitImage(hidden, IntPoint(7, 3)));
    GdiDevice plain(cv.dc, IntPoint(10, 6));
    EXPECT_TRUE(plain.BlitImage(hidden, IntPoint(8, 4)));
    EXPECT_EQ(cv.picture(),
              "..........\n.rrrr.....\n.rrr......\n.rr.......\n.r......bb\n........bb\n");
}

// Under a chain of clips whose rows have several pieces, with the picture
// partly off the page, exactly the pixels the chain shows take an image, a
// stencil or a shading and the others keep the page.
TEST_F(GdiDeviceTest, ImageBlitsShowWhatTheClipChainShows) {
    for (const char* kind : {"image", "stencil", "shade"}) {
        SCOPED_TRACE(kind);
        Canvas cv(16, 12);
        GdiDevice dev(cv.dc, IntPoint(16, 12));
        win::PatBlt(cv.dc, 0, 0, 16, 12, win::WHITENESS);
        auto zigzag = polygon(dev, {{0, 0}, {4, 10}, {8, 1}, {12, 10}, {16, 0}, {16, 12}, {0, 12}});
        auto tri = polygon(dev, {{-2, 2}, {17, 4}, {6, 14}});
        ASSERT_TRUE(dev.ClipToShape(*zigzag, 0));
        ASSERT_TRUE(dev.ClipToShape(*tri, 1));
        const IntPoint at(-2, 2);
        if (kind == std::string("image")) {
            TestImage img(18, 11, 0x000000);
            EXPECT_TRUE(dev.BlitImage(img, at));
        } else if (kind == std::string("stencil")) {
            std::string picture;
            for (int y = 0; y < 11; ++y)
                picture += std::string(18, '#') + '|';
            TestStencil stencil(18, 11, picture);
            setColors(dev, 0x000000, 0);
            EXPECT_TRUE(dev.BlitImage(stencil, at));
        } else {
            ShadeBitmap shade;
            ASSERT_TRUE(shade.make(18, 11));
            for (int y = 0; y < 11; ++y)
                std::fill_n(shade.row(y), 18, ShadeBitmap::pixel(0x000000));
            EXPECT_TRUE(dev.BlendShade(shade, at));
        }
        std::string expected;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x)
                expected += y >= 2 && dev.PointVisible(x, y) ? '#' : '.';
            expected += '\n';
        }
        EXPECT_EQ(cv.picture(), expected);
        EXPECT_NE(expected.find('#'), std::string::npos);
    }
}

TEST_F(GdiDeviceTest, FiguresThroughTheDevice) {
    Canvas cv(32, 24);
    GdiDevice dev(cv.dc, IntPoint(32, 24));
    DeviceColor white(0xFFFFFF);
    dev.SetFillColor(white);
    dev.ClearPage();
    // A star filled with the nonzero rule, and one with even-odd.
    setColors(dev, 0xFF0000, 0);
    auto star = polygon(dev, {{7, 0}, {12, 14}, {0, 5}, {14, 5}, {2, 14}}, 1);
    star->setPaintMode(Shape::Fill);
    EXPECT_TRUE(star->Paint(IntPoint(), dev));
    auto hollow = polygon(dev, {{24, 0}, {29, 14}, {17, 5}, {31, 5}, {19, 14}}, 0);
    hollow->setPaintMode(Shape::FillStroke);
    EXPECT_TRUE(hollow->Paint(IntPoint(), dev));
    // A rectangle fill clipped to a triangle.
    auto tri = polygon(dev, {{0, 16}, {16, 16}, {0, 24}});
    dev.SaveClip();
    dev.ClipToShape(*tri, 1);
    setColors(dev, 0x0000FF, 0);
    dev.FillRect(IntRect(0, 16, 20, 8));
    dev.RestoreClip();
    // A wide stroke (round caps) and a dashed vertical line.
    dev.SetLineWidth(3);
    dev.Line(IntPoint(20, 18), IntPoint(24, 18));
    dev.SetLineWidth(1);
    dev.SetDash({3, 2}, 1);
    dev.Line(IntPoint(29, 16), IntPoint(29, 24));
    EXPECT_EQ(cv.picture(), test::readFixture("gdi_figures.txt"));
}

// A stroke of a path two pixels wide or more: the line style's caps, join
// and dashes, centred where the exact points lie (a content point names the
// pixel right of and below its own; a rectangle's corners are rounded as
// they are, so both boxes below draw alike).
TEST_F(GdiDeviceTest, WidePathsHaveTheirCapsJoinsAndDashes) {
    struct Case {
        const char* what;
        double width;
        int cap, join;
        std::vector<double> dashes;
        std::vector<IntPoint> pts;  // none: the rectangle (2, 1, 6, 5)
        bool closed;
        const char* picture;
    } cases[] = {
        {"butt caps",
         2,
         0,
         0,
         {},
         {{3, 5}, {8, 5}},
         false,
         "............|............|............|..#####.....|..#####.....|"},
        {"square caps",
         2,
         2,
         0,
         {},
         {{3, 5}, {8, 5}},
         false,
         "............|............|............|.#######....|.#######....|"},
        {"dashes in pixels, gaps kept",
         2,
         0,
         0,
         {2, 1},
         {{1, 5}, {13, 5}},
         false,
         "............|............|............|##.##.##.##.|##.##.##.##.|"},
        {"a closed path with miter joins",
         2,
         0,
         0,
         {},
         {{3, 2}, {9, 2}, {9, 7}, {3, 7}},
         true,
         ".########...|.########...|.##....##...|.##....##...|.##....##...|"},
        {"the rectangle",
         2,
         0,
         0,
         {},
         {},
         true,
         ".########...|.########...|.##....##...|.##....##...|.##....##...|"},
        {"bevel joins",
         2,
         0,
         2,
         {},
         {{3, 2}, {9, 2}, {9, 7}, {3, 7}},
         true,
         ".#######....|.########...|.##....##...|.##....##...|.##....##...|"},
    };
    for (const Case& c : cases) {
        Canvas cv(12, 5);
        GdiDevice dev(cv.dc, IntPoint(12, 5));
        setColors(dev, 0xFFFFFF, 0);
        dev.SetLineWidth(c.width);
        dev.SetLineCap(c.cap);
        dev.SetLineJoin(c.join);
        dev.SetDash(c.dashes, 0);
        std::unique_ptr<Shape> s = dev.NewShape();
        if (c.pts.empty()) {
            const double identity[6] = {1, 0, 0, 1, 0, 0};
            s->AddRectangle(2.0, 1.0, 6.0, 5.0, identity);
        } else {
            s->MoveTo(c.pts[0]);
            for (std::size_t i = 1; i < c.pts.size(); ++i)
                s->LineTo(c.pts[i]);
            if (c.closed)
                s->ClosePath();
        }
        s->setPaintMode(Shape::Stroke);
        EXPECT_TRUE(s->Paint(IntPoint(), dev));
        std::string pic = cv.picture();
        for (char& ch : pic) {
            if (ch == '\n')
                ch = '|';
        }
        EXPECT_EQ(pic, c.picture) << c.what;
    }
}

// Where the dashes of a line fall, drawn thin (pixel runs) and wide (the
// geometric pen): the columns a line along x inks, for patterns, caps and
// phases. A phase that ends inside a gap starts the line inside it; round
// and square caps paint around each dash, a dot of no length included.
TEST_F(GdiDeviceTest, DashPositionsForPatternsCapsAndPhases) {
    const struct {
        std::vector<double> dashes;
        double phase;
        double width;
        int cap;
        const char* columns;
    } cases[] = {
        {{3, 2}, 0, 1, 0, "###..###..###..###..###."},
        {{3, 2}, 1, 1, 0, "##..###..###..###..###.."},
        {{3, 2}, 4, 1, 0, ".###..###..###..###..###"},
        {{1.5, 1.5}, 0, 1, 0, "##.##.##.##.##.##.##.##."},
        {{3, 2}, 0, 2, 0, "###..###..###..###..###."},
        {{3, 2}, 4, 2, 0, ".###..###..###..###..###"},
        {{0, 4}, 0, 2, 0, "........................"},
        {{1, 4}, 0, 2, 1, "##..###..###..###..###.."},
        {{1, 4}, 3, 2, 1, ".###..###..###..###..###"},
        {{0, 4}, 0, 2, 1, "#..##..##..##..##..##..#"},
        {{0, 4}, 2, 2, 1, ".##..##..##..##..##..##."},
        {{1, 4}, 0, 3, 2, "##.####.####.####.####.."},
        {{1, 4}, 3, 3, 2, "####.####.####.####.####"},
    };
    for (const auto& c : cases) {
        Canvas cv(24, 8);
        GdiDevice dev(cv.dc, IntPoint(24, 8));
        setColors(dev, 0xFFFFFF, 0);
        dev.SetLineWidth(c.width);
        dev.SetLineCap(c.cap);
        dev.SetDash(c.dashes, c.phase);
        // A wide stroke lies on the corner of the pixel its points name.
        const int x0 = c.width >= 2 ? 1 : 0;
        std::unique_ptr<Shape> s = dev.NewShape();
        s->MoveTo(IntPoint(x0, 4));
        s->LineTo(IntPoint(x0 + 24, 4));
        s->setPaintMode(Shape::Stroke);
        EXPECT_TRUE(s->Paint(IntPoint(), dev));
        const std::string pic = cv.picture();
        std::string columns(24, '.');
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 24; ++x) {
                if (pic[std::size_t(y) * 25 + std::size_t(x)] == '#')
                    columns[std::size_t(x)] = '#';
            }
        }
        EXPECT_EQ(columns, c.columns) << "[" << c.dashes[0] << " " << c.dashes[1] << "] "
                                      << c.phase << " width " << c.width << " cap " << c.cap;
    }
}

// Under a span clip a wide stroke shows where the clip lets a fill show.
TEST_F(GdiDeviceTest, WideStrokesHonourTheSpanClip) {
    auto draw = [](bool clipped, bool stroke) {
        Canvas cv(16, 12);
        GdiDevice dev(cv.dc, IntPoint(16, 12));
        setColors(dev, 0, 0);
        dev.SaveClip();
        if (clipped) {
            auto tri = polygon(dev, {{0, 0}, {16, 0}, {0, 12}});
            dev.ClipToShape(*tri, 1);
        }
        if (stroke) {
            dev.SetLineWidth(5);
            dev.SetLineCap(2);
            dev.SetDash({4, 2}, 0);
            auto path = dev.NewShape();
            path->MoveTo(IntPoint(2, 3));
            path->LineTo(IntPoint(14, 6));
            path->LineTo(IntPoint(6, 11));
            path->setPaintMode(Shape::Stroke);
            path->Paint(IntPoint(), dev);
        } else {
            dev.FillRect(IntRect(0, 0, 16, 12));
        }
        dev.RestoreClip();
        return cv.picture();
    };
    const std::string whole = draw(false, true), area = draw(true, false),
                      clipped = draw(true, true);
    std::string expected = whole;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == '#' && area[i] != '#')
            expected[i] = '.';
    }
    EXPECT_NE(expected, whole);
    EXPECT_NE(expected, blank(16, 12));
    EXPECT_EQ(clipped, expected);
}

TEST(GdiDeviceAttachTest, AttachDetachAndPens) {
    Canvas cv(4, 4);
    std::size_t pens = win::LiveObjectCount(win::HandleKind::Pen);
    {
        GdiDevice dev(cv.dc, IntPoint(4, 4));
        EXPECT_TRUE(dev.IsAttached());
        EXPECT_EQ(dev.bitsPerPixel(), 24);
        EXPECT_EQ(dev.clipMode(), 0);
        EXPECT_FALSE(dev.Attach(cv.dc, IntPoint(4, 4)));
        EXPECT_TRUE(dev.SelectStrokePen());
        EXPECT_EQ(win::LiveObjectCount(win::HandleKind::Pen), pens + 1);
        EXPECT_EQ(dev.Detach(), cv.dc);
        EXPECT_EQ(win::LiveObjectCount(win::HandleKind::Pen), pens);
        dev.MoveTo(IntPoint(2, 2));  // detached: ignored
        EXPECT_EQ(dev.GetCurrentPoint(), IntPoint());
        EXPECT_TRUE(dev.Attach(cv.dc, IntPoint(4, 4)));
        EXPECT_TRUE(dev.BeginSpans());
    }
    EXPECT_EQ(win::LiveObjectCount(win::HandleKind::Pen), pens);
}

// ---- coverage bitmaps --------------------------------------------------------

TEST_F(GdiDeviceTest, CoverageBlendsTowardTheColour) {
    struct Case {
        std::uint8_t coverage;
        std::uint32_t expected;
    } cases[] = {
        {0, 0xFFFFFF}, {128, 0x7F7F7F}, {250, 0x050505}, {251, 0}, {255, 0},
    };
    for (bool dib : {false, true}) {
        Canvas cv(5, 1);
        GdiDevice dev(cv.dc, IntPoint(5, 1));
        std::unique_ptr<CoverageBitmap> bm =
            dib ? dev.NewCoverageBitmap(5, 1) : std::make_unique<CoverageBitmap>(5, 1);
        ASSERT_TRUE(bm && bm->isUsable());
        for (int i = 0; i < 5; ++i)
            bm->data()[i] = cases[i].coverage;
        EXPECT_TRUE(dev.Draw(IntPoint(0, 0), *bm));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(cv.pixel(i, 0), cases[i].expected) << dib << " " << i;
    }
}

TEST_F(GdiDeviceTest, DibCompositeIgnoresTheSpanClip) {
    SettingValue unknownKind;
    unknownKind.kind = 0;
    const SettingValue zero = SettingValue::ofInteger(0), two = SettingValue::ofReal(2.0);
    struct Case {
        bool dib;
        const SettingValue* method;  // null: missing
        const char* picture;
    } cases[] = {
        // The plain kind writes only pixels strictly inside the clip.
        {false, nullptr, ".##.\n.##.\n....\n"},     {true, nullptr, "####\n####\n####\n"},
        {true, &zero, ".##.\n.##.\n....\n"},         // plain
        {true, &unknownKind, ".##.\n.##.\n....\n"},  // plain
        {true, &two, "####\n####\n####\n"},
    };
    for (const Case& c : cases) {
        if (c.method) {
            setSetting(settings::FontSystem, settings::AAMethod, *c.method);
        } else {
            clearSetting(settings::FontSystem, settings::AAMethod);
        }
        Canvas cv(4, 3);
        GdiDevice dev(cv.dc, IntPoint(4, 3));
        auto sq = polygon(dev, {{0, 0}, {3, 0}, {3, 2}, {0, 2}});
        dev.ClipToShape(*sq, 1);
        std::unique_ptr<CoverageBitmap> bm =
            c.dib ? dev.NewCoverageBitmap(4, 3) : std::make_unique<CoverageBitmap>(4, 3);
        std::fill_n(bm->data(), 12, std::uint8_t(255));
        bm->Composite(IntPoint(0, 0), dev);
        EXPECT_EQ(cv.picture(), c.picture) << c.dib;
    }
}

// Drawing that only the context's clip region limits (a glyph composite:
// straight into the page under a rectangle, through the shared section
// under a triangle) is held to the span clip while the region is narrowed
// to the glyph's box: it covers the pixels a fill of the box covers. A box
// wholly inside or outside the clip leaves the region alone, a region the
// context had is kept within, and the region comes back after.
TEST_F(GdiDeviceTest, NarrowedClipRegionHoldsGlyphsToTheSpanClip) {
    const std::vector<IntPoint> rectangle = {{2, 1}, {7, 1}, {7, 5}, {2, 5}};
    const std::vector<IntPoint> triangle = {{0, 0}, {9, 0}, {9, 7}};
    const win::RECT own{0, 2, 6, 7};
    const struct {
        const std::vector<IntPoint>* clip;
        IntRect box;
        const win::RECT* region;  // the context's own, or none
        int shown;
    } cases[] = {
        {&rectangle, IntRect(0, 0, 9, 7), nullptr, 0},
        {&rectangle, IntRect(3, 2, 3, 2), nullptr, 1},
        {&rectangle, IntRect(5, 3, 4, 4), nullptr, 0},
        {&rectangle, IntRect(0, 6, 9, 1), nullptr, -1},
        {&triangle, IntRect(0, 0, 9, 7), nullptr, 0},
        {&triangle, IntRect(1, 1, 6, 5), nullptr, 0},
        {&triangle, IntRect(0, 5, 3, 2), nullptr, -1},
        {&triangle, IntRect(0, 0, 9, 7), &own, 0},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.clip->size()) + " corners, box " +
                                 std::to_string(c.box.x) + "," + std::to_string(c.box.y);
        std::string pictures[2];
        for (const bool glyph : {true, false}) {
            Canvas cv(9, 7);
            if (c.region)
                win::IntersectClipRect(cv.dc, c.region->left, c.region->top, c.region->right,
                                       c.region->bottom);
            GdiDevice dev(cv.dc, IntPoint(9, 7));
            setColors(dev, 0, 0);
            auto clip = polygon(dev, *c.clip);
            dev.ClipToShape(*clip, 1);
            if (glyph) {
                std::unique_ptr<CoverageBitmap> bm = dev.NewCoverageBitmap(c.box.width, c.box.height);
                std::fill_n(bm->data(), c.box.width * c.box.height, std::uint8_t(255));
                {
                    const ClipRegionScope scope(dev, c.box);
                    if (c.shown == 0) {
                        EXPECT_EQ(dev.NarrowClipRegion(c.box), 1) << name << ": narrowed already";
                    }
                    if (!scope.hidden())
                        bm->Composite(IntPoint(c.box.x, c.box.y), dev);
                    EXPECT_EQ(scope.hidden(), c.shown < 0) << name;
                }
                EXPECT_EQ(dev.NarrowClipRegion(c.box), c.shown) << name;
                dev.WidenClipRegion();
                win::RECT box{};
                EXPECT_EQ(win::GetClipBox(cv.dc, &box), win::SIMPLEREGION) << name;
                const win::RECT whole{0, 0, 9, 7};
                EXPECT_EQ(box, c.region ? *c.region : whole) << name;
            } else {
                dev.FillRect(c.box);
            }
            pictures[glyph] = cv.picture();
        }
        EXPECT_EQ(pictures[1], pictures[0]) << name;
        EXPECT_EQ(pictures[1] == blank(9, 7), c.shown < 0) << name;
    }
}

// A shape of several closed polygons.
std::unique_ptr<Shape> polygons(GdiDevice& dev, const std::vector<std::vector<IntPoint>>& polys) {
    std::unique_ptr<Shape> s = dev.NewShape();
    for (const auto& pts : polys) {
        s->MoveTo(pts[0]);
        for (std::size_t i = 1; i < pts.size(); ++i)
            s->LineTo(pts[i]);
        s->ClosePath();
    }
    s->setFillRule(1);
    return s;
}

// Upright stripes `width` wide every `step` pixels across [0, w), rows
// [top, bottom).
std::vector<std::vector<IntPoint>> stripes(int w, int top, int bottom, int width, int step) {
    std::vector<std::vector<IntPoint>> out;
    for (int x = 0; x + width <= w; x += step)
        out.push_back({{x, top}, {x + width, top}, {x + width, bottom}, {x, bottom}});
    return out;
}

// A zig-zag of n edges between rows top and bottom across [0, w), closed
// along the bottom.
std::vector<IntPoint> zigzag(int n, int w, int top, int bottom) {
    std::vector<IntPoint> pts;
    for (int i = 0; i <= n; ++i)
        pts.push_back({i * w / n, i % 2 ? top : bottom});
    return pts;
}

// The context's clip region after NarrowClipRegion holds exactly the pixels
// of the box that the span clip shows, one by one, over clips of every kind
// and boxes inside, outside and across them and the page's edge; a box
// wholly shown or hidden leaves the region as it was.
TEST_F(GdiDeviceTest, NarrowedRegionHoldsWhatTheClipShows) {
    constexpr int kW = 40, kH = 30;
    using Polys = std::vector<std::vector<IntPoint>>;
    const Polys rectangle = {{{5, 4}, {31, 4}, {31, 21}, {5, 21}}};
    const Polys striped = stripes(kW, 2, 26, 1, 3);
    const Polys zigzagged = {zigzag(16, kW, 1, 28)};
    const Polys offPage = {{{60, 40}, {80, 40}, {70, 60}}};
    const Polys lineOnly = {{{3, 9}, {30, 9}}};
    const struct {
        const char* clip;
        const Polys* polys;
        const Polys* older;
        IntRect box;
        int shown;
    } cases[] = {
        {"rectangle", &rectangle, nullptr, IntRect(8, 6, 10, 9), 1},
        {"rectangle", &rectangle, nullptr, IntRect(33, 2, 5, 20), -1},
        {"rectangle", &rectangle, nullptr, IntRect(25, 15, 12, 12), 0},
        {"rectangle", &rectangle, nullptr, IntRect(-5, -5, 60, 60), 0},
        {"stripes", &striped, nullptr, IntRect(4, 5, 17, 9), 0},
        {"stripes", &striped, nullptr, IntRect(2, 5, 1, 9), -1},
        {"stripes", &striped, nullptr, IntRect(0, 0, 7, 3), 0},
        {"stripes", &striped, nullptr, IntRect(35, 20, 10, 15), 0},
        {"zig-zag", &zigzagged, nullptr, IntRect(0, 0, kW, kH), 0},
        {"zig-zag", &zigzagged, nullptr, IntRect(11, 20, 6, 5), 0},
        {"zig-zag", &zigzagged, nullptr, IntRect(3, 29, 30, 4), -1},
        {"zig-zag under stripes", &zigzagged, &striped, IntRect(2, 3, 30, 20), 0},
        {"zig-zag under the rectangle", &zigzagged, &rectangle, IntRect(6, 5, 20, 20), 0},
        {"off the page", &offPage, nullptr, IntRect(0, 0, kW, kH), -1},
        {"a line alone", &lineOnly, nullptr, IntRect(0, 0, kW, kH), 0},
        {"a line alone", &lineOnly, nullptr, IntRect(5, 8, 4, 3), 0},
        {"a line alone", &lineOnly, nullptr, IntRect(5, 10, 4, 3), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + ", box " + std::to_string(c.box.x) + "," +
                     std::to_string(c.box.y) + " " + std::to_string(c.box.width) + "x" +
                     std::to_string(c.box.height));
        Canvas cv(kW, kH);
        GdiDevice dev(cv.dc, IntPoint(kW, kH));
        if (c.older)
            dev.ClipToShape(*polygons(dev, *c.older), 1);
        dev.ClipToShape(*polygons(dev, *c.polys), 1);
        std::string expected, narrowed;
        win::HRGN region = win::CreateRectRgn(0, 0, 0, 0);
        const int shown = dev.NarrowClipRegion(c.box);
        EXPECT_EQ(shown, c.shown);
        const bool held = win::GetClipRgn(cv.dc, region) == 1;
        EXPECT_EQ(held, shown == 0);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const bool inBox = x >= c.box.x && x < c.box.x + c.box.width && y >= c.box.y &&
                                   y < c.box.y + c.box.height;
                expected += inBox && dev.PointVisible(x, y) ? '#' : '.';
                const bool drawn = shown > 0 || (shown == 0 && win::PtInRegion(region, x, y));
                narrowed += inBox && drawn ? '#' : '.';
            }
            expected += '\n';
            narrowed += '\n';
        }
        EXPECT_EQ(narrowed, expected);
        dev.WidenClipRegion();
        EXPECT_EQ(win::GetClipRgn(cv.dc, region), 0);
        win::DeleteObject(region);
    }
}

// A page of a kind for the coverage tests: a DIB section of 8 (grey), 24 or
// 32 bits with rows from the top or the bottom, or a compatible bitmap, its
// pixels a pattern of colours.
struct PatternPage {
    win::HDC dc;
    win::HBITMAP bitmap;
    win::HGDIOBJ old;
    void* bits = nullptr;

    PatternPage(int bpp, bool bottomUp, bool compatible, int w, int h) {
        dc = win::CreateCompatibleDC(nullptr);
        if (compatible) {
            bitmap = win::CreateCompatibleBitmap(dc, w, h);
        } else {
            struct {
                win::BITMAPINFOHEADER h;
                win::RGBQUAD colors[256];
            } info{};
            info.h = {sizeof(win::BITMAPINFOHEADER), w, bottomUp ? h : -h, 1, win::WORD(bpp),
                      win::BI_RGB, 0, 0, 0, 0, 0};
            for (int i = 0; i < 256; ++i)
                info.colors[i] = {win::BYTE(i), win::BYTE(i), win::BYTE(i), 0};
            bitmap = win::CreateDIBSection(dc, reinterpret_cast<win::BITMAPINFO*>(&info),
                                           win::DIB_RGB_COLORS, &bits, nullptr, 0);
        }
        old = win::SelectObject(dc, bitmap);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                win::SetPixel(dc, x, y, win::RGB(x * 29 % 256, y * 53 % 256, (x + y) * 17 % 256));
        }
    }
    ~PatternPage() {
        win::SelectObject(dc, old);
        win::DeleteObject(bitmap);
        win::DeleteDC(dc);
    }
    std::vector<std::uint32_t> pixels(int w, int h) const {
        win::SelectClipRgn(dc, nullptr);
        std::vector<std::uint32_t> all;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                all.push_back(win::GetPixel(dc, x, y));
        }
        return all;
    }
};

// Glyphs blend straight into pages whose pixels can be reached and through
// the shared section into the others, with the same pixels: every kind of
// page, clipped or not, the block inside the page, across its edges or off
// it. A 32-bit section ends with its fourth byte cleared where the block was
// copied back, and kept elsewhere.
TEST_F(GdiDeviceTest, DibCompositeGivesTheSamePixelsOnEveryPage) {
    const int w = 13, h = 11;
    const struct {
        int bpp;
        bool bottomUp;
    } kinds[] = {{24, false}, {24, true}, {32, false}, {32, true}, {8, false}};
    const std::vector<std::vector<win::RECT>> clips = {
        {}, {{2, 1, 10, 9}}, {{1, 1, 4, 4}, {6, 5, 12, 10}}, {{20, 20, 30, 30}}};
    const IntPoint places[] = {{3, 2}, {-4, -3}, {8, 7}, {20, 2}, {2, -12}};
    for (const auto& kind : kinds) {
        for (std::size_t clip = 0; clip < clips.size(); ++clip) {
            for (const IntPoint& at : places) {
                std::vector<std::uint32_t> results[2];
                for (const bool compatible : {true, false}) {
                    PatternPage page(kind.bpp, kind.bottomUp, compatible, w, h);
                    if (kind.bpp == 32 && !compatible) {
                        for (int i = 0; i < w * h; ++i)
                            static_cast<std::uint8_t*>(page.bits)[i * 4 + 3] = 0x5A;
                    }
                    if (!clips[clip].empty()) {
                        win::HRGN all = win::CreateRectRgn(0, 0, 0, 0);
                        for (const win::RECT& r : clips[clip]) {
                            win::HRGN part = win::CreateRectRgn(r.left, r.top, r.right, r.bottom);
                            win::CombineRgn(all, all, part, win::RGN_OR);
                            win::DeleteObject(part);
                        }
                        win::SelectClipRgn(page.dc, all);
                        win::DeleteObject(all);
                    }
                    GdiDevice dev(page.dc, IntPoint(w, h));
                    std::unique_ptr<CoverageBitmap> bm = dev.NewCoverageBitmap(9, 7);
                    for (int i = 0; i < 63; ++i)
                        bm->data()[i] = std::uint8_t(i * 37 % 256);
                    bm->setColor(0x3080C0);
                    EXPECT_TRUE(bm->Composite(at, dev));
                    results[compatible] = page.pixels(w, h);
                    if (kind.bpp != 32 || compatible)
                        continue;
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            bool copied = x >= at.x && x < at.x + 9 && y >= at.y && y < at.y + 7;
                            if (!clips[clip].empty()) {
                                bool inside = false;
                                for (const win::RECT& r : clips[clip])
                                    inside = inside || (x >= r.left && x < r.right &&
                                                        y >= r.top && y < r.bottom);
                                copied = copied && inside;
                            }
                            const int row = kind.bottomUp ? h - 1 - y : y;
                            EXPECT_EQ(static_cast<std::uint8_t*>(page.bits)[(row * w + x) * 4 + 3],
                                      copied ? 0 : 0x5A)
                                << clip << " " << at.x << " " << x << "," << y;
                        }
                    }
                }
                if (kind.bpp != 8) {
                    EXPECT_EQ(results[0], results[1]) << kind.bpp << " " << clip << " " << at.x;
                }
            }
        }
    }
}

// Glyphs blended in place, many pixels a row at once, give every page value
// under every coverage the blend of one pixel: the value kept without
// coverage, the colour above 250, d - (d - k) x c / 255 between. The rows of
// the block end off the sixteen-pixel step, just before the page's edge, and
// the pixels beside the block keep their values. One table serves every
// colour: on the 24-bit page the colours reach every channel value.
TEST_F(GdiDeviceTest, DibCompositeBlendsEveryValueUnderEveryCoverage) {
    const int at = 7, h = 256;
    struct Case {
        int bpp;
        int columns;
        std::uint32_t color;
    };
    std::vector<Case> cases;
    for (const int bpp : {24, 32}) {
        cases.push_back({bpp, 256 + 5, 0x000000u});
        cases.push_back({bpp, 256 + 12, 0xFFFFFFu});
        cases.push_back({bpp, 256 + 9, 0x3080C0u});
    }
    for (std::uint32_t k = 0; k < 256; k += 3) {
        cases.push_back(
            {24, 256 + int(k % 16), k | std::min(k + 1, 255u) << 8 | std::min(k + 2, 255u) << 16});
    }
    for (const auto& [bpp, columns, color] : cases) {
        const int w = at + columns;
        PatternPage page(bpp, false, false, w, h);
        const int bytes = bpp / 8;
        const std::size_t stride = (std::size_t(w) * bytes + 3) & ~std::size_t(3);
        auto* bits = static_cast<std::uint8_t*>(page.bits);
        // Pixel x of a row holds x - 7 in every channel (the fourth byte
        // too); the coverage is the row's number.
        const auto value = [at](int x) { return std::uint8_t((x + 256 - at) % 256); };
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                std::fill_n(bits + y * stride + x * bytes, bytes, value(x));
        }
        GdiDevice dev(page.dc, IntPoint(w, h));
        std::unique_ptr<CoverageBitmap> bm = dev.NewCoverageBitmap(columns, h);
        for (int y = 0; y < h; ++y)
            std::fill_n(bm->data() + y * columns, columns, std::uint8_t(y));
        bm->setColor(color);
        ASSERT_TRUE(bm->Composite(IntPoint(at, 0), dev));
        for (int c = 0; c < h; ++c) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = bits + c * stride + x * bytes;
                const std::uint32_t d = value(x);
                for (int i = 0; i < bytes; ++i) {
                    const std::uint32_t k = i < 3 ? (color >> (16 - 8 * i)) & 0xFF : 0;
                    const std::uint32_t want = x < at    ? d
                                               : i == 3  ? 0
                                               : c == 0  ? d
                                               : c > 250 ? k
                                                         : blendChannel(d, k, c);
                    if (p[i] != want) {
                        ASSERT_EQ(p[i], want) << bpp << " " << color << " c " << c << " x " << x;
                    }
                }
            }
        }
    }
}

// Glyphs in many colours, one after another, each blend toward their own
// colour, also when a channel value comes back in another channel among
// others that are new.
TEST_F(GdiDeviceTest, DibCompositeBlendsTowardEachGlyphsOwnColour) {
    const std::uint8_t values[] = {0, 9, 40, 77, 100, 128, 151, 180, 200, 222, 240, 250, 255};
    const int n = 13, w = 6, h = 3 * n;
    const std::uint8_t coverage[w] = {0, 40, 128, 250, 251, 255};
    PatternPage page(24, false, false, w, h);
    GdiDevice dev(page.dc, IntPoint(w, h));
    const std::vector<std::uint32_t> before = page.pixels(w, h);
    std::vector<std::uint32_t> want = before;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t color =
            win::RGB(values[y % n], values[(y + 5) % n], values[(y * 7 + 9) % n]);
        std::unique_ptr<CoverageBitmap> bm = dev.NewCoverageBitmap(w, 1);
        std::copy_n(coverage, w, bm->data());
        bm->setColor(color);
        ASSERT_TRUE(bm->Composite(IntPoint(0, y), dev));
        for (int x = 0; x < w; ++x) {
            std::uint32_t& p = want[y * w + x];
            std::uint32_t blended = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const std::uint32_t d = (p >> shift) & 0xFF, k = (color >> shift) & 0xFF;
                const std::uint32_t c = coverage[x];
                blended |= (c == 0 ? d : c > 250 ? k : blendChannel(d, k, c)) << shift;
            }
            p = blended;
        }
    }
    EXPECT_EQ(page.pixels(w, h), want);
}

// Glyphs blended in place follow the page's bitmap and clip as they stand
// at each glyph, whatever changed them in between (a sink drawing on the
// context, a narrowed region), and each adds its own visible block, and no
// more, to the bitmap's changed rectangle.
TEST_F(GdiDeviceTest, DibCompositeFollowsTheContextBetweenGlyphs) {
    Canvas cv(8, 2);
    Canvas other(8, 2);
    // The other canvas's bitmap, selected into the page's context for a
    // while, must be free of its own context.
    win::SelectObject(other.dc, other.old);
    GdiDevice dev(cv.dc, IntPoint(8, 2));
    std::unique_ptr<CoverageBitmap> bm = dev.NewCoverageBitmap(2, 2);
    std::fill_n(bm->data(), 4, std::uint8_t(255));
    const struct {
        const char* name;
        void (*before)(win::HDC dc, win::HBITMAP page, win::HBITMAP other);
        int x;
        win::RECT changed;
        const char* page;
        const char* second;
    } steps[] = {
        {"unclipped",
         [](win::HDC, win::HBITMAP, win::HBITMAP) {},
         0,
         {0, 0, 2, 2},
         "##......\n##......\n",
         "........\n........\n"},
        {"clipped away",
         [](win::HDC dc, win::HBITMAP, win::HBITMAP) { win::IntersectClipRect(dc, 3, 0, 8, 1); },
         1,
         {},
         "##......\n##......\n",
         "........\n........\n"},
        {"clipped in part",
         [](win::HDC, win::HBITMAP, win::HBITMAP) {},
         2,
         {3, 0, 4, 1},
         "##.#....\n##......\n",
         "........\n........\n"},
        {"another bitmap",
         [](win::HDC dc, win::HBITMAP, win::HBITMAP other) {
             win::SelectClipRgn(dc, nullptr);
             win::SelectObject(dc, other);
         },
         4,
         {},
         "##.#....\n##......\n",
         "....##..\n....##..\n"},
        {"the page again",
         [](win::HDC dc, win::HBITMAP page, win::HBITMAP) { win::SelectObject(dc, page); },
         6,
         {6, 0, 8, 2},
         "##.#..##\n##....##\n",
         "....##..\n....##..\n"},
    };
    win::RECT changed{};
    win::GetBitmapChange(cv.bitmap, &changed, win::DCB_RESET);
    for (const auto& step : steps) {
        step.before(cv.dc, cv.bitmap, other.bitmap);
        EXPECT_TRUE(bm->Composite(IntPoint(step.x, 0), dev)) << step.name;
        EXPECT_TRUE(win::GetBitmapChange(cv.bitmap, &changed, win::DCB_RESET));
        EXPECT_EQ(changed, step.changed) << step.name;
        EXPECT_EQ(cv.picture(), step.page) << step.name;
        EXPECT_EQ(other.picture(), step.second) << step.name;
    }
    win::SelectObject(other.dc, other.bitmap);
}

TEST_F(GdiDeviceTest, SharedSectionGrowsAndIsReleased) {
    Canvas cv(4, 4);
    GdiDevice dev(cv.dc, IntPoint(4, 4));
    ASSERT_EQ(DibCoverageBitmap::liveCount(), 0);
    {
        std::unique_ptr<CoverageBitmap> a = dev.NewCoverageBitmap(10, 4);
        EXPECT_EQ(DibCoverageBitmap::sharedSize(), IntPoint(10, 4));
        std::unique_ptr<CoverageBitmap> b = dev.NewCoverageBitmap(6, 9);
        EXPECT_EQ(DibCoverageBitmap::sharedSize(), IntPoint(10, 9));
        std::unique_ptr<CoverageBitmap> c = dev.NewCoverageBitmap(3, 3);
        EXPECT_EQ(DibCoverageBitmap::sharedSize(), IntPoint(10, 9));
        std::unique_ptr<DrawableBase> copy = c->clone();
        auto* d = static_cast<CoverageBitmap*>(copy.get());
        EXPECT_EQ(DibCoverageBitmap::liveCount(), 4);
        EXPECT_TRUE(d->isUsable());
        EXPECT_TRUE(d->Resize(12, 2));
        EXPECT_EQ(DibCoverageBitmap::sharedSize(), IntPoint(12, 9));
    }
    EXPECT_EQ(DibCoverageBitmap::liveCount(), 0);
    EXPECT_EQ(DibCoverageBitmap::sharedSize(), IntPoint(0, 0));
    std::unique_ptr<CoverageBitmap> e = dev.NewCoverageBitmap(2, 2);
    EXPECT_EQ(DibCoverageBitmap::sharedSize(), IntPoint(2, 2));
    // Oversized and negative requests are refused.
    EXPECT_EQ(dev.NewCoverageBitmap(1 << 20, 1 << 20), nullptr);
    EXPECT_EQ(dev.NewCoverageBitmap(-1, 5), nullptr);
    EXPECT_FALSE(e->Resize(1 << 20, 1 << 20));
    EXPECT_EQ(DibCoverageBitmap::liveCount(), 1);
}

// What the device paints is charged to the page's work meter for the part of
// the page it covers, however far the figure reaches beyond it; once the
// meter is spent the device paints nothing more.
TEST_F(GdiDeviceTest, PaintingIsChargedAndEndsOnceTheWorkIsSpent) {
    constexpr int kW = 40, kH = 30;
    struct Case {
        const char* what;
        void (*paint)(GdiDevice& dev);
        std::uint64_t least;  // the work of the pixels it covers
    };
    const Case cases[] = {
        {"rectangle reaching far off the page",
         [](GdiDevice& dev) { dev.FillRect(IntRect(-1000000, -1000000, 1000020, 1000010)); },
         20 * 10 / WorkMeter::kPixelsPerUnit},
        {"polygon",
         [](GdiDevice& dev) {
             std::unique_ptr<Shape> triangle = polygon(dev, {{0, 0}, {kW, 0}, {0, kH}});
             triangle->setPaintMode(Shape::Fill);
             triangle->Paint(IntPoint(0, 0), dev);
         },
         kW * kH / 2 / WorkMeter::kPixelsPerUnit},
        {"wide line reaching far off the page",
         [](GdiDevice& dev) {
             dev.SetLineWidth(9);
             dev.Line(IntPoint(-100000, 15), IntPoint(100000, 15));
         },
         kW * 9 / WorkMeter::kPixelsPerUnit},
        {"image",
         [](GdiDevice& dev) {
             TestImage img(10, 10, 0x0000FF);
             dev.BlitImage(img, IntPoint(5, 5));
         },
         WorkMeter::kImagePixelWork * 100},
        {"glyph",
         [](GdiDevice& dev) {
             std::unique_ptr<CoverageBitmap> glyph = dev.NewCoverageBitmap(8, 8);
             std::fill_n(glyph->data(), 64, std::uint8_t(255));
             dev.Draw(IntPoint(2, 2), *glyph);
         },
         WorkMeter::kGlyphPixelWork * 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool spent : {false, true}) {
            Canvas cv(kW, kH);
            GdiDevice dev(cv.dc, IntPoint(kW, kH));
            setColors(dev, 0, 0);
            WorkMeter meter;
            if (spent)
                meter.charge(WorkMeter::kBudget + 1);
            dev.setWorkMeter(&meter);
            c.paint(dev);
            EXPECT_EQ(cv.picture() == blank(kW, kH), spent);
            if (!spent) {
                EXPECT_GE(meter.done(), c.least);
                // At most a few times the whole page.
                EXPECT_LE(meter.done(), WorkMeter::kImagePixelWork *
                                            WorkMeter::paintWork(kH, std::uint64_t(kW) * kH));
            }
        }
    }
}

// A wide stroke is charged for every piece its pen paints (each segment's
// body and join here covers the whole page), not once for its box, and
// stops painting where the work is spent, as fills do.
TEST_F(GdiDeviceTest, WideStrokesAreChargedForEveryPiece) {
    constexpr int kW = 40, kH = 30, kSegments = 100;
    auto zigzag = [](GdiDevice& dev) {
        dev.SetLineWidth(120);
        dev.SetLineJoin(1);
        auto path = dev.NewShape();
        path->MoveTo(IntPoint(0, 0));
        for (int i = 0; i < kSegments; ++i)
            path->LineTo(i % 2 ? IntPoint(0, 0) : IntPoint(kW, kH));
        path->setPaintMode(Shape::Stroke);
        path->Paint(IntPoint(), dev);
    };
    for (bool nearlySpent : {false, true}) {
        SCOPED_TRACE(nearlySpent ? "nearly spent" : "whole budget");
        Canvas cv(kW, kH);
        GdiDevice dev(cv.dc, IntPoint(kW, kH));
        setColors(dev, 0xFFFFFF, 0);
        WorkMeter meter;
        // Work left for five rows of the page.
        if (nearlySpent)
            meter.charge(WorkMeter::kBudget - 5 * WorkMeter::paintWork(1, kW));
        dev.setWorkMeter(&meter);
        zigzag(dev);
        int rows = 0;
        for (int y = 0; y < kH; ++y) {
            bool ink = false;
            for (int x = 0; x < kW; ++x)
                ink = ink || cv.pixel(x, y) == 0;
            rows += ink;
        }
        if (nearlySpent) {
            EXPECT_TRUE(meter.spent());
            EXPECT_GE(rows, 1);
            EXPECT_LE(rows, 6);
        } else {
            EXPECT_EQ(rows, kH);
            EXPECT_GE(meter.done(), WorkMeter::paintWork(kSegments * kH, kSegments * kW * kH));
        }
    }
}

// A meter charges one device at a time, and either may go first.
// A clip costs nothing until its rows are built, then the crossings of
// each row it builds, once however often it is drawn under; text under it
// costs what a fill of the glyph's box under it would (a span for each part
// of a row it shows, and the pixels), and none is drawn once the work is
// spent.
TEST_F(GdiDeviceTest, ClipRowsAndClippedGlyphsAreCharged) {
    constexpr int kW = 60, kH = 40;
    using Polys = std::vector<std::vector<IntPoint>>;
    // Each clip covers rows 0 to 30 at least.
    constexpr std::uint64_t kClipRows = 30;
    const struct {
        const char* clip;
        Polys polys;
        std::uint64_t crossings;  // at least, on each of its rows
        IntRect glyph;            // a box the clip shows part of
        std::uint64_t shownRows;  // the rows of the box within the clip's box
        std::uint64_t pieces;     // at least, on each of them
    } cases[] = {
        // Stripes one pixel wide: each a crossing of two pixels.
        {"stripes", stripes(kW, 0, kH, 1, 3), 20, IntRect(10, 5, 30, 20), 20, 10},
        {"zig-zag of 60 edges", {zigzag(60, kW, 0, 30)}, 50, IntRect(10, 20, 30, 15), 11, 1},
        {"zig-zag of 600 edges", {zigzag(600, kW, 0, 30)}, 500, IntRect(10, 20, 30, 15), 11, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        Canvas cv(kW, kH);
        GdiDevice dev(cv.dc, IntPoint(kW, kH));
        setColors(dev, 0, 0);
        WorkMeter meter;
        dev.setWorkMeter(&meter);
        dev.ClipToShape(*polygons(dev, c.polys), 1);
        EXPECT_EQ(meter.done(), 0u);
        const std::uint64_t page = WorkMeter::paintWork(kClipRows, kClipRows * kW);
        const std::uint64_t rows = WorkMeter::clipWork(kClipRows, kClipRows * c.crossings);
        dev.FillRect(IntRect(0, 0, kW, kH));
        const std::uint64_t first = meter.done();
        EXPECT_GE(first, page + rows);
        dev.FillRect(IntRect(0, 0, kW, kH));
        const std::uint64_t again = meter.done() - first;
        EXPECT_GE(again, page);
        EXPECT_LE(again + rows, first);
        // The rows are built: the glyph costs its fill alone.
        const IntRect& g = c.glyph;
        const std::uint64_t before = meter.done();
        ASSERT_EQ(dev.NarrowClipRegion(g), 0);
        dev.WidenClipRegion();
        const std::uint64_t glyph = meter.done() - before;
        EXPECT_GE(glyph, WorkMeter::paintWork(c.shownRows * c.pieces, c.shownRows * g.width));
        EXPECT_LE(glyph, WorkMeter::paintWork(std::uint64_t(g.height) * g.width,
                                              std::uint64_t(g.width) * g.height));
        meter.charge(WorkMeter::kBudget + 1);
        EXPECT_EQ(dev.NarrowClipRegion(g), -1);
    }
    // A glyph wholly shown or hidden costs nothing beyond its clip's rows.
    Canvas cv(kW, kH);
    GdiDevice dev(cv.dc, IntPoint(kW, kH));
    WorkMeter meter;
    dev.setWorkMeter(&meter);
    dev.ClipToShape(*polygon(dev, {{5, 5}, {50, 5}, {50, 30}, {5, 30}}), 1);
    EXPECT_EQ(dev.NarrowClipRegion(IntRect(10, 10, 20, 10)), 1);
    EXPECT_EQ(dev.NarrowClipRegion(IntRect(10, 32, 20, 5)), -1);
    EXPECT_LE(meter.done(), WorkMeter::clipWork(kH, 4 * kH));
}

TEST(GdiDeviceWorkMeterTest, MeterAndDeviceLeaveEachOther) {
    Canvas cv(4, 4);
    WorkMeter meter;
    {
        GdiDevice first(cv.dc, IntPoint(4, 4)), second(cv.dc, IntPoint(4, 4));
        first.setWorkMeter(&meter);
        second.setWorkMeter(&meter);
        EXPECT_EQ(first.workMeter(), nullptr);
        EXPECT_EQ(meter.device(), &second);
    }
    EXPECT_EQ(meter.device(), nullptr);
    GdiDevice device(cv.dc, IntPoint(4, 4));
    {
        WorkMeter shortLived;
        device.setWorkMeter(&shortLived);
    }
    EXPECT_EQ(device.workMeter(), nullptr);
    EXPECT_TRUE(device.FillRect(IntRect(0, 0, 4, 4)));
}

}  // namespace
}  // namespace vistrel
