// The rasterising of an image turned by an angle other than a quarter turn
// (rotation mode 3 and above): each pixel of the bounding box takes the
// pixel of the upright image it falls on, or a blend of it and its
// neighbour.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vistrel {

// The pixels of a DIB, rows from the top.
struct DibPixels {
    std::uint8_t* bits = nullptr;
    std::size_t stride = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerPixel = 0;
    std::uint8_t* row(std::int32_t y) const { return bits + std::size_t(y) * stride; }
};

// Fills box from source, the image drawn upright, for the device edges A,
// B, C, D of its sides: box pixel (col, row) lies at (x0 + col, y0 + row)
// from the image's origin. Pixels of the parallelogram's far edges take
// the edge's pixel; beyond, the source lies outside and nothing is written.
// With blend (rotation mode 4 and above), a pixel inside blends the two
// source pixels along the axis the walk along a box row moves fastest on.
void rasteriseRotated(const std::int64_t edge[4], const DibPixels& source, const DibPixels& box,
                      std::int64_t x0, std::int64_t y0, bool blend);

}  // namespace vistrel
