// The 16-grey format's conversion of a row of 32-bit page pixels: each
// pixel's 4-bit grey (weightedSum >> 14) becomes the device value 15 less
// it, packed two to a byte (the first in the top bits), and the preview
// colour of its grey may be painted over the pixel.
#pragma once

#include <cstdint>

#include "engine/core/vectors.h"

namespace vistrel {

// The row's n pixels at px in blocks of eight, as far as whole blocks reach:
// their packed bytes go to out, which moves past them, and with paint each
// pixel takes previewByGrey[its grey] (4 bytes). Returns the pixels done.
// The plain loop, and the SSE2 form, in which a block of eight pixels equal
// to the last block of one pixel takes that block's bytes without the sums.
std::int32_t grey16BlocksPlain(std::uint8_t* px, std::int32_t n, std::uint8_t*& out,
                               const std::uint32_t* previewByGrey, bool paint);
#if VISTREL_SSE2
std::int32_t grey16BlocksSse2(std::uint8_t* px, std::int32_t n, std::uint8_t*& out,
                              const std::uint32_t* previewByGrey, bool paint);
#endif

inline std::int32_t grey16Blocks(std::uint8_t* px, std::int32_t n, std::uint8_t*& out,
                                 const std::uint32_t* previewByGrey, bool paint) {
#if VISTREL_SSE2
    return grey16BlocksSse2(px, n, out, previewByGrey, paint);
#else
    return grey16BlocksPlain(px, n, out, previewByGrey, paint);
#endif
}

}  // namespace vistrel
