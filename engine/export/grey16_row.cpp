/*
 * Converts whole blocks of eight 32-bit pixels to 4-bit device values (15 less each pixel's grey),
 * packed two to a byte. With paint, it overwrites each pixel in place with the preview colour of
 * its grey. The plain and SSE2 forms give the same bytes and pixels. The SSE2 form also keeps the
 * latest block made of one repeated pixel and reuses its results for later equal blocks.
 */
#include "engine/export/grey16_row.h"

#include <cstring>

#include "engine/export/grey_row.h"

namespace vistrel {

std::int32_t grey16BlocksPlain(std::uint8_t* px, std::int32_t n, std::uint8_t*& out,
                               const std::uint32_t* previewByGrey, bool paint) {
    std::int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        for (int k = 0; k < 8; k += 2) {
            std::uint8_t* p = px + std::size_t(x + k) * 4;
            // Both sums are taken before either pixel is painted, because painting overwrites the
            // source. Greys 3 and 12 give values 12 and 3, so the byte is 0xC3.
            const std::uint32_t first = weightedSum(p) >> 14, second = weightedSum(p + 4) >> 14;
            *out++ = std::uint8_t((15 - first) << 4 | (15 - second));
            if (paint) {
                std::memcpy(p, &previewByGrey[first], 4);
                std::memcpy(p + 4, &previewByGrey[second], 4);
            }
        }
    }
    // A multiple of 8 not past n. Pixels beyond it are left unchanged.
    return x;
}

#if VISTREL_SSE2

std::int32_t grey16BlocksSse2(std::uint8_t* px, std::int32_t n, std::uint8_t*& out,
                              const std::uint32_t* previewByGrey, bool paint) {
    const __m128i fifteen = _mm_set1_epi8(15), lowBytes = _mm_set1_epi16(0x00FF);
    // The last block of one pixel: the pixel, its packed bytes and preview.
    bool haveRun = false;
    __m128i runPixels = _mm_setzero_si128(), runPreview = _mm_setzero_si128();
    std::uint32_t runPacked = 0;
    std::int32_t x = 0;
    for (; x + 8 <= n; x += 8, out += 4) {
        std::uint8_t* p = px + std::size_t(x) * 4;
        auto* to = reinterpret_cast<__m128i*>(p);
        // Both halves are loaded before any painting, so the run test and a new run's pixels use
        // page pixels, not preview colours.
        const __m128i a = _mm_loadu_si128(to);
        const __m128i b = _mm_loadu_si128(to + 1);
        // haveRun is never cleared, so a run still matches after non-uniform blocks in between.
        if (haveRun && allEqual8(a, b, runPixels)) {
            std::memcpy(out, &runPacked, 4);
            if (paint) {
                _mm_storeu_si128(to, runPreview);
                _mm_storeu_si128(to + 1, runPreview);
            }
            continue;
        }
        const __m128i words = _mm_packs_epi32(_mm_srli_epi32(weightedSums4(a), 14),
                                            _mm_srli_epi32(weightedSums4(b), 14));
        const __m128i greys = _mm_packus_epi16(words, words);
        // Values in pairs into bytes, the first on top.
        const __m128i values = _mm_sub_epi8(fifteen, greys);
        __m128i bytes =
            _mm_or_si128(_mm_and_si128(_mm_slli_epi16(values, 4), lowBytes), _mm_srli_epi16(values, 8));
        bytes = _mm_packus_epi16(bytes, bytes);
        const auto packed = std::uint32_t(_mm_cvtsi128_si32(bytes));
        std::memcpy(out, &packed, 4);
        // The greys are stored even without paint, because a new run needs g[0] for its preview.
        alignas(16) std::uint8_t g[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(g), greys);
        if (paint) {
            for (int k = 0; k < 8; ++k)
                std::memcpy(p + 4 * k, &previewByGrey[g[k]], 4);
        }
        if (const __m128i first = _mm_shuffle_epi32(a, 0); allEqual8(a, b, first)) {
            haveRun = true;
            runPixels = first;
            runPacked = packed;
            runPreview = _mm_set1_epi32(std::int32_t(previewByGrey[g[0]]));
        }
    }
    return x;
}

#endif

}  // namespace vistrel
