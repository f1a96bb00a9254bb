/*
 * Writes scaled image rows into a DIB's pixel bytes, mirrored or turned a quarter as the placement
 * asks. start fixes the first pixel and the byte steps along and between rows; writeRow and
 * writeBlendedRow then each put one row and advance; startAs carries that position over to a
 * second buffer.
 */
#include "engine/render/content/image_blit.h"

#include <cstring>

#include "engine/render/content/image_placement.h"

namespace vistrel {

void DibRowWriter::start(std::uint8_t* bits, std::size_t stride, std::int32_t bytesPerPixel,
                         std::int32_t dibWidth, std::int32_t dibHeight, std::int32_t dstWidth,
                         std::int32_t dstHeight, std::int32_t orientation,
                         const std::int64_t edge[4]) {
    const std::int64_t a = edge[0], b = edge[1], c = edge[2], d = edge[3];
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;
    bytesPerPixel_ = bytesPerPixel;
    // Where the first pixel of the first row goes, and the steps from it.
    const std::ptrdiff_t px = bytesPerPixel, rows = std::ptrdiff_t(stride);
    const std::ptrdiff_t lastColumn = std::ptrdiff_t(dibWidth - 1) * px;
    const std::ptrdiff_t lastRow = std::ptrdiff_t(dibHeight - 1) * rows;
    std::ptrdiff_t first = 0;
    // A negative a starts at the last column and steps left, a positive d starts at the last row
    // and steps up; e.g. with a < 0 and 4 pixels of 3 bytes, first is 9 and the pixel step is -3.
    if (orientation == kImageUpright) {
        pixelStep_ = a >= 0 ? px : -px;
        rowStep_ = d <= 0 ? rows : -rows;
        first = (a >= 0 ? 0 : lastColumn) + (d <= 0 ? 0 : lastRow);
    } else if (orientation == kImageQuarterTurn) {
        rowStep_ = c <= 0 ? px : -px;
        pixelStep_ = b >= 0 ? rows : -rows;
        first = (c <= 0 ? 0 : lastColumn) + (b >= 0 ? 0 : lastRow);
    } else {
        pixelStep_ = px;
        rowStep_ = rows;
    }
    cursor_ = bits + first;
    rowsWritten_ = 0;
}

void DibRowWriter::startAs(const DibRowWriter& other, const std::uint8_t* otherBits,
                           std::uint8_t* bits) {
    *this = other;
    cursor_ = other.cursor_ && bits ? bits + (other.cursor_ - otherBits) : nullptr;
}

std::ptrdiff_t DibRowWriter::writeRow(const std::uint8_t* scaledRow) {
    if (rowsWritten_ >= dstHeight_)
        return rowStep_;
    const std::size_t px = std::size_t(bytesPerPixel_);
    if (pixelStep_ == std::ptrdiff_t(px)) {
        std::memcpy(cursor_, scaledRow, std::size_t(dstWidth_) * px);
    } else {
        for (std::int32_t x = 0; x < dstWidth_; ++x)
            std::memcpy(cursor_ + x * pixelStep_, scaledRow + std::size_t(x) * px, px);
    }
    // The cursor advances only while rows remain, so it never moves past the last row; calls after
    // dstHeight_ rows write nothing.
    if (++rowsWritten_ < dstHeight_)
        cursor_ += rowStep_;
    return rowStep_;
}

std::ptrdiff_t DibRowWriter::writeBlendedRow(std::uint8_t* previous, const std::uint8_t* next,
                                             std::int32_t weight) {
    if (weight <= 0)
        return writeRow(previous);
    if (weight >= 1024)
        return writeRow(next);
    // The weight is in 1024ths, and the blend is written back into previous: p=100, next=200 and
    // weight=512 give 100 + (100*512 >> 10) = 150.
    const std::size_t n = std::size_t(dstWidth_) * std::size_t(bytesPerPixel_);
    for (std::size_t i = 0; i < n; ++i) {
        const int p = previous[i];
        previous[i] = std::uint8_t(p + (((int(next[i]) - p) * weight) >> 10));
    }
    return writeRow(previous);
}

}  // namespace vistrel
