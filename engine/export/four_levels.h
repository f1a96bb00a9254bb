// The mapping of a row's 8-bit greys to the four device values of the
// 4-level format, packed four to a byte (the first in the top bits), with
// the preview pixel of each value painted.
#pragma once

#include <cstdint>

#include "engine/core/vectors.h"

namespace vistrel {

// The four device values by grey as the greys from which on each value is
// one less: a grey of at least cut[k] has at most value 2 - k (cut 256 for
// a value no grey takes). The values of a table made by thresholds never
// rise with the grey; false for one that does or whose values exceed 3.
bool fourLevelCuts(const std::uint8_t* value, std::int32_t* cut);

// The greys of a row from 0 on in blocks of 16, as far as whole blocks
// reach: each grey's value is 3 less one for every cut it reaches, and with
// px the preview pixel of each value (levelPixel, 4 bytes each) is painted.
// Returns the pixels done; out moves past their packed bytes. The plain
// loop, and the SSE2 form.
std::int32_t mapFourLevelsPlain(const std::uint8_t* in, std::int32_t width, std::uint8_t*& out,
                                const std::int32_t* cut, const std::uint32_t* levelPixel,
                                std::uint8_t* px);
#if VISTREL_SSE2
std::int32_t mapFourLevelsSse2(const std::uint8_t* in, std::int32_t width, std::uint8_t*& out,
                               const std::int32_t* cut, const std::uint32_t* levelPixel,
                               std::uint8_t* px);
#endif

inline std::int32_t mapFourLevels(const std::uint8_t* in, std::int32_t width, std::uint8_t*& out,
                                  const std::int32_t* cut, const std::uint32_t* levelPixel,
                                  std::uint8_t* px) {
#if VISTREL_SSE2
    return mapFourLevelsSse2(in, width, out, cut, levelPixel, px);
#else
    return mapFourLevelsPlain(in, width, out, cut, levelPixel, px);
#endif
}

}  // namespace vistrel
