// The blend of a coverage bitmap's row into a page's pixels in place,
// through the blend tables of the colour's blue, green and red (the table
// of a colour value k holds blendChannel(d, k, c) at [c << 8 | d], d for no
// coverage, k above a coverage of 250).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/vectors.h"

namespace vistrel {

// Blends n pixels of Bytes bytes (blue, green, red and, for 4, a byte
// cleared) by their coverage. The tables give the page value itself for no
// coverage, so every pixel goes through them: a branch on the coverage
// would be mispredicted at every edge of a glyph.
template <int Bytes>
void blendPixels(std::uint8_t* d, const std::uint8_t* cov, std::size_t n, const std::uint8_t* blue,
                 const std::uint8_t* green, const std::uint8_t* red) {
    for (const std::uint8_t* end = cov + n; cov != end; ++cov, d += Bytes) {
        const std::size_t c = std::size_t(*cov) << 8;
        d[0] = blue[c | d[0]];
        d[1] = green[c | d[1]];
        d[2] = red[c | d[2]];
        if constexpr (Bytes == 4)
            d[3] = 0;
    }
}

#if VISTREL_SSE2
// blendPixels<4> four pixels at a time, the tables' values computed in the
// vector. The last of a row, when the pixel memory (up to `end`) reaches 16
// bytes on, go through one load and store too: the pixels past the row get
// no coverage and keep their fourth byte, which leaves them as they were.
void blendRow4Sse2(std::uint8_t* d, const std::uint8_t* cov, std::size_t n, const std::uint8_t* end,
                   const std::uint8_t* blue, const std::uint8_t* green, const std::uint8_t* red);
#endif

// The row blend the engine uses: 4-byte pixels in the SSE2 form where it is
// built, the rest through the tables.
template <int Bytes>
void blendRow(std::uint8_t* d, const std::uint8_t* cov, std::size_t n,
              [[maybe_unused]] const std::uint8_t* end, const std::uint8_t* blue,
              const std::uint8_t* green, const std::uint8_t* red) {
#if VISTREL_SSE2
    if constexpr (Bytes == 4) {
        blendRow4Sse2(d, cov, n, end, blue, green, red);
        return;
    }
#endif
    blendPixels<Bytes>(d, cov, n, blue, green, red);
}

}  // namespace vistrel
