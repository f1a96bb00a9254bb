/*
 * Finds the next pair of equal neighbouring bytes, byte by byte or, with SSE2, sixteen positions a
 * step with the tail left to the byte loop.
 */
#include "engine/export/next_pair.h"

#if VISTREL_SSE2
#include <emmintrin.h>
#endif

namespace vistrel {

std::size_t nextPairPlain(const std::uint8_t* data, std::size_t i, std::size_t length) {
    for (; i + 1 < length; ++i) {
        if (data[i] == data[i + 1])
            return i;
    }
    return length - 1;
}

#if VISTREL_SSE2
std::size_t nextPairSse2(const std::uint8_t* data, std::size_t i, std::size_t length) {
    // The bound keeps the load at i + 1 inside the data: for length 33 the steps cover positions 0
    // to 31, and the byte loop returns 32.
    for (; i + 17 <= length; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        if (const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next))))
            return i + std::size_t(__builtin_ctz(equal));
    }
    return nextPairPlain(data, i, length);
}
#endif

}  // namespace vistrel
