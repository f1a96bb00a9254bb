// The 8-bit greys of a row of 32-bit page pixels, counted for the
// histogram of the Palm conversion.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/vectors.h"

#if VISTREL_SSE2
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace vistrel {

// The grey of a pixel (blue, green, red): S = 306 R + 601 G + 116 B; the
// 8-bit grey is S >> 10 and the 4-bit one S >> 14.
inline constexpr std::uint32_t kGreyWeightRed = 306;
inline constexpr std::uint32_t kGreyWeightGreen = 601;
inline constexpr std::uint32_t kGreyWeightBlue = 116;

inline std::uint32_t weightedSum(const std::uint8_t* bgr) {
    return kGreyWeightRed * bgr[2] + kGreyWeightGreen * bgr[1] + kGreyWeightBlue * bgr[0];
}

#if VISTREL_SSE2
// weightedSum of the four pixels of v in 32-bit lanes: blue, green and red
// times their weights in two sums a pixel (the fourth byte times 0), added.
inline __m128i weightedSums4(__m128i v) {
    const __m128i weights = _mm_setr_epi16(kGreyWeightBlue, kGreyWeightGreen, kGreyWeightRed, 0,
                                           kGreyWeightBlue, kGreyWeightGreen, kGreyWeightRed, 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128 low = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights));
    const __m128 high = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights));
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_add_epi32(even, odd);
}

// Whether the eight pixels in a and b all equal the pixel in every lane of
// run.
inline bool allEqual8(__m128i a, __m128i b, __m128i run) {
    return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(a, run), _mm_cmpeq_epi32(b, run))) ==
           0xFFFF;
}
#endif

// The 8-bit grey of white, weightedSum(255, 255, 255) >> 10.
inline constexpr std::uint8_t kWhiteGrey = 254;

// Eight bytes of one value, and whether eight bytes at p all hold p[0].
inline constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
inline bool uniform8(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v == p[0] * kEveryByte;
}

// Counts greys. A page of one colour sends nearly every pixel to one
// counter, and each increment of it would wait for the one before: runs of
// one grey are added up in a register, the other greys go to eight counter
// tables in turn, one for each place of a block of eight pixels (so that no
// two greys of a block wait for each other), summed at the end.
class GreyCounter {
public:
    void addRun(std::uint8_t grey, std::uint32_t n) {
        if (grey != runGrey_) {
            counts_[0][runGrey_] += run_;
            runGrey_ = grey;
            run_ = 0;
        }
        run_ += n;
    }
    void add8(const std::uint8_t* g) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            ++counts_[k][g[k]];
    }
    void add(std::uint8_t grey) {
        ++counts_[1][grey];
    }
    // Adds the counts to histogram (as many increments of its counters
    // would: modulo 2^32).
    void addTo(std::uint32_t* histogram) {
        counts_[0][runGrey_] += run_;
        run_ = 0;
        for (std::size_t i = 0; i < 256; ++i)
            histogram[i] += counts_[0][i] + counts_[1][i] + counts_[2][i] + counts_[3][i] +
                            counts_[4][i] + counts_[5][i] + counts_[6][i] + counts_[7][i];
    }

private:
    std::uint32_t counts_[8][256] = {};
    std::uint8_t runGrey_ = 0;
    std::uint32_t run_ = 0;
};

// The last run of equal pixels met (at first black, pixel 0) and its grey.
struct GreyRun {
    std::uint32_t pixel = 0;
    std::uint8_t grey = 0;
};

// The greys of the blocks of eight pixels of a row of n pixels from x on
// into out, counted; returns where it stopped (before the row's last whole
// block when a block starts a new run, else after it). The plain loop, and
// the SSE2 form, in which pixels equal to the run's take its grey without
// the sums, sixteen at a time.
std::int32_t greyBlocksPlain(const std::uint8_t* px, std::uint8_t* out, std::int32_t n,
                             std::int32_t x, GreyRun& run, GreyCounter& counter);
#if VISTREL_SSE2
std::int32_t greyBlocksSse2(const std::uint8_t* px, std::uint8_t* out, std::int32_t n,
                            std::int32_t x, GreyRun& run, GreyCounter& counter);
#endif

inline std::int32_t greyBlocks(const std::uint8_t* px, std::uint8_t* out, std::int32_t n,
                               std::int32_t x, GreyRun& run, GreyCounter& counter) {
#if VISTREL_SSE2
    return greyBlocksSse2(px, out, n, x, run, counter);
#else
    return greyBlocksPlain(px, out, n, x, run, counter);
#endif
}

}  // namespace vistrel
