/*
 * Checks that fourLevelCuts finds the cuts of threshold tables and refuses bad tables. Also checks
 * that every built mapping form gives the same packed bytes and preview pixels as a per-grey
 * reference computed here.
 */
#include "engine/export/four_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/export/grey_row.h"

namespace vistrel {
namespace {

using MapFn = std::int32_t (*)(const std::uint8_t*, std::int32_t, std::uint8_t*&,
                               const std::int32_t*, const std::uint32_t*, std::uint8_t*);

// The plain form is always listed and the SSE2 form only when built, so every test runs against
// each available form.
std::vector<std::pair<std::string, MapFn>> mapForms() {
    std::vector<std::pair<std::string, MapFn>> forms = {{"plain", mapFourLevelsPlain}};
#if VISTREL_SSE2
    forms.emplace_back("sse2", mapFourLevelsSse2);
#endif
    return forms;
}

// The cuts of value tables made by thresholds, and tables they refuse.
TEST(FourLevels, CutsOfValueTables) {
    std::uint8_t value[256];
    for (int g = 0; g < 256; ++g)
        value[g] = std::uint8_t(g < 10 ? 3 : g < 100 ? 2 : g < 254 ? 1 : 0);
    std::int32_t cut[3];
    ASSERT_TRUE(fourLevelCuts(value, cut));
    EXPECT_EQ(std::vector<std::int32_t>(cut, cut + 3), (std::vector<std::int32_t>{10, 100, 254}));
    for (int g = 0; g < 256; ++g)
        value[g] = std::uint8_t(g < 128 ? 3 : 2);
    ASSERT_TRUE(fourLevelCuts(value, cut));
    // With only values 3 and 2, values 1 and 0 are never reached, so their cuts stay 256.
    EXPECT_EQ(std::vector<std::int32_t>(cut, cut + 3), (std::vector<std::int32_t>{128, 256, 256}));
    // After value 2 from grey 128 on, a 3 at grey 200 is a rise, so the table is refused.
    value[200] = 3;  // rises
    EXPECT_FALSE(fourLevelCuts(value, cut));
    value[200] = 4;  // beyond the format
    EXPECT_FALSE(fourLevelCuts(value, cut));
}

// Rows of white (the blocks taken whole), random greys and greys at the
// cuts, under cuts that every value reaches and cuts some value never
// reaches, with and without the preview painted: each form packs the
// values of its whole blocks, paints their pixels and stops at the last
// whole block.
TEST(FourLevels, EveryFormMapsPacksAndPaintsWholeBlocks) {
    const std::int32_t cutSets[][3] = {
        {64, 128, 192}, {1, 254, 255}, {0, 256, 256}, {256, 256, 256}};
    // Four distinct pixels, so a wrong value shows up as a wrong pixel.
    const std::uint32_t levelPixel[4] = {0x00FFFFFF, 0x00AAAAAA, 0x00555555, 0x00000001};
    std::mt19937 random(16);
    for (const auto& [form, map] : mapForms()) {
        for (const auto& cut : cutSets) {
            // Width 15 has no whole block, 16 has one, 47 has two with a tail of 15, and 64 has
            // four.
            for (std::int32_t width : {15, 16, 47, 64}) {
                for (int kind = 0; kind < 3; ++kind) {
                    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width));
                    for (std::size_t i = 0; i < grey.size(); ++i) {
                        // Kind 2 puts greys at a cut or one below it, where a comparison flips.
                        // The byte conversion wraps, so cut 256 gives grey 0 or 255 and cut 0 less
                        // one gives 255.
                        grey[i] = kind == 0   ? kWhiteGrey
                                  : kind == 1 ? std::uint8_t(random())
                                              : std::uint8_t(cut[i % 3] - int(i % 2));
                    }
                    // Only the first block is random and the rest is white, so the SSE2 white path
                    // runs after a non-white block.
                    if (kind == 1)
                        std::fill(grey.begin() + std::min<std::ptrdiff_t>(16, width), grey.end(),
                                  kWhiteGrey);
                    const std::int32_t blocks = width / 16 * 16;
                    std::vector<std::uint8_t> expectedPacked,
                        expectedPixels(std::size_t(width) * 4, 0xEE);
                    for (std::int32_t x = 0; x < blocks; x += 4) {
                        unsigned byte = 0;
                        for (int k = 0; k < 4; ++k) {
                            const int g = grey[std::size_t(x) + std::size_t(k)];
                            const unsigned v = 3u - (g >= cut[0]) - (g >= cut[1]) - (g >= cut[2]);
                            byte = byte << 2 | v;
                            std::memcpy(expectedPixels.data() + 4 * (x + k), &levelPixel[v], 4);
                        }
                        expectedPacked.push_back(std::uint8_t(byte));
                    }
                    for (bool paint : {false, true}) {
                        // The buffer has one byte to spare past width / 4. After checking how far
                        // out moved, only the bytes of whole blocks are compared.
                        std::vector<std::uint8_t> packed(std::size_t(width) / 4 + 1, 0xEE);
                        std::vector<std::uint8_t> pixels(std::size_t(width) * 4, 0xEE);
                        std::uint8_t* out = packed.data();
                        EXPECT_EQ(map(grey.data(), width, out, cut, levelPixel,
                                      paint ? pixels.data() : nullptr),
                                  blocks)
                            << form;
                        EXPECT_EQ(out - packed.data(), blocks / 4) << form;
                        packed.resize(std::size_t(blocks / 4));
                        EXPECT_EQ(packed, expectedPacked)
                            << form << " kind " << kind << " width " << width;
                        EXPECT_EQ(pixels, paint ? expectedPixels
                                                : std::vector<std::uint8_t>(pixels.size(), 0xEE))
                            << form << " kind " << kind << " width " << width;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace vistrel
