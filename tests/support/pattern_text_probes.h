// Colours at chosen points of text painted in patterns, for the pages of
// text_probes.pdf and type3_pattern.pdf (tests/fixtures/
// make_shading_fixtures.py), shared by the file road's test and the
// control's so that both check the same pixels.
//
// text_probes.pdf, 240 x 100 points a page: page 1 an embedded TrueType
// subset, page 2 Helvetica-Bold from the engine's outline fonts, page 3 a
// Type 0 font over a CIDFontType2 subset. Each shows the letter I, 100
// points, from x = 10, 48, 86, 124, 162 and 200: filled in an axial shading
// (red at x = 0 to blue at 240), filled in a tiling pattern of vertical
// stripes (green where x mod 8 < 4, else blue), stroked 3 points wide in
// each, and in mode 7 before a fill of the slot in each. The stems lie
// within x + 9.3 to x + 18.9 (pages 1 and 3) and x + 6.3 to x + 21.3
// (page 2; x + 9 to x + 23 in the face the control's test finds for
// Helvetica-Bold, so page 2's strokes are probed on their right edges, where
// both faces' strokes lie), from y = 15 to 88.
//
// type3_pattern.pdf, 200 x 200 points: Type 3 glyphs 40 points high
// (a square with a hole, a triangle, an image mask, a stroked frame) at
// y = 155 in an axial shading (red at x = 10 to blue at 190), at y = 110 in
// a tiling pattern of 3-point green squares every 5 points, the frame
// stroked in that pattern at x = 130, and the square and the image mask
// turned by 30 degrees from (40, 30) in the shading.
#pragma once

#include <string_view>

namespace vistrel::testing {

struct PatternTextProbe {
    const char* file;
    int page;
    double x, y;  // points from the page's lower left corner
    int r, g, b;
    const char* what;
};

// Page heights in points: text_probes.pdf 100, type3_pattern.pdf 200.
inline double patternTextPageHeight(const char* file) {
    return std::string_view(file) == "type3_pattern.pdf" ? 200 : 100;
}

inline constexpr PatternTextProbe kPatternTextProbes[] = {
    // Every font: the same points in the stems and beside them.
    {"text_probes.pdf", 1, 24, 50, 229, 0, 26, "TrueType filled in the shading"},
    {"text_probes.pdf", 1, 58, 50, 0, 153, 0, "TrueType filled in the tiling, green stripe"},
    {"text_probes.pdf", 1, 62, 50, 0, 0, 255, "TrueType filled in the tiling, blue stripe"},
    {"text_probes.pdf", 1, 95, 50, 154, 0, 101, "TrueType stroked in the shading"},
    {"text_probes.pdf", 1, 100, 50, 255, 255, 255, "TrueType stroked: the stem is not filled"},
    {"text_probes.pdf", 1, 133, 50, 0, 0, 255, "TrueType stroked in the tiling"},
    {"text_probes.pdf", 1, 138, 50, 255, 255, 255, "TrueType stroked in the tiling: no fill"},
    {"text_probes.pdf", 1, 176, 50, 67, 0, 188, "TrueType clip, the shading filled through"},
    {"text_probes.pdf", 1, 165, 50, 255, 255, 255, "TrueType clip: the fill beside the stem"},
    {"text_probes.pdf", 1, 210, 50, 0, 153, 0, "TrueType clip, the tiling filled through"},
    {"text_probes.pdf", 1, 214, 50, 0, 0, 255, "TrueType clip, the tiling's blue stripe"},
    {"text_probes.pdf", 1, 204, 50, 255, 255, 255, "TrueType clip: the tiling beside the stem"},
    {"text_probes.pdf", 2, 24, 50, 229, 0, 26, "Type 1 filled in the shading"},
    {"text_probes.pdf", 2, 58, 50, 0, 153, 0, "Type 1 filled in the tiling, green stripe"},
    {"text_probes.pdf", 2, 62, 50, 0, 0, 255, "Type 1 filled in the tiling, blue stripe"},
    {"text_probes.pdf", 2, 107.5, 50, 141, 0, 114, "Type 1 stroked in the shading"},
    {"text_probes.pdf", 2, 100, 50, 255, 255, 255, "Type 1 stroked: the stem is not filled"},
    {"text_probes.pdf", 2, 145.5, 50, 0, 153, 0, "Type 1 stroked in the tiling"},
    {"text_probes.pdf", 2, 138, 50, 255, 255, 255, "Type 1 stroked in the tiling: no fill"},
    {"text_probes.pdf", 2, 176, 50, 67, 0, 188, "Type 1 clip, the shading filled through"},
    {"text_probes.pdf", 2, 165, 50, 255, 255, 255, "Type 1 clip: the fill beside the stem"},
    {"text_probes.pdf", 2, 210, 50, 0, 153, 0, "Type 1 clip, the tiling filled through"},
    {"text_probes.pdf", 2, 214, 50, 0, 0, 255, "Type 1 clip, the tiling's blue stripe"},
    {"text_probes.pdf", 2, 204, 50, 255, 255, 255, "Type 1 clip: the tiling beside the stem"},
    {"text_probes.pdf", 3, 24, 50, 229, 0, 26, "CID filled in the shading"},
    {"text_probes.pdf", 3, 58, 50, 0, 153, 0, "CID filled in the tiling, green stripe"},
    {"text_probes.pdf", 3, 62, 50, 0, 0, 255, "CID filled in the tiling, blue stripe"},
    {"text_probes.pdf", 3, 95, 50, 154, 0, 101, "CID stroked in the shading"},
    {"text_probes.pdf", 3, 100, 50, 255, 255, 255, "CID stroked: the stem is not filled"},
    {"text_probes.pdf", 3, 133, 50, 0, 0, 255, "CID stroked in the tiling"},
    {"text_probes.pdf", 3, 138, 50, 255, 255, 255, "CID stroked in the tiling: no fill"},
    {"text_probes.pdf", 3, 176, 50, 67, 0, 188, "CID clip, the shading filled through"},
    {"text_probes.pdf", 3, 165, 50, 255, 255, 255, "CID clip: the fill beside the stem"},
    {"text_probes.pdf", 3, 210, 50, 0, 153, 0, "CID clip, the tiling filled through"},
    {"text_probes.pdf", 3, 214, 50, 0, 0, 255, "CID clip, the tiling's blue stripe"},
    {"text_probes.pdf", 3, 204, 50, 255, 255, 255, "CID clip: the tiling beside the stem"},
    // Type 3 glyphs paint the pattern as their procedures fill, stroke and
    // mask, the pattern in the page's space.
    {"type3_pattern.pdf", 1, 18, 175, 243, 0, 12, "Type 3 square in the shading"},
    {"type3_pattern.pdf", 1, 30, 175, 255, 255, 255, "Type 3 square's hole (even-odd)"},
    {"type3_pattern.pdf", 1, 70, 170, 169, 0, 86, "Type 3 triangle in the shading"},
    {"type3_pattern.pdf", 1, 104, 189, 121, 0, 134, "Type 3 image mask in the shading"},
    {"type3_pattern.pdf", 1, 96, 189, 255, 255, 255, "Type 3 image mask, a sample not marked"},
    {"type3_pattern.pdf", 1, 16, 116, 0, 153, 0, "Type 3 square in the tiling"},
    {"type3_pattern.pdf", 1, 136, 131, 0, 153, 0, "Type 3 frame stroked in the tiling"},
    {"type3_pattern.pdf", 1, 150, 130, 255, 255, 255, "Type 3 frame's inside"},
    {"type3_pattern.pdf", 1, 37.6, 51.8, 216, 0, 39, "Type 3 square turned, in the shading"},
    {"type3_pattern.pdf", 1, 47.3, 57.3, 255, 255, 255, "Type 3 square turned, its hole"},
};

}  // namespace vistrel::testing
