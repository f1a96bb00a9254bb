// The first stage of an image's rows: samples below 8 bits widened to a
// byte each, and CMYK converted to RGB by one of the ink models.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vistrel {

// Widens `count` samples of `bits` bits (1, 2 or 4) in place to one byte
// each, v * 255 / (2^bits - 1), from the end backwards so that the bytes
// never overtake the bits still unread.
void widen(std::uint8_t* row, std::size_t count, int bits);

// CMYK to RGB for one model, with a small cache of recent results (runs of
// one colour are the rule in images).
struct CmykToRgb {
    std::int32_t model = -1;
    std::array<std::uint32_t, 1024> keys{};
    std::array<std::uint32_t, 1024> values{};
    std::array<bool, 1024> used{};

    void setModel(std::int32_t m) {
        if (m != model) {
            model = m;
            used.fill(false);
        }
    }

    // Writes red, green, blue over the first three bytes.
    void convert(std::uint8_t* p) {
        const int c = p[0], m = p[1], y = p[2], k = p[3];
        if (model != 1 && model != 2) {
            p[0] = std::uint8_t(std::max(0, 255 - k - c));
            p[1] = std::uint8_t(std::max(0, 255 - k - m));
            p[2] = std::uint8_t(std::max(0, 255 - k - y));
            return;
        }
        const std::uint32_t key = std::uint32_t(c) | std::uint32_t(m) << 8 |
                                  std::uint32_t(y) << 16 | std::uint32_t(k) << 24;
        const std::size_t slot = ((key * 2654435761u) >> 22) & 1023;
        if (!used[slot] || keys[slot] != key) {
            keys[slot] = key;
            values[slot] = compute(c, m, y, k);
            used[slot] = true;
        }
        const std::uint32_t v = values[slot];
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
        p[2] = std::uint8_t(v >> 16);
    }

    // The RGB of a CMYK colour in the model (red in the lowest byte).
    std::uint32_t compute(int c8, int m8, int y8, int k8) const;
};

}  // namespace vistrel
