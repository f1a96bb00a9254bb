// A row of 24-bit pixels in the bitmap's order (blue, green, red) turned
// into the image files' order (red, green, blue). The plain loop, and its
// SSE2 form, five pixels a step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/vectors.h"

namespace vistrel {

void bgrToRgbPlain(const std::uint8_t* bgr, std::size_t pixels, std::uint8_t* rgb);
#if VISTREL_SSE2
void bgrToRgbSse2(const std::uint8_t* bgr, std::size_t pixels, std::uint8_t* rgb);
#endif

inline void bgrToRgb(const std::uint8_t* bgr, std::size_t pixels, std::uint8_t* rgb) {
#if VISTREL_SSE2
    bgrToRgbSse2(bgr, pixels, rgb);
#else
    bgrToRgbPlain(bgr, pixels, rgb);
#endif
}

}  // namespace vistrel
