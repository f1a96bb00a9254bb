// The search of the run-length coding for the next pair of equal bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/vectors.h"

namespace vistrel {

// The first position from i on where a byte equals the one after it (a
// pair starts), or length - 1 when there is none. The plain loop, and the
// SSE2 form, 16 positions at a time.
std::size_t nextPairPlain(const std::uint8_t* data, std::size_t i, std::size_t length);
#if VISTREL_SSE2
std::size_t nextPairSse2(const std::uint8_t* data, std::size_t i, std::size_t length);
#endif

inline std::size_t nextPair(const std::uint8_t* data, std::size_t i, std::size_t length) {
#if VISTREL_SSE2
    return nextPairSse2(data, i, length);
#else
    return nextPairPlain(data, i, length);
#endif
}

}  // namespace vistrel
