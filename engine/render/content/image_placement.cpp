#include "engine/render/content/image_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vistrel {

ImagePlacement placeImage(const double* matrix, std::int32_t width, std::int32_t height,
                          std::int32_t rotationMode) {
    ImagePlacement p;
    std::int64_t a, b, c, d;
    IntPoint corner;
    std::int32_t orientation;
    if (matrix) {
        // Terms clamped to the device range before rounding.
        const std::int64_t e = roundCoord(matrix[4]), f = roundCoord(matrix[5]);
        a = roundCoord(matrix[0] + matrix[4]) - e;
        b = roundCoord(matrix[1] + matrix[5]) - f;
        c = roundCoord(matrix[2] + matrix[4]) - e;
        d = roundCoord(matrix[3] + matrix[5]) - f;
        p.origin = IntPoint(std::int32_t(e), std::int32_t(f));
        bool edges[4] = {a != 0, b != 0, c != 0, d != 0};
        // A side whose device extent rounds to nothing but is not nothing
        // keeps the edge of its larger term with no length: the image covers
        // one pixel that way, where its exact edges lie (both round to it).
        // Drawn turned by another angle, that edge is one pixel long.
        for (int side = 0; side < 2; ++side) {
            const double x = matrix[2 * side], y = matrix[2 * side + 1];
            if (edges[2 * side] || edges[2 * side + 1] || !std::isfinite(x) || !std::isfinite(y) ||
                (x == 0 && y == 0))
                continue;
            edges[std::fabs(x) >= std::fabs(y) ? 2 * side : 2 * side + 1] = true;
        }
        orientation = (edges[0] ? kImageEdgeA : 0) | (edges[1] ? kImageEdgeB : 0) |
                      (edges[2] ? kImageEdgeC : 0) | (edges[3] ? kImageEdgeD : 0);
        if (orientation != kImageUpright && orientation != kImageQuarterTurn) {
            std::int64_t* terms[4] = {&a, &b, &c, &d};
            for (int i = 0; i < 4; ++i) {
                if (edges[i] && *terms[i] == 0)
                    *terms[i] = matrix[i] < 0 ? -1 : 1;
            }
        }
        corner =
            IntPoint(clampCoord(e + std::min<std::int64_t>(a, 0) + std::min<std::int64_t>(c, 0)),
                     clampCoord(f + std::min<std::int64_t>(b, 0) + std::min<std::int64_t>(d, 0)));
    } else {
        a = std::int64_t(width) - 1;
        b = c = 0;
        d = 1 - std::int64_t(height);
        p.origin = IntPoint(0, clampCoord(std::int64_t(height) - 1));
        corner = IntPoint(0, 0);
        orientation = kImageUpright;
    }
    p.edge[0] = a;
    p.edge[1] = b;
    p.edge[2] = c;
    p.edge[3] = d;
    p.edgeOrientation = orientation;

    std::int64_t dibW, dibH, dstW, dstH;
    if (orientation == kImageUpright) {
        dibW = dstW = std::llabs(a) + 1;
        dibH = dstH = std::llabs(d) + 1;
    } else if (orientation == kImageQuarterTurn) {
        dibW = std::llabs(c) + 1;
        dibH = std::llabs(b) + 1;
        if (rotationMode >= 2) {
            // Source rows run along the device's y axis.
            dstW = dibH;
            dstH = dibW;
        } else {
            dstW = dibW;
            dstH = dibH;
            orientation = kImageUpright;
        }
    } else {
        const double da = double(a), db = double(b), dc = double(c), dd = double(d);
        dibW = dstW = std::int64_t(std::ceil(std::sqrt(da * da + db * db)));
        dibH = dstH = std::int64_t(std::ceil(std::sqrt(dc * dc + dd * dd)));
        if (rotationMode >= 3) {
            orientation |= kImageRotated;
        } else {
            // Upright, centred in the bounding box.
            const std::int64_t boxW = std::llabs(a) + std::llabs(c) + 1;
            const std::int64_t boxH = std::llabs(b) + std::llabs(d) + 1;
            corner = IntPoint(clampCoord(corner.x + (boxW - dibW) / 2),
                              clampCoord(corner.y + (boxH - dibH) / 2));
            orientation = kImageUpright;
        }
    }
    p.orientation = orientation;
    p.position = corner;
    p.dibWidth = dibW;
    p.dibHeight = dibH;
    p.dstWidth = dstW;
    p.dstHeight = dstH;
    return p;
}

}  // namespace vistrel
