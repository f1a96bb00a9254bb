#include "engine/render/content/shading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/content/content_test_util.h"
#include "engine/render/content/matrix.h"
#include "engine/render/raster/shade_bitmap.h"
#include "engine/render/raster/work_meter.h"

namespace vistrel {
namespace {

using Page = test::DocumentPage<test::CanvasGdiDevice>;

const std::string kRedToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

// The red, green and blue of a pixel of the canvas (drawn under the
// identity: pixel x shows user x + 0.5, its centre). The tolerance allows a
// step of the steepest blend.
struct Rgb {
    int r, g, b;
};
Rgb rgbAt(const Page& page, int x, int y) {
    const std::uint32_t v = page.canvas.pixel(x, y);
    return Rgb{int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
}

void expectNear(const Rgb& got, const Rgb& want, int tolerance) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

struct Probe {
    int x, y;
    Rgb want;
};

// Colours probed where each kind of shading puts a known colour: the ends
// and middle of an axial blend and its extensions, a radial blend's
// centre, rim and the outside it leaves, a function of two inputs under a
// matrix, the corners and centre of a Gouraud triangle.
TEST(ShadingTest, ColoursAtChosenPoints) {
    const Rgb white{255, 255, 255};
    const struct {
        const char* what;
        std::string shading;
        std::vector<std::string> more;
        std::vector<Probe> probes;
    } cases[] = {
        {"axial, extended",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 100 0] /Function " + kRedToBlue +
             " /Extend [true true] >>",
         {},
         {{5, 50, {255, 0, 0}},
          {20, 50, {255, 0, 0}},
          {60, 10, {128, 0, 127}},
          {100, 90, {0, 0, 255}},
          {120, 50, {0, 0, 255}}}},
        {"axial, not extended",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 100 0] /Function " + kRedToBlue +
             " >>",
         {},
         {{5, 50, white}, {60, 10, {128, 0, 127}}, {120, 50, white}}},
        {"radial, stitched function",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [64 64 0 64 64 40] /Function "
         "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions "
         "[<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 1 0] /N 1 >> "
         "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 1 >>] >> >>",
         {},
         {{64, 64, {246, 255, 0}},
          {85, 64, {0, 236, 19}},
          {103, 64, {0, 3, 252}},
          {120, 64, white}}},
        {"radial, extended outward",
         "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [64 64 10 64 64 30] /Function "
         "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Extend [true true] >>",
         {},
         {{64, 64, {0, 0, 0}}, {120, 64, white}, {83, 64, {121, 121, 121}}}},
        // A sampled function of two samples blends between them, as the
        // gradients office programs write need.
        {"axial, two samples",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 128 0] /Function 5 0 R >>",
         {"<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 /Range [0 1 0 1 0 1] "
          "/Length 6 >>\nstream\n" +
          std::string("\xff\x00\x00\x00\x00\xff", 6) + "\nendstream"},
         {{0, 50, {255, 0, 0}}, {64, 50, {125, 0, 130}}, {127, 50, {1, 0, 254}}}},
        {"function-based under a matrix",
         "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [100 0 0 100 10 10] /Function 5 0 R >>",
         {"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 14 >>\nstream\n"
          "{ 0 3 1 roll }\nendstream"},
         {{5, 5, white},
          {11, 11, {0, 0, 0}},
          {60, 60, {0, 128, 128}},
          {109, 11, {0, 255, 0}},
          {120, 120, white}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> objects = {c.shading};
        objects.insert(objects.end(), c.more.begin(), c.more.end());
        Page page("/Resources << /Shading << /S 4 0 R >> >>", objects);
        page.run("/S sh");
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
            expectNear(rgbAt(page, p.x, p.y), p.want, 8);
        }
    }
}


bool chargeMeter(void* meter, std::uint64_t units) {
    auto* m = static_cast<WorkMeter*>(meter);
    m->charge(units);
    return !m->spent();
}

// The rows of a bitmap as one list of pixels.
std::vector<std::uint32_t> pixelsOf(const ShadeBitmap& bitmap) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < bitmap.height(); ++y)
        out.insert(out.end(), bitmap.row(y), bitmap.row(y) + bitmap.width());
    return out;
}

// A shading painted in bands of a few rows, its colours (or a mesh's
// triangles) worked out once and kept between them, gives the pixels of
// one painting of the whole area: for each kind of painting, and a
// function-based shading both along the axes and turned. The function
// (u, v) -> (u, uv, v) is bilinear, so that its grid's blend shows it
// within a level or two at every pixel.
TEST(ShadingTest, BandsPaintAsOneBitmap) {
    // Three triangles, eight-bit coordinates and colours over [0 100].
    std::string triangles;
    for (int v : {0, 5, 5, 255, 0, 0, 0, 95, 10, 0, 255, 0, 0, 50, 95, 0, 0, 255, 0, 95, 10, 0,
                  255, 0, 0, 95, 90, 255, 255, 0, 0, 50, 95, 0, 0, 255})
        triangles += char(v);
    const struct {
        const char* what;
        std::string shading;
        std::vector<std::string> more;
        Matrix toDevice;
        Matrix function{0, 0, 0, 0, 0, 0};  // a function-based shading's /Matrix
    } cases[] = {
        {"axial",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 90 70] /Function " + kRedToBlue +
             " /Extend [true false] >>",
         {},
         {1.3, 0, 0, -1.3, 3, 130}},
        {"radial",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [40 40 5 60 60 40] /Function " +
             kRedToBlue + " >>",
         {},
         {1, 0, 0, -1, 0, 128}},
        {"function-based along the axes",
         "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [90 0 0 -70 20 95] /Function 5 0 R >>",
         {"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 37 >>\nstream\n"
          "{ 2 copy mul 3 1 roll exch 3 1 roll }\nendstream"},
         {1, 0, 0, -1, 0, 128},
         {90, 0, 0, -70, 20, 95}},
        {"function-based, turned",
         "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [60 40 -40 60 60 10] /Function 5 0 R "
         ">>",
         {"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 37 >>\nstream\n"
          "{ 2 copy mul 3 1 roll exch 3 1 roll }\nendstream"},
         {1, 0, 0, -1, 0, 128},
         {60, 40, -40, 60, 60, 10}},
        {"free-form mesh",
         "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
         "/BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1] /Length " +
             std::to_string(triangles.size()) + " >>\nstream\n" + triangles + "\nendstream",
         {},
         {1.21, 0, 0, -1.17, 2.3, 125.6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> objects = {c.shading};
        objects.insert(objects.end(), c.more.begin(), c.more.end());
        Page page("", objects);
        std::unique_ptr<Shading> shading = Shading::read(page.doc.object(4));
        ASSERT_TRUE(shading);
        const int w = 120, h = 124;
        const IntPoint origin(3, 2);
        WorkMeter meter;
        ShadeBitmap whole;
        ASSERT_TRUE(whole.make(w, h));
        ASSERT_TRUE(shading->paint(whole, origin, c.toDevice, false, page.device, chargeMeter,
                                   &meter));
        const std::vector<std::uint32_t> want = pixelsOf(whole);
        EXPECT_NE(std::count(want.begin(), want.end(), 0u), std::ptrdiff_t(want.size()));
        if (shading->type() == 1) {
            const Matrix m = multiply(c.function, c.toDevice);
            const double det = m.a * m.d - m.b * m.c;
            int far = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const double dx = origin.x + x + 0.5 - m.e, dy = origin.y + y + 0.5 - m.f;
                    const double u = (dx * m.d - dy * m.c) / det, v = (dy * m.a - dx * m.b) / det;
                    if (u < 0.01 || u > 0.99 || v < 0.01 || v > 0.99)
                        continue;
                    const std::uint32_t p = whole.row(y)[x];
                    const int got[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
                    const double wanted[3] = {255 * u, 255 * u * v, 255 * v};
                    for (int k = 0; k < 3; ++k)
                        far += std::fabs(got[k] - wanted[k]) > 2;
                }
            }
            EXPECT_EQ(far, 0);
        }

        Shading::Memo memo;
        if (shading->type() >= 4) {
            ASSERT_TRUE(shading->keepMesh(memo, origin, w, h, c.toDevice, page.device, chargeMeter,
                                          &meter));
        }
        std::vector<std::uint32_t> got;
        ShadeBitmap band;
        for (int y = 0; y < h; y += 9) {
            ASSERT_TRUE(band.make(w, std::min(9, h - y)));
            ASSERT_TRUE(shading->paint(band, IntPoint(origin.x, origin.y + y), c.toDevice, false,
                                       page.device, chargeMeter, &meter, &memo));
            const std::vector<std::uint32_t> rows = pixelsOf(band);
            got.insert(got.end(), rows.begin(), rows.end());
        }
        EXPECT_TRUE(got == want);
    }
}

}  // namespace
}  // namespace vistrel
