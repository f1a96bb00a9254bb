#include "tools/rgb_row.h"

#if VISTREL_SSE2
#include <emmintrin.h>
#endif

namespace vistrel {

void bgrToRgbPlain(const std::uint8_t* bgr, std::size_t pixels, std::uint8_t* rgb) {
    for (std::size_t i = 0; i < pixels; ++i, bgr += 3, rgb += 3) {
        const std::uint8_t blue = bgr[0];
        rgb[1] = bgr[1];
        rgb[0] = bgr[2];
        rgb[2] = blue;
    }
}

#if VISTREL_SSE2
void bgrToRgbSse2(const std::uint8_t* bgr, std::size_t pixels, std::uint8_t* rgb) {
    // Sixteen bytes read hold five pixels and a byte: every pixel's middle
    // byte stays, its first and third trade places (the vector moved two
    // bytes down and up). The sixteenth byte written is the next step's
    // first, written again by it: a step is taken while six pixels remain.
    const __m128i middle = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    const __m128i first = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
    const __m128i third = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    std::size_t i = 0;
    for (; i + 6 <= pixels; i += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * i));
        const __m128i turned = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(v, middle), _mm_and_si128(_mm_srli_si128(v, 2), first)),
            _mm_and_si128(_mm_slli_si128(v, 2), third));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 3 * i), turned);
    }
    bgrToRgbPlain(bgr + 3 * i, pixels - i, rgb + 3 * i);
}
#endif

}  // namespace vistrel
