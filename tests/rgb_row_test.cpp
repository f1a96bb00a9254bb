// The image files' byte order of a 24-bit row, by every form this build has.
#include "tools/rgb_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace {

using RgbRow = void (*)(const std::uint8_t*, std::size_t, std::uint8_t*);

std::vector<std::pair<std::string, RgbRow>> rgbForms() {
    std::vector<std::pair<std::string, RgbRow>> forms = {{"plain", bgrToRgbPlain}};
#if VISTREL_SSE2
    forms.emplace_back("sse2", bgrToRgbSse2);
#endif
    return forms;
}

// Rows of lengths around the vector's five pixels: each pixel's first and
// third bytes trade places, and nothing is written past the row.
TEST(RgbRow, EveryFormTurnsEachPixelAndWritesNothingPast) {
    for (const auto& [form, turn] : rgbForms()) {
        for (std::size_t n : {0, 1, 4, 5, 6, 10, 11, 12, 61}) {
            std::vector<std::uint8_t> bgr(n * 3), rgb(n * 3 + 4, 0xEE);
            for (std::size_t i = 0; i < bgr.size(); ++i)
                bgr[i] = std::uint8_t(i * 7 + 1);
            std::vector<std::uint8_t> expected(rgb.size(), 0xEE);
            for (std::size_t i = 0; i < n; ++i) {
                expected[3 * i] = bgr[3 * i + 2];
                expected[3 * i + 1] = bgr[3 * i + 1];
                expected[3 * i + 2] = bgr[3 * i];
            }
            turn(bgr.data(), n, rgb.data());
            EXPECT_EQ(rgb, expected) << form << " " << n;
        }
    }
}

}  // namespace
}  // namespace vistrel
