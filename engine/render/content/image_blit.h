// The writing of an image's scaled rows into the DIB the device blits:
// upright rows go along the DIB's rows, a quarter turn's along its columns,
// in the directions the image's edges give.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vistrel {

class DibRowWriter {
public:
    // Starts at the first row's first pixel for a DIB (bits, stride, pixels
    // of bytesPerPixel bytes, dibWidth x dibHeight) taking dstHeight rows of
    // dstWidth pixels, in the orientation (upright, a quarter turn, or
    // rotated: drawn upright) and device edges A, B, C, D of the image.
    void start(std::uint8_t* bits, std::size_t stride, std::int32_t bytesPerPixel,
               std::int32_t dibWidth, std::int32_t dibHeight, std::int32_t dstWidth,
               std::int32_t dstHeight, std::int32_t orientation, const std::int64_t edge[4]);
    // The same writing into a copy of the DIB at bits, with as many rows
    // written.
    void startAs(const DibRowWriter& other, const std::uint8_t* otherBits, std::uint8_t* bits);
    void stop() { cursor_ = nullptr; }

    // Writes a scaled row (blue, green, red or grey) at the cursor and moves
    // the cursor on; the row step. Never more rows than the DIB has,
    // whatever the scaling steps add up to.
    std::ptrdiff_t writeRow(const std::uint8_t* scaledRow);
    // Writes previous + (next - previous) * weight / 1024, made in previous.
    std::ptrdiff_t writeBlendedRow(std::uint8_t* previous, const std::uint8_t* next,
                                   std::int32_t weight);

    std::int32_t rowsWritten() const { return rowsWritten_; }
    void setRowsWritten(std::int32_t rows) { rowsWritten_ = rows; }

private:
    std::uint8_t* cursor_ = nullptr;
    std::int32_t rowsWritten_ = 0;
    std::int32_t dstWidth_ = 0;
    std::int32_t dstHeight_ = 0;
    std::int32_t bytesPerPixel_ = 0;
    std::ptrdiff_t pixelStep_ = 0;
    std::ptrdiff_t rowStep_ = 0;
};

}  // namespace vistrel
