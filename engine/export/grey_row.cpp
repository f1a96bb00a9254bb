#include "engine/export/grey_row.h"

namespace vistrel {

std::int32_t greyBlocksPlain(const std::uint8_t* px, std::uint8_t* out, std::int32_t n,
                             std::int32_t x, GreyRun&, GreyCounter& counter) {
    for (; x + 8 <= n; x += 8) {
        for (int k = 0; k < 8; ++k)
            out[x + k] = std::uint8_t(weightedSum(px + std::size_t(x + k) * 4) >> 10);
        if (uniform8(out + x))
            counter.addRun(out[x], 8);
        else
            counter.add8(out + x);
    }
    return x;
}

#if VISTREL_SSE2

namespace {

// How far ahead of the pixels being read the grey pass asks for theirs: the
// page has left the processor's nearest caches while it was drawn, and the
// prefetcher alone stops at every memory page.
constexpr std::size_t kPrefetchAhead = 1024;

// The 8-bit greys (weightedSum >> 10) of four pixels, the first in the
// lowest byte.
inline std::int32_t grey4(__m128i v) {
    __m128i grey = _mm_srli_epi32(weightedSums4(v), 10);
    grey = _mm_packs_epi32(grey, grey);
    grey = _mm_packus_epi16(grey, grey);
    return _mm_cvtsi128_si32(grey);
}

}  // namespace

std::int32_t greyBlocksSse2(const std::uint8_t* px, std::uint8_t* out, std::int32_t n,
                            std::int32_t x, GreyRun& run, GreyCounter& counter) {
    const __m128i runPixels = _mm_set1_epi32(std::int32_t(run.pixel));
    const __m128i runGreys = _mm_set1_epi8(char(run.grey));
    // Pixels equal to the run's since its count was last added.
    std::uint32_t same = 0;
    for (; x + 8 <= n; x += 8) {
        const std::uint8_t* p = px + std::size_t(x) * 4;
        _mm_prefetch(reinterpret_cast<const char*>(p) + kPrefetchAhead, _MM_HINT_T0);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        if (allEqual8(a, b, runPixels)) {
            if (x + 16 <= n &&
                allEqual8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), runPixels)) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), runGreys);
                same += 16;
                x += 8;
            } else {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), runGreys);
                same += 8;
            }
            continue;
        }
        counter.addRun(run.grey, same);
        same = 0;
        const std::int32_t low = grey4(a), high = grey4(b);
        std::memcpy(out + x, &low, 4);
        std::memcpy(out + x + 4, &high, 4);
        if (const __m128i first = _mm_shuffle_epi32(a, 0); allEqual8(a, b, first)) {
            run.pixel = std::uint32_t(_mm_cvtsi128_si32(first));
            run.grey = out[x];
            counter.addRun(run.grey, 8);
            return x + 8;
        }
        counter.add8(out + x);
    }
    counter.addRun(run.grey, same);
    return x;
}

#endif

}  // namespace vistrel
