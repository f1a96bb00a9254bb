// Where an image goes on the device: its edges from the image matrix, how
// it is turned, and the size and corner of the DIB it is drawn through.
#pragma once

#include <cstdint>

#include "engine/render/raster/geometry.h"

namespace vistrel {

// Orientation bits: which device edges are not 0, and drawn rotated.
enum : std::int32_t {
    kImageEdgeA = 1,
    kImageEdgeB = 2,
    kImageEdgeC = 4,
    kImageEdgeD = 8,
    kImageRotated = 16,
    kImageUpright = kImageEdgeA | kImageEdgeD,
    kImageQuarterTurn = kImageEdgeB | kImageEdgeC
};

struct ImagePlacement {
    // A, B, C, D: the device edges of the image's sides; e', f': the rounded
    // origin.
    std::int64_t edge[4] = {1, 0, 0, 1};
    IntPoint origin;
    // The orientation of the edges alone, and as the image is drawn under
    // the rotation mode (upright, a quarter turn, or rotated).
    std::int32_t edgeOrientation = 0;
    std::int32_t orientation = 0;
    // The DIB's top-left corner relative to the drawing origin.
    IntPoint position;
    // The DIB's size, and the size the rows are scaled to (the DIB's, or
    // its turn for rows that run along the device's y axis); not yet
    // checked against the caps.
    std::int64_t dibWidth = 0;
    std::int64_t dibHeight = 0;
    std::int64_t dstWidth = 0;
    std::int64_t dstHeight = 0;
};

// The placement of an image of width x height samples (both at least 1)
// under the device matrix (a b c d e f; null: the source size, upright) and
// the rotation mode ("ImageRotationMode": 0 and 1 draw turned images
// upright, 2 also draws quarter turns, 3 and above rasterise other turns).
ImagePlacement placeImage(const double* matrix, std::int32_t width, std::int32_t height,
                          std::int32_t rotationMode);

}  // namespace vistrel
