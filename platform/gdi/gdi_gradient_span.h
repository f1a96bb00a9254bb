// A span of a Gouraud triangle on a 32-bit bitmap: n pixels whose four
// channels (red, green, blue, alpha) start at `start` and change by `step`
// a pixel, in fixed point with 16 bits below the byte a pixel takes
// (rounding already added). Every value along the span lies in [0, 2^24),
// so no pixel needs clamping. Each pixel is written blue, green, red,
// alpha. The plain loop, and the SSE2 form, four pixels at a time.
#pragma once

#include <cstdint>

namespace win {

void gradientSpanPlain(std::uint8_t* out, int n, const std::int32_t start[4],
                       const std::int32_t step[4]);
#if defined(__SSE2__)
void gradientSpanSse2(std::uint8_t* out, int n, const std::int32_t start[4],
                      const std::int32_t step[4]);
#endif

// The form the stand-in uses, chosen when it is built.
inline void gradientSpan(std::uint8_t* out, int n, const std::int32_t start[4],
                         const std::int32_t step[4]) {
#if defined(__SSE2__)
    gradientSpanSse2(out, n, start, step);
#else
    gradientSpanPlain(out, n, start, step);
#endif
}

}  // namespace win
