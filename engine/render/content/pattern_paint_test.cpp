#include "engine/render/content/pattern_paint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/content/content_test_util.h"

namespace vistrel {
namespace {

using Page = test::DocumentPage<test::CanvasGdiDevice>;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kGray = 0x808080;

struct Probe {
    int x, y;
    std::uint32_t want;  // 0x00BBGGRR
};

std::string tiling(const std::string& entries, const std::string& content) {
    return "<< /Type /Pattern /PatternType 1 /TilingType 1 /Resources << >> " + entries +
           " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// Fills, strokes aside, in a pattern colour: the pattern is painted within
// the path only, shading patterns with their /Background where the
// shading leaves the path, tiling cells repeated by their steps (coloured,
// or in the colour "scn" gives an uncoloured one), placed in the space of
// the content that paints: a form's as it was drawn. A pattern space
// without a chosen pattern paints nothing, as does an unknown pattern.
TEST(PatternPaintTest, FillsPaintThePatternWithinThePath) {
    const std::string redSquareCell =
        tiling("/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10", "1 0 0 rg 0 0 5 5 re f");
    const struct {
        const char* what;
        std::vector<std::string> objects;  // from 4 0 R on
        std::string resources;
        std::string content;
        std::vector<Probe> probes;
    } cases[] = {
        {"shading pattern with a background",
         {"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
          "/Coords [40 0 80 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
          "/C1 [0 0 1] /N 1 >> /Background [0 1 0] >> >>"},
         "/Pattern << /P 4 0 R >>",
         "/Pattern cs /P scn 20 20 80 80 re f",
         {{10, 50, kWhite},
          {39, 50, kGreen},
          {79, 50, kBlue},
          {80, 50, kGreen},
          {110, 50, kWhite}}},
        {"coloured tiling",
         {redSquareCell},
         "/Pattern << /P 4 0 R >>",
         "0.5 g 0 0 128 128 re f /Pattern cs /P scn 20 20 40 40 re f",
         {{22, 22, kRed}, {27, 22, kGray}, {32, 33, kRed}, {37, 37, kGray}, {62, 22, kGray}}},
        {"uncoloured tiling in the colour given",
         {tiling("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10", "0 0 5 5 re f")},
         "/Pattern << /P 4 0 R >> /ColorSpace << /U [/Pattern /DeviceRGB] >>",
         "/U cs 0 0 1 /P scn 20 20 40 40 re f",
         {{22, 22, kBlue}, {27, 22, kWhite}, {52, 52, kBlue}}},
        {"pattern in a form's space",
         {redSquareCell,
          "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 3 0] "
          "/Resources << /Pattern << /P 4 0 R >> >> /Length 33 >>\nstream\n"
          "/Pattern cs /P scn 0 0 40 10 re f\nendstream"},
         "/XObject << /F 5 0 R >>",
         "/F Do",
         {{3, 2, kRed}, {7, 2, kRed}, {9, 2, kWhite}, {14, 2, kRed}}},
        {"no pattern chosen",
         {redSquareCell},
         "/Pattern << /P 4 0 R >>",
         "/Pattern cs 20 20 40 40 re f",
         {{22, 22, kWhite}}},
        {"unknown pattern",
         {redSquareCell},
         "/Pattern << /P 4 0 R >>",
         "/Pattern cs /Q scn 20 20 40 40 re f",
         {{22, 22, kWhite}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Page page("/Resources << " + c.resources + " >>", c.objects);
        page.run(c.content);
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
            EXPECT_EQ(page.canvas.pixel(p.x, p.y), p.want);
        }
    }
}

// Cells far smaller than a pixel and far larger than the page are drawn
// once at a resolution the page can show and fill the path; the page's
// work stays bounded.
TEST(PatternPaintTest, CellsOfAnySize) {
    const struct {
        const char* what;
        std::string cell;
        std::uint32_t inside;
    } cases[] = {
        {"a thousandth of a unit",
         tiling("/PaintType 1 /BBox [0 0 0.001 0.001] /XStep 0.001 /YStep 0.001",
                "1 0 0 rg 0 0 0.001 0.001 re f"),
         kRed},
        {"a hundred thousand units",
         tiling("/PaintType 1 /BBox [0 0 100000 100000] /XStep 100000 /YStep 100000",
                "0 0 1 rg 0 0 100000 100000 re f"),
         kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Page page("/Resources << /Pattern << /P 4 0 R >> >>", {c.cell});
        page.run("/Pattern cs /P scn 10 10 100 100 re f");
        EXPECT_EQ(page.canvas.pixel(50, 50), c.inside);
        EXPECT_EQ(page.canvas.pixel(5, 5), kWhite);
        EXPECT_FALSE(page.in.workSpent());
    }
}

// A tiling cell is drawn once for all the fills that paint its pattern at
// one matrix, and again for another colour of an uncoloured cell.
TEST(PatternPaintTest, CellsAreKeptForFillsAlike) {
    const std::string cell =
        tiling("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10", "0 0 5 5 re f");
    Page page("/Resources << /Pattern << /P 4 0 R >> /ColorSpace << /U [/Pattern /DeviceRGB] >> >>",
              {cell});
    std::string content = "/U cs 1 0 0 /P scn";
    for (int i = 0; i < 2000; ++i)
        content += " 20 20 40 40 re f";
    page.run(content);
    EXPECT_EQ(page.in.tilingCells().size(), 1u);
    EXPECT_EQ(page.canvas.pixel(22, 22), kRed);
    page.run("/U cs 0 0 1 /P scn 20 70 40 40 re f");
    EXPECT_EQ(page.in.tilingCells().size(), 2u);
    EXPECT_EQ(page.canvas.pixel(22, 72), kBlue);
    EXPECT_EQ(page.canvas.pixel(22, 22), kRed);
}

}  // namespace
}  // namespace vistrel
