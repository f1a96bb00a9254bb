// The blend of AlphaBlend: premultiplied source colour s over destination
// colour d with source alpha a gives min(255, s + (d * (255 - a) + 127) /
// 255) in each colour byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace win {

inline unsigned blendOver(unsigned source, unsigned destination, unsigned alpha) {
    return std::min(255u, source + (destination * (255 - alpha) + 127) / 255);
}

// n premultiplied 32-bit source pixels (blue, green, red, alpha) blended
// over destination pixels of bpp bytes (3 or 4, blue, green, red first):
// pixels of no alpha and no colour are left, opaque ones copied, a fourth
// destination byte kept. The plain loop, and the SSE2 forms for 32-bit and
// 24-bit destinations, four pixels at a time (x / 255 for x <= 65534 being
// (x + 1 + (x >> 8)) >> 8 exactly).
void blendOverRowPlain(const std::uint8_t* in, std::uint8_t* out, int n, std::size_t bpp);
#if defined(__SSE2__)
void blendOverRow32Sse2(const std::uint8_t* in, std::uint8_t* out, int n);
void blendOverRow24Sse2(const std::uint8_t* in, std::uint8_t* out, int n);
#endif

// The form the stand-in uses, chosen when it is built.
inline void blendOverRow(const std::uint8_t* in, std::uint8_t* out, int n, std::size_t bpp) {
#if defined(__SSE2__)
    if (bpp == 4) {
        blendOverRow32Sse2(in, out, n);
        return;
    }
    if (bpp == 3) {
        blendOverRow24Sse2(in, out, n);
        return;
    }
#endif
    blendOverRowPlain(in, out, n, bpp);
}

}  // namespace win
