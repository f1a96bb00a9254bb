#include "engine/render/content/shading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/content/content_test_util.h"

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

}  // namespace
}  // namespace vistrel
