// The coverage of a glyph's pixel row by the spans between its outline's
// crossings, and the truncation of coordinates it rests on.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/core/vectors.h"

#if VISTREL_SSE2
#include <emmintrin.h>
#endif

namespace vistrel {

// A whole number within the 64-bit range the callers need (their values
// are bounded by the glyph-size cap or by the coordinate range).
inline std::int64_t toInt64(double whole) {
    constexpr double kLimit = 9.0e18;
    return std::int64_t(std::clamp(whole, -kLimit, kLimit));
}

// v truncated toward zero, beyond the 64-bit range clamped (toInt64),
// done outside the conversion's range.
std::int64_t truncatedOutside(double v);

// v truncated toward zero: the plain test of the range, and the SSE2
// conversion, which gives INT64_MIN for what it cannot convert, so that
// one integer test stands for both bounds.
inline std::int64_t truncatedPlain(double v) {
    return v > -9.0e18 && v < 9.0e18 ? std::int64_t(v) : truncatedOutside(v);
}
#if VISTREL_SSE2
inline std::int64_t truncatedSse2(double v) {
    const std::int64_t t = _mm_cvttsd_si64(_mm_set_sd(v));
    const bool inside = std::uint64_t(t) + 9000000000000000000u <= 18000000000000000000u;
    return inside ? t : truncatedOutside(v);
}
#endif

inline std::int64_t truncated(double v) {
#if VISTREL_SSE2
    return truncatedSse2(v);
#else
    return truncatedPlain(v);
#endif
}

// Covers [xa, xb) of one pixel row (pixel units, one pixel of left margin
// already added) with `step` per full pixel, adding with saturation at 255.
// The row's buffer holds 15 bytes past `width` that may be read and written
// again unchanged. The plain loop, and the SSE2 form that covers the full
// pixels sixteen at a time.
void coverSpanPlain(std::uint8_t* row, std::int32_t width, double xa, double xb, std::int32_t step);
#if VISTREL_SSE2
void coverSpanSse2(std::uint8_t* row, std::int32_t width, double xa, double xb, std::int32_t step);
#endif

inline void coverSpan(std::uint8_t* row, std::int32_t width, double xa, double xb,
                      std::int32_t step) {
#if VISTREL_SSE2
    coverSpanSse2(row, width, xa, xb, step);
#else
    coverSpanPlain(row, width, xa, xb, step);
#endif
}

}  // namespace vistrel
