// Rows of 32-bit page pixels (blue, green, red, a fourth byte) of every kind
// the Palm conversion's row passes tell apart: runs of one pixel that start,
// end and come back mid-block, pixels that differ from a run's only in the
// fourth byte, rows shorter than a block and rows with a tail.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vistrel::test {

using PixelRow = std::vector<std::array<std::uint8_t, 4>>;

struct NamedPixelRow {
    const char* name;
    PixelRow row;
};

inline std::vector<NamedPixelRow> pixelRowKinds() {
    const auto pixel = [](std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a = 0) {
        return std::array<std::uint8_t, 4>{b, g, r, a};
    };
    PixelRow mixed, runs, fourth;
    for (int i = 0; i < 203; ++i)
        mixed.push_back(
            pixel(std::uint8_t(i * 37), std::uint8_t(i * 91 + 5), std::uint8_t(i * 13)));
    for (int i = 0; i < 300; ++i) {
        const int k = i % 70;
        runs.push_back(k < 20    ? pixel(255, 255, 255)
                       : k < 45  ? pixel(0, 0, 0)
                       : k == 50 ? pixel(9, 9, 9)
                                 : pixel(40, 80, 120));
    }
    for (int i = 0; i < 64; ++i)
        fourth.push_back(pixel(255, 255, 255, std::uint8_t(i % 24 == 3 ? 1 : 0)));
    return {
        {"black", PixelRow(40, pixel(0, 0, 0))},
        {"white", PixelRow(37, pixel(255, 255, 255))},
        {"short", PixelRow(5, pixel(10, 200, 30))},
        {"mixed", mixed},
        {"runs", runs},
        {"fourth byte", fourth},
    };
}

// The row's pixels one after the other.
inline std::vector<std::uint8_t> pixelBytes(const PixelRow& row) {
    std::vector<std::uint8_t> bytes;
    for (const auto& p : row)
        bytes.insert(bytes.end(), p.begin(), p.end());
    return bytes;
}

}  // namespace vistrel::test
