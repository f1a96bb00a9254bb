#include "platform/gdi/gdi_blend.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace win {

void blendOverRowPlain(const std::uint8_t* in, std::uint8_t* out, int n, std::size_t bpp) {
    for (int c = 0; c < n; ++c, in += 4, out += bpp) {
        const unsigned alpha = in[3];
        if (alpha == 0 && (in[0] | in[1] | in[2]) == 0)
            continue;
        if (alpha == 255) {
            // Opaque: the blend leaves the source.
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            continue;
        }
        for (int ch = 0; ch < 3; ++ch)
            out[ch] = std::uint8_t(blendOver(in[ch], out[ch], alpha));
    }
}

#if defined(__SSE2__)
namespace {

// Four source pixels s blended over four destination pixels dst held as 32
// bits each; the destinations' fourth bytes are kept.
inline __m128i blendFour(__m128i s, __m128i dst) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    const __m128i half = _mm_set1_epi16(127);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i fourth = _mm_set1_epi32(std::int32_t(0xFF000000u));
    // 255 - alpha in both 16-bit halves of each pixel's 32 bits.
    const __m128i inverse = _mm_sub_epi32(full, _mm_srli_epi32(s, 24));
    const __m128i inverse16 = _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
    const __m128i scales[2] = {_mm_unpacklo_epi32(inverse16, inverse16),
                               _mm_unpackhi_epi32(inverse16, inverse16)};
    const __m128i dsts[2] = {_mm_unpacklo_epi8(dst, zero), _mm_unpackhi_epi8(dst, zero)};
    const __m128i srcs[2] = {_mm_unpacklo_epi8(s, zero), _mm_unpackhi_epi8(s, zero)};
    __m128i sums[2];
    for (int i = 0; i < 2; ++i) {
        const __m128i x = _mm_add_epi16(_mm_mullo_epi16(dsts[i], scales[i]), half);
        const __m128i q =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
        sums[i] = _mm_add_epi16(srcs[i], q);
    }
    // Packing saturates at 255.
    const __m128i blended = _mm_packus_epi16(sums[0], sums[1]);
    return _mm_or_si128(_mm_andnot_si128(fourth, blended), _mm_and_si128(fourth, dst));
}

// What four source pixels ask of the blend: nothing (no alpha and no
// colour), a copy (all opaque) or the blend itself.
enum class Four { Leave, Copy, Blend };

inline Four classify(__m128i s) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_setzero_si128())) == 0xFFFF)
        return Four::Leave;
    const int full = _mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_set1_epi32(-1)));
    return (full & 0x8888) == 0x8888 ? Four::Copy : Four::Blend;
}

inline __m128i load32(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

}  // namespace

void blendOverRow32Sse2(const std::uint8_t* in, std::uint8_t* out, int n) {
    int done = 0;
    for (; done + 4 <= n; done += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done * 4));
        const Four kind = classify(s);
        if (kind == Four::Leave)
            continue;
        std::uint8_t* at = out + done * 4;
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i fourth = _mm_set1_epi32(std::int32_t(0xFF000000u));
        const __m128i result =
            kind == Four::Copy
                ? _mm_or_si128(_mm_andnot_si128(fourth, s), _mm_and_si128(fourth, dst))
                : blendFour(s, dst);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), result);
    }
    blendOverRowPlain(in + done * 4, out + done * 4, n - done, 4);
}

void blendOverRow24Sse2(const std::uint8_t* in, std::uint8_t* out, int n) {
    int done = 0;
    // Each destination pixel is read as four bytes, its fourth the next
    // pixel's first: a group of four is done so while a pixel of the row
    // follows it. The twelve bytes of the result are written as eight and
    // four.
    for (; done + 5 <= n; done += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done * 4));
        const Four kind = classify(s);
        if (kind == Four::Leave)
            continue;
        std::uint8_t* at = out + done * 3;
        // Opaque pixels are copied without reading the destination.
        const __m128i result =
            kind == Four::Copy
                ? s
                : blendFour(s, _mm_unpacklo_epi64(
                                   _mm_unpacklo_epi32(load32(at), load32(at + 3)),
                                   _mm_unpacklo_epi32(load32(at + 6), load32(at + 9))));
        const auto low = std::uint64_t(_mm_cvtsi128_si64(result));
        const auto high = std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(result, result)));
        const std::uint64_t first = (low & 0xFFFFFF) | (low >> 32 & 0xFFFFFF) << 24;
        const std::uint64_t second = (high & 0xFFFFFF) | (high >> 32 & 0xFFFFFF) << 24;
        const std::uint64_t head = first | second << 48;
        const auto tail = std::uint32_t(second >> 16);
        std::memcpy(at, &head, 8);
        std::memcpy(at + 8, &tail, 4);
    }
    blendOverRowPlain(in + done * 4, out + done * 3, n - done, 3);
}
#endif

}  // namespace win
