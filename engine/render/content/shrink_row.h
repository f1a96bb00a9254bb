// The horizontal shrinking of an image row by a box filter: a source pixel
// supplies dstWidth units, an output pixel takes width units. The plain
// loop, and its SSE2 form for colour rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/vectors.h"

namespace vistrel {

// The source pixels of one pixel of a scaled row. Shrinking: the source
// pixel that completes it and the units of that pixel it takes (a source
// pixel has dstWidth units, an output pixel width units; all dstWidth when
// it ends exactly there). Enlarging: the two source pixels blended and the
// first one's weight in units of 1/1024 (1024: a copy of the first).
struct ScaleColumn {
    std::int32_t source = 0;
    std::int32_t next = 0;
    std::uint32_t weight = 0;
};

// floor(n / width) by a multiplication with ceil(2^55 / width), for n below
// 256 x width: with the reciprocal's excess e below the width, n x e stays
// below 2^55 while the width is below 2^23, so the product's top bits are
// the quotient; wider rows divide.
inline constexpr int kReciprocalShift = 55;

// A shrinking planned for rows of `width` source pixels to `dstWidth`
// (columns: one a pixel of the output).
struct ShrinkPlan {
    const ScaleColumn* columns = nullptr;
    std::int32_t width = 0;
    std::int32_t dstWidth = 0;
    // ceil(2^55 / width) (0: too wide for it, divided).
    std::uint64_t reciprocal = 0;
    // For the vectors: ceil(2^shift / width), which divides a sum below 256
    // x width with a 32 x 32-bit multiplication (0: the sums or weights do
    // not fit the vectors' lanes).
    std::uint32_t magic = 0;
    std::int32_t shift = 0;
    // The most source pixels an output pixel takes (with the one that
    // completes it).
    std::int32_t longest = 0;
};

// The most source pixels a column of the grey vector form takes: one
// 16-byte read.
inline constexpr std::int32_t kGreyVectorColumn = 16;

// One row of source pixels of Components bytes (grey, or red, green, blue
// first) shrunk into out (grey, or blue, green, red): each output pixel is
// the units of the source pixel that completed the one before, the pixels
// inside it (dstWidth units each) and the units of the pixel that completes
// it, width units in all, their sum divided by the width, rounded, so that
// a flat row keeps its value exactly.
template <int Components>
void shrinkRowPlain(const std::uint8_t* src, std::uint8_t* out, const ShrinkPlan& plan);
#if VISTREL_SSE2
// shrinkRowPlain for colour rows (Components 3 or 4) whose plan has a magic
// number.
template <int Components>
void shrinkColourRowSse2(const std::uint8_t* src, std::uint8_t* out, const ShrinkPlan& plan);
// shrinkRowPlain for grey rows whose plan takes at most kGreyVectorColumn
// source pixels an output pixel.
void shrinkGreyRowSse2(const std::uint8_t* src, std::uint8_t* out, const ShrinkPlan& plan);
#endif

// The shrinking the engine uses: rows in the SSE2 forms where they are
// built and planned.
template <int Components>
void shrinkRow(const std::uint8_t* src, std::uint8_t* out, const ShrinkPlan& plan) {
#if VISTREL_SSE2
    if constexpr (Components != 1) {
        if (plan.magic != 0) {
            shrinkColourRowSse2<Components>(src, out, plan);
            return;
        }
    } else {
        if (plan.longest <= kGreyVectorColumn) {
            shrinkGreyRowSse2(src, out, plan);
            return;
        }
    }
#endif
    shrinkRowPlain<Components>(src, out, plan);
}

}  // namespace vistrel
