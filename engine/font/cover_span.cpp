#include "engine/font/cover_span.h"

#include <cmath>

namespace vistrel {

std::int64_t truncatedOutside(double v) {
    return toInt64(std::trunc(v));
}

namespace {

// Adds coverage, saturating at 255.
void gain(std::uint8_t& pixel, std::int64_t amount) {
    if (amount > 0)
        pixel = std::uint8_t(std::min<std::int64_t>(255, pixel + amount));
}

void coverFullPlain(std::uint8_t* row, std::int64_t from, std::int64_t to, std::int32_t step) {
    for (std::int64_t i = from; i < to; ++i)
        gain(row[i], step);
}

// coverSpan with the full pixels [from, to) between the ends covered by
// full(row, from, to, step).
template <typename Full>
void cover(std::uint8_t* row, std::int32_t width, double xa, double xb, std::int32_t step,
           Full full) {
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

}  // namespace

void coverSpanPlain(std::uint8_t* row, std::int32_t width, double xa, double xb,
                    std::int32_t step) {
    cover(row, width, xa, xb, step, coverFullPlain);
}

#if VISTREL_SSE2
void coverSpanSse2(std::uint8_t* row, std::int32_t width, double xa, double xb, std::int32_t step) {
    cover(row, width, xa, xb, step,
          [](std::uint8_t* pixels, std::int64_t from, std::int64_t to, std::int32_t amount) {
              if (amount <= 0 || amount > 255 || from >= to) {
                  coverFullPlain(pixels, from, to, amount);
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

}  // namespace vistrel
