// The scaling of an image's rows to its size on the device: across, each
// row by the columns planned for its width (a box filter shrinking, a blend
// of two pixels enlarging), and down, the rows summed by weight into the
// output row under way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/render/content/shrink_row.h"

namespace vistrel {

class RowScaler {
public:
    // Plans rows of width source pixels of `components` bytes (1, 3 or 4)
    // scaled to dstWidth; false when out of memory.
    bool plan(std::int32_t width, std::int32_t dstWidth, std::int32_t components);
    void reset();

    // Scales one row of width source pixels (grey, or red, green, blue
    // first) into out, dstWidth pixels (grey, or blue, green, red).
    void scale(const std::uint8_t* src, std::uint8_t* out) const;

    // The shrinking planned (no columns when not shrinking).
    const ShrinkPlan& shrinkPlan() const { return shrink_; }

private:
    template <int Components>
    void scaleOf(const std::uint8_t* src, std::uint8_t* out) const;
    // Sets the plan's magic number and shift for the columns planned, which
    // take up to `longest` source pixels.
    void planShrinkVectors(std::int32_t longest);

    std::int32_t width_ = 0;
    std::int32_t dstWidth_ = 0;
    std::int32_t components_ = 0;
    // How each pixel of a scaled row is made from the source row (none when
    // the widths are equal): the same for every row.
    std::unique_ptr<ScaleColumn[]> columns_;
    ShrinkPlan shrink_;
};

// The vertical scaling's row arithmetic, for rows that do not overlap.
// sum += row * weight for every byte (weights up to 1024).
void addWeightedRow(std::uint32_t* __restrict sum, const std::uint8_t* __restrict row,
                    std::size_t n, std::int32_t weight);
// In one pass over the row that completes an output row: out = (sum + row
// * weight) / 1024 rounded, for sums whose weights add up to 1024 (at most
// 255), and sum = row * rest, the start of the next output row.
void finishWeightedRow(std::uint8_t* __restrict out, std::uint32_t* __restrict sum,
                       const std::uint8_t* __restrict row, std::size_t n, std::int32_t weight,
                       std::int32_t rest);

}  // namespace vistrel
