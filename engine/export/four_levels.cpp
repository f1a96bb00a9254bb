/*
 * Maps a row of 8-bit greys to 2-bit device values by counting how many of three ascending cuts
 * each grey reaches, packs four values to a byte, and can paint a preview pixel for each value.
 * fourLevelCuts derives the cuts once from a 256-entry value table. The plain and SSE2 mappers
 * then take those cuts and produce the same bytes and pixels for the same input. Both stop at the
 * last whole block of 16 greys and return how far they got.
 */
#include "engine/export/four_levels.h"

#include <algorithm>
#include <cstring>

#include "engine/export/grey_row.h"

#if VISTREL_SSE2
#include <emmintrin.h>
#endif

namespace vistrel {

bool fourLevelCuts(const std::uint8_t* value, std::int32_t* cut) {
    // k counts the cuts found so far and only grows, so cut[k] becomes the first grey whose value
    // has fallen to 2 - k or lower.
    int k = 0;
    for (int g = 0; g < 256; ++g) {
        if (value[g] > 3 || (g > 0 && value[g] > value[g - 1]))
            return false;
        // A drop of more than one at a single grey sets several cuts to that grey. A table with
        // value 0 at grey 0 gives cuts 0, 0, 0.
        for (; k < 3 && value[g] <= 2 - k; ++k)
            cut[k] = g;
    }
    for (; k < 3; ++k)
        cut[k] = 256;
    return true;
}

std::int32_t mapFourLevelsPlain(const std::uint8_t* in, std::int32_t width, std::uint8_t*& out,
                                const std::int32_t* cut, const std::uint32_t* levelPixel,
                                std::uint8_t* px) {
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        for (int b = 0; b < 4; ++b) {
            unsigned byte = 0;
            for (int k = 0; k < 4; ++k) {
                const std::int32_t g = in[x + 4 * b + k];
                // Each comparison is 0 or 1, so v is 3 less the number of cuts reached. With cuts
                // 64, 128, 192, a grey of 150 reaches two and gets 1.
                const unsigned v = 3u - (g >= cut[0]) - (g >= cut[1]) - (g >= cut[2]);
                // Shifting before OR-ing puts the first of the four greys in the top bits. Values
                // 3, 2, 1, 0 pack to 0xE4.
                byte = byte << 2 | v;
                if (px)
                    std::memcpy(px + std::size_t(x + 4 * b + k) * 4, &levelPixel[v], 4);
            }
            *out++ = std::uint8_t(byte);
        }
    }
    // x stops at the last multiple of 16 not past width. A width of 47 gives 32 and moves out by 8
    // bytes.
    return x;
}

#if VISTREL_SSE2
std::int32_t mapFourLevelsSse2(const std::uint8_t* in, std::int32_t width, std::uint8_t*& out,
                               const std::int32_t* cut, const std::uint32_t* levelPixel,
                               std::uint8_t* px) {
    // A cut of 256 is reached by no grey: its mask stays 0.
    __m128i cuts[3], reached[3];
    for (int k = 0; k < 3; ++k) {
        // A byte holds at most 255, so a cut of 256 is clamped. The reached mask then keeps grey
        // 255 from counting that cut.
        cuts[k] = _mm_set1_epi8(char(std::min(cut[k], 255)));
        reached[k] = _mm_set1_epi8(cut[k] < 256 ? char(0xFF) : 0);
    }
    const __m128i three = _mm_set1_epi8(3), lowBytes = _mm_set1_epi16(0x00FF);
    __m128i pixels[4];
    for (int v = 0; v < 4; ++v)
        pixels[v] = _mm_set1_epi32(int(levelPixel[v]));
    // Blocks of white, most of a page between its lines and letters, take
    // their packed bytes and preview pixels as they are.
    int whiteValue = 3;
    for (int k = 0; k < 3; ++k)
        whiteValue -= cut[k] <= kWhiteGrey;
    const __m128i white = _mm_set1_epi8(char(kWhiteGrey));
    // Multiplying by 0x55555555 repeats the 2-bit value in all sixteen fields, so 2 gives
    // 0xAAAAAAAA. Every byte is equal, so byte order does not matter.
    const std::uint32_t whitePacked = std::uint32_t(whiteValue) * 0x55555555u;
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16, out += 4) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        auto* to = px ? reinterpret_cast<__m128i*>(px + std::size_t(x) * 4) : nullptr;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(g, white)) == 0xFFFF) {
            std::memcpy(out, &whitePacked, 4);
            if (px) {
                for (int q = 0; q < 4; ++q)
                    _mm_storeu_si128(to + q, pixels[whiteValue]);
            }
            continue;
        }
        // Less one (a mask byte is -1) for every cut reached.
        __m128i v = three;
        for (int k = 0; k < 3; ++k)
            v = _mm_add_epi8(
                v, _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(g, cuts[k]), g), reached[k]));
        // Pairs of values into four bits, the first on top, then pairs of
        // those into bytes.
        __m128i pairs =
            _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 2), lowBytes), _mm_srli_epi16(v, 8));
        // The earlier grey sits in the low byte of each 16-bit word, so each low byte now holds
        // first << 2 | second, at most 15. packus gathers these eight bytes, in order, into the
        // low half.
        pairs = _mm_packus_epi16(pairs, pairs);
        __m128i bytes = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(pairs, 4), lowBytes),
                                     _mm_srli_epi16(pairs, 8));
        bytes = _mm_packus_epi16(bytes, bytes);
        // The four bytes lie in the low 32 bits in pixel order. For 3, 2, 1, 0 the pairs are 14
        // and 4 and the byte is 0xE4, as in the plain loop.
        const auto packed = std::uint32_t(_mm_cvtsi128_si32(bytes));
        std::memcpy(out, &packed, 4);
        if (px) {
            // Each value's pixel from the table.
            alignas(16) std::uint8_t values[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(values), v);
            std::uint8_t* at = px + std::size_t(x) * 4;
            for (int k = 0; k < 16; ++k)
                std::memcpy(at + 4 * k, &levelPixel[values[k]], 4);
        }
    }
    return x;
}
#endif

}  // namespace vistrel
