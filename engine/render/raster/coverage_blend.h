// The blend of a coverage bitmap's row into a page's pixels in place,
// toward a colour's blue, green and red values: a page value d goes to
// blendChannel(d, k, c) by a coverage c, stays d for no coverage, and
// becomes k above a coverage of 250.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/vectors.h"

namespace vistrel {

// How far the blend of a page value d toward a colour value k by a coverage
// c lies from k, at [c << 9 | (d - k + 256)], modulo 256: k plus that byte
// is the blend. One table serves every colour, built once, so a page that
// switches between many colours costs no more than one in a single colour.
const std::uint8_t* blendOffsets();

// Blends n pixels of Bytes bytes (blue, green, red and, for 4, a byte
// cleared) by their coverage. The table gives the page value itself for no
// coverage, so every pixel goes through it: a branch on the coverage would
// be mispredicted at every edge of a glyph.
template <int Bytes>
void blendPixels(std::uint8_t* d, const std::uint8_t* cov, std::size_t n, std::uint8_t blue,
                 std::uint8_t green, std::uint8_t red) {
    const std::uint8_t* table = blendOffsets();
    const std::uint8_t* b = table + 256 - blue;
    const std::uint8_t* g = table + 256 - green;
    const std::uint8_t* r = table + 256 - red;
    for (const std::uint8_t* end = cov + n; cov != end; ++cov, d += Bytes) {
        const std::size_t c = std::size_t(*cov) << 9;
        d[0] = std::uint8_t(blue + b[c + d[0]]);
        d[1] = std::uint8_t(green + g[c + d[1]]);
        d[2] = std::uint8_t(red + r[c + d[2]]);
        if constexpr (Bytes == 4)
            d[3] = 0;
    }
}

#if VISTREL_SSE2
// blendPixels<4> four pixels at a time, the blend computed in the vector.
// The last of a row, when the pixel memory (up to `end`) reaches 16 bytes
// on, go through one load and store too: the pixels past the row get no
// coverage and keep their fourth byte, which leaves them as they were.
void blendRow4Sse2(std::uint8_t* d, const std::uint8_t* cov, std::size_t n, const std::uint8_t* end,
                   std::uint8_t blue, std::uint8_t green, std::uint8_t red);
#endif

// The row blend the engine uses: 4-byte pixels in the SSE2 form where it is
// built, the rest through the table.
template <int Bytes>
void blendRow(std::uint8_t* d, const std::uint8_t* cov, std::size_t n,
              [[maybe_unused]] const std::uint8_t* end, std::uint8_t blue, std::uint8_t green,
              std::uint8_t red) {
#if VISTREL_SSE2
    if constexpr (Bytes == 4) {
        blendRow4Sse2(d, cov, n, end, blue, green, red);
        return;
    }
#endif
    blendPixels<Bytes>(d, cov, n, blue, green, red);
}

}  // namespace vistrel
