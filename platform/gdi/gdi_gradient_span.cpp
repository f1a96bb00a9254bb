#include "platform/gdi/gdi_gradient_span.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace win {

void gradientSpanPlain(std::uint8_t* out, int n, const std::int32_t start[4],
                       const std::int32_t step[4]) {
    // Unsigned, so that the sums wrap as the vector form's do; the values
    // that are written never leave their range.
    std::uint32_t r = std::uint32_t(start[0]), g = std::uint32_t(start[1]),
                  b = std::uint32_t(start[2]), a = std::uint32_t(start[3]);
    const std::uint32_t sr = std::uint32_t(step[0]), sg = std::uint32_t(step[1]),
                        sb = std::uint32_t(step[2]), sa = std::uint32_t(step[3]);
    for (int x = 0; x < n; ++x, out += 4) {
        const std::uint32_t pixel =
            (r & 0xFF0000u) | (g >> 8 & 0xFF00u) | b >> 16 | (a << 8 & 0xFF000000u);
        std::memcpy(out, &pixel, 4);
        r += sr;
        g += sg;
        b += sb;
        a += sa;
    }
}

#if defined(__SSE2__)
void gradientSpanSse2(std::uint8_t* out, int n, const std::int32_t start[4],
                      const std::int32_t step[4]) {
    // One pixel's channels a vector, in the order they are written.
    const __m128i s = _mm_setr_epi32(step[2], step[1], step[0], step[3]);
    __m128i v0 = _mm_setr_epi32(start[2], start[1], start[0], start[3]);
    __m128i v1 = _mm_add_epi32(v0, s);
    __m128i v2 = _mm_add_epi32(v1, s);
    __m128i v3 = _mm_add_epi32(v2, s);
    const __m128i s4 = _mm_slli_epi32(s, 2);
    int done = 0;
    for (; done + 4 <= n; done += 4, out += 16) {
        const __m128i low = _mm_packs_epi32(_mm_srli_epi32(v0, 16), _mm_srli_epi32(v1, 16));
        const __m128i high = _mm_packs_epi32(_mm_srli_epi32(v2, 16), _mm_srli_epi32(v3, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
        v0 = _mm_add_epi32(v0, s4);
        v1 = _mm_add_epi32(v1, s4);
        v2 = _mm_add_epi32(v2, s4);
        v3 = _mm_add_epi32(v3, s4);
    }
    if (done == n)
        return;
    // The last one to three pixels from the next four's values.
    alignas(16) std::uint8_t last[16];
    const __m128i low = _mm_packs_epi32(_mm_srli_epi32(v0, 16), _mm_srli_epi32(v1, 16));
    const __m128i high = _mm_packs_epi32(_mm_srli_epi32(v2, 16), _mm_srli_epi32(v3, 16));
    _mm_store_si128(reinterpret_cast<__m128i*>(last), _mm_packus_epi16(low, high));
    std::memcpy(out, last, std::size_t(n - done) * 4);
}
#endif

}  // namespace win
