#include "engine/render/raster/coverage_blend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/raster/coverage_bitmap.h"

namespace vistrel {
namespace {

using Blend4 = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t, const std::uint8_t*,
                        std::uint8_t, std::uint8_t, std::uint8_t);

// Every form of the 4-byte row blend this build has.
std::vector<std::pair<std::string, Blend4>> blendForms() {
    std::vector<std::pair<std::string, Blend4>> forms = {
        {"plain", [](std::uint8_t* d, const std::uint8_t* cov, std::size_t n, const std::uint8_t*,
                     std::uint8_t b, std::uint8_t g,
                     std::uint8_t r) { blendPixels<4>(d, cov, n, b, g, r); }}};
#if VISTREL_SSE2
    forms.emplace_back("sse2", blendRow4Sse2);
#endif
    return forms;
}

// Rows of 4-byte pixels blended toward colours darker, lighter and mixed
// against the page, by every coverage (0, the steps around 250, 255), over
// row lengths that end inside and at a block of four, with the memory
// ending right after the row or further: every form gives blendChannel's
// values, a fourth byte of 0 in the row, and leaves the pixels past the row
// as they were.
TEST(CoverageBlend, EveryFormGivesTheFormulasValuesInTheRowOnly) {
    const struct {
        std::uint8_t blue, green, red;
    } colours[] = {{0, 0, 0}, {255, 255, 255}, {0x20, 0x90, 0xF0}};
    for (const auto& [form, blend] : blendForms()) {
        for (const auto& k : colours) {
            for (std::size_t n : {1u, 3u, 4u, 7u, 16u, 61u, 256u}) {
                for (std::size_t slack : {0u, 4u, 16u}) {
                    std::vector<std::uint8_t> page((n + slack) * 4), cov(n);
                    for (std::size_t i = 0; i < page.size(); ++i)
                        page[i] = std::uint8_t(i * 53 + 7);
                    for (std::size_t i = 0; i < n; ++i)
                        cov[i] = std::uint8_t(i % 5 == 0   ? 0
                                              : i % 7 == 0 ? 255
                                                           : 246 + i % 10 + i * 31);
                    std::vector<std::uint8_t> expected = page;
                    for (std::size_t i = 0; i < n; ++i) {
                        const std::uint32_t c = cov[i];
                        const std::uint8_t kk[3] = {k.blue, k.green, k.red};
                        for (int ch = 0; ch < 3; ++ch) {
                            std::uint8_t& v = expected[4 * i + std::size_t(ch)];
                            v = std::uint8_t(c == 0    ? v
                                             : c > 250 ? kk[ch]
                                                       : blendChannel(v, kk[ch], c));
                        }
                        expected[4 * i + 3] = 0;
                    }
                    blend(page.data(), cov.data(), n, page.data() + page.size(), k.blue, k.green,
                          k.red);
                    EXPECT_EQ(page, expected) << form << " n " << n << " slack " << slack;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vistrel
