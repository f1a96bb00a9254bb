#include "engine/font/block_counts.h"

#include <cstring>

#if VISTREL_SSE2
#include <emmintrin.h>
#endif

namespace vistrel {

namespace {

// Bit 7 of four pixels: lit.
constexpr std::uint32_t kLitMask = 0x80808080u;

}  // namespace

template <int F>
bool countBlocksPlain(const std::uint8_t* const* rows, std::uint8_t* out, int c0, int c1) {
    int c = c0;
    std::uint64_t any = 0;
    if constexpr (F == 4) {
        // Two blocks at a time: the lit bits of the four rows moved to bit 0
        // of each byte and added (at most 4 a byte), then the four bytes of
        // each block added into its first.
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        for (; c < c1; c += 2) {
            std::uint64_t sum = 0;
            for (int i = 0; i < F; ++i) {
                std::uint64_t word;
                std::memcpy(&word, rows[i] + std::size_t(c) * F, sizeof word);
                sum += (word >> 7) & kOnes;
            }
            any |= sum;
            sum += sum >> 8;
            sum += sum >> 16;
            *out++ = std::uint8_t(sum & 0xFF);
            *out++ = std::uint8_t((sum >> 32) & 0xFF);
        }
    }
    for (; c <= c1; ++c) {
        int lit = 0;
        for (int i = 0; i < F; ++i) {
            std::uint32_t word = 0;
            std::memcpy(&word, rows[i] + std::size_t(c) * F, F);
            // The lit bits moved to bit 0 of each byte, the bytes summed.
            lit += int((((word & kLitMask) >> 7) * 0x01010101u) >> 24);
        }
        *out++ = std::uint8_t(lit);
        any |= std::uint64_t(lit);
    }
    return any != 0;
}

template bool countBlocksPlain<2>(const std::uint8_t* const*, std::uint8_t*, int, int);
template bool countBlocksPlain<4>(const std::uint8_t* const*, std::uint8_t*, int, int);

#if VISTREL_SSE2
bool countBlocks4Sse2(const std::uint8_t* const* rows, std::uint8_t* out, int c0, int c1) {
    constexpr int F = 4;
    int c = c0;
    std::uint64_t any = 0;
    // Four blocks at a time: a lit byte compares below zero (-1), four rows
    // of them added, and the four bytes of each block summed.
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i ones = _mm_set1_epi16(1);
    for (; c + 3 <= c1; c += 4) {
        __m128i negative = zero;
        for (int i = 0; i < F; ++i) {
            const __m128i pixels =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + std::size_t(c) * F));
            negative = _mm_add_epi8(negative, _mm_cmplt_epi8(pixels, zero));
        }
        const __m128i lit = _mm_sub_epi8(zero, negative);
        const __m128i pairs = _mm_add_epi16(_mm_and_si128(lit, lowBytes), _mm_srli_epi16(lit, 8));
        const __m128i blocks = _mm_madd_epi16(pairs, ones);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(blocks, zero), zero);
        const auto four = std::uint32_t(_mm_cvtsi128_si32(bytes));
        std::memcpy(out, &four, sizeof four);
        out += 4;
        any |= four;
    }
    const bool rest = c <= c1 && countBlocksPlain<F>(rows, out, c, c1);
    return any != 0 || rest;
}
#endif

}  // namespace vistrel
