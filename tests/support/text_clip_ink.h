// Where the ink of text_clip.pdf (tests/fixtures/make_render_fixtures.py)
// lies on its page drawn at a zoom: the text of a table cell clipped by
// "re W n" at x = 120 and a line of text under the triangle (20 16)
// (120 16) (120 46), on a page 120 points high.
#pragma once

#include <string>

namespace vistrel::testing {

struct TextClipInk {
    int outside = 0;  // dark pixels outside both clips
    std::string firstOutside;
    int cell = 0;      // dark pixels well inside the cell
    int triangle = 0;  // dark pixels inside the triangle
};

// grey(x, y): the pixel's grey level, 0 to 255; below 160 counts as ink.
template <class Grey>
TextClipInk textClipInk(int width, int height, double zoom, Grey grey) {
    // Two pixels in points: device points are rounded with half a pixel
    // more, and a clip holds the pixels its edges cross, as a fill does.
    const double pixel = 2.0 / zoom;
    TextClipInk ink;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (grey(x, y) >= 160)
                continue;
            // The pixel's centre in points.
            const double ux = (x + 0.5) / zoom, uy = 120 - (y + 0.5) / zoom;
            bool inside;
            if (uy > 70 - pixel && uy < 94 + pixel) {
                // The cell's row; its frame of 0.5 points reaches 120.25.
                inside = ux < 120.25 + pixel;
                ink.cell += ux > 22 && ux < 118 && uy > 72 && uy < 92;
            } else {
                inside =
                    uy > 16 - pixel && ux < 120 + pixel && uy < 16 + (ux - 20) * 0.3 + pixel;
                ink.triangle += inside;
            }
            if (!inside && ink.outside++ == 0)
                ink.firstOutside = std::to_string(x) + ", " + std::to_string(y);
        }
    }
    return ink;
}

}  // namespace vistrel::testing
