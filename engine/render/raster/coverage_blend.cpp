#include "engine/render/raster/coverage_blend.h"

#include <array>

namespace vistrel {

namespace {

// Worked out when the library is built: the table is read-only data, which
// no start of the program pays for.
constexpr std::array<std::uint8_t, (256 << 9)> makeBlendOffsets() {
    std::array<std::uint8_t, (256 << 9)> values{};
    for (int c = 0; c < 256; ++c) {
        for (int e = 1; e < 512; ++e) {
            const int dk = e - 256;
            values[std::size_t(c << 9 | e)] = std::uint8_t(c > 250 ? 0 : dk - dk * c / 255);
        }
    }
    return values;
}

constexpr auto kBlendOffsets = makeBlendOffsets();

}  // namespace

const std::uint8_t* blendOffsets() {
    return kBlendOffsets.data();
}

}  // namespace vistrel

#if VISTREL_SSE2

#include <emmintrin.h>

#include <cstring>

namespace vistrel {

namespace {

// Sixteen page bytes d blended toward the colour bytes k by the coverage
// bytes c, as the table blends them: d - (d - k) x c / 255 (the quotient cut
// toward zero) up to a coverage of 250, k above.
inline __m128i blendBytes(__m128i d, __m128i k, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i kAbove = _mm_subs_epu8(k, d);
    const __m128i diff = _mm_or_si128(_mm_subs_epu8(d, k), kAbove);
    const __m128i down = _mm_cmpeq_epi8(kAbove, zero);
    // |d - k| x c / 255 in 16 bits: x / 255 is (x + 1 + x / 256) / 256 for
    // x up to 255 x 255.
    const __m128i one = _mm_set1_epi16(1);
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(diff, zero), _mm_unpacklo_epi8(c, zero));
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(diff, zero), _mm_unpackhi_epi8(c, zero));
    lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, one), _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, one), _mm_srli_epi16(hi, 8)), 8);
    const __m128i q = _mm_packus_epi16(lo, hi);
    const __m128i toward = _mm_or_si128(_mm_and_si128(down, _mm_sub_epi8(d, q)),
                                        _mm_andnot_si128(down, _mm_add_epi8(d, q)));
    const __m128i partial = _mm_cmpeq_epi8(_mm_subs_epu8(c, _mm_set1_epi8(char(250))), zero);
    return _mm_or_si128(_mm_and_si128(partial, toward), _mm_andnot_si128(partial, k));
}

// The first m (up to 8) coverage values from cov, the others zero.
std::uint64_t firstCoverage(const std::uint8_t* cov, std::size_t m) {
    std::uint64_t values = 0;
    for (std::size_t j = 0; j < m; ++j)
        values |= std::uint64_t(cov[j]) << (8 * j);
    return values;
}

}  // namespace

void blendRow4Sse2(std::uint8_t* d, const std::uint8_t* cov, std::size_t n, const std::uint8_t* end,
                   std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    const __m128i k = _mm_set1_epi32(
        int(std::uint32_t(blue) | std::uint32_t(green) << 8 | std::uint32_t(red) << 16));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, cov + i, sizeof four);
        const __m128i c8 = _mm_cvtsi32_si128(int(four));
        const __m128i c16 = _mm_unpacklo_epi8(c8, c8);
        const __m128i c = _mm_unpacklo_epi16(c16, c16);
        auto* p = reinterpret_cast<__m128i*>(d + i * 4);
        _mm_storeu_si128(p, _mm_and_si128(blendBytes(_mm_loadu_si128(p), k, c), colour));
    }
    if (i < n && d + i * 4 + 16 <= end) {
        const std::size_t m = n - i;
        const __m128i c8 = _mm_cvtsi32_si128(int(firstCoverage(cov + i, m)));
        const __m128i c16 = _mm_unpacklo_epi8(c8, c8);
        const __m128i c = _mm_unpacklo_epi16(c16, c16);
        const __m128i inRow = _mm_cmpgt_epi32(_mm_set1_epi32(int(m)), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i keep = _mm_or_si128(colour, _mm_andnot_si128(inRow, _mm_set1_epi32(-1)));
        auto* p = reinterpret_cast<__m128i*>(d + i * 4);
        _mm_storeu_si128(p, _mm_and_si128(blendBytes(_mm_loadu_si128(p), k, c), keep));
        return;
    }
    blendPixels<4>(d + i * 4, cov + i, n - i, blue, green, red);
}

}  // namespace vistrel

#endif
