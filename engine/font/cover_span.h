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

namespace cover_span_detail {

// Adds coverage, saturating at 255.
inline void gain(std::uint8_t& pixel, std::int64_t amount) {
    if (amount > 0)
        pixel = std::uint8_t(std::min<std::int64_t>(255, pixel + amount));
}

inline void coverFullPlain(std::uint8_t* row, std::int64_t from, std::int64_t to,
                           std::int32_t step) {
    for (std::int64_t i = from; i < to; ++i)
        gain(row[i], step);
}

// coverSpan with the full pixels [from, to) between the ends covered by
// full(row, from, to, step).
template <typename Full>
[[gnu::always_inline]] inline void cover(std::uint8_t* row, std::int32_t width, double xa,
                                         double xb, std::int32_t step, Full full) {
    const std::int64_t ia = truncated(xa), ib = truncated(xb);
    auto at = [&](std::int64_t i) -> std::uint8_t* {
        return std::uint64_t(i) < std::uint64_t(width) ? row + i : nullptr;
    };
    // Within the row, an end lies less than two pixels from its pixel's
    // left edge, so the amounts convert as they are.
    if (ia == ib) {
        if (std::uint8_t* p = at(ia))
            gain(*p, std::int64_t((xb - xa) * step));
        return;
    }
    // The full pixels between the ends are covered first: the wide load
    // there would otherwise wait on the byte just written at the right end.
    // The ends are other pixels, so the order changes no value.
    full(row, std::max<std::int64_t>(ia + 1, 0), std::min<std::int64_t>(ib, width), step);
    if (std::uint8_t* p = at(ia))
        gain(*p, std::int64_t((double(ia) - xa + 1) * step));
    if (std::uint8_t* p = at(ib))
        gain(*p, std::int64_t((xb - double(ib)) * step));
}

}  // namespace cover_span_detail

// Covers [xa, xb) of one pixel row (pixel units, one pixel of left margin
// already added) with `step` per full pixel, adding with saturation at 255.
// The row's buffer holds 15 bytes past `width` that may be read and written
// again unchanged. The plain loop, and the SSE2 form that covers the full
// pixels sixteen at a time.
inline void coverSpanPlain(std::uint8_t* row, std::int32_t width, double xa, double xb,
                           std::int32_t step) {
    cover_span_detail::cover(row, width, xa, xb, step, cover_span_detail::coverFullPlain);
}

#if VISTREL_SSE2
[[gnu::always_inline]] inline void coverSpanSse2(std::uint8_t* row, std::int32_t width, double xa,
                                                 double xb, std::int32_t step) {
    cover_span_detail::cover(
        row, width, xa, xb, step,
        [](std::uint8_t* pixels, std::int64_t from, std::int64_t to, std::int32_t amount) {
            if (amount <= 0 || amount > 255 || from >= to) {
                cover_span_detail::coverFullPlain(pixels, from, to, amount);
                return;
            }
            // Sixteen pixels at a time, added with saturation.
            const __m128i add = _mm_set1_epi8(char(amount));
            std::int64_t i = from;
            for (; i + 16 <= to; i += 16) {
                auto* p = reinterpret_cast<__m128i*>(pixels + i);
                _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
            }
            // The last few at once, nothing added past them.
            if (i < to) {
                const __m128i lanes =
                    _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
                const __m128i live = _mm_cmplt_epi8(lanes, _mm_set1_epi8(char(to - i)));
                auto* p = reinterpret_cast<__m128i*>(pixels + i);
                _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), _mm_and_si128(add, live)));
            }
        });
}
#endif

[[gnu::always_inline]] inline void coverSpan(std::uint8_t* row, std::int32_t width, double xa,
                                             double xb, std::int32_t step) {
#if VISTREL_SSE2
    coverSpanSse2(row, width, xa, xb, step);
#else
    coverSpanPlain(row, width, xa, xb, step);
#endif
}

}  // namespace vistrel
