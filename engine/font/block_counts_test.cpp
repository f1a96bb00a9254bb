#include "engine/font/block_counts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vistrel {
namespace {

template <int F>
using CountFn = bool (*)(const std::uint8_t* const*, std::uint8_t*, int, int);

template <int F>
std::vector<std::pair<std::string, CountFn<F>>> countForms() {
    std::vector<std::pair<std::string, CountFn<F>>> forms = {{"plain", countBlocksPlain<F>}};
#if VISTREL_SSE2
    if constexpr (F == 4)
        forms.emplace_back("sse2", countBlocks4Sse2);
#endif
    return forms;
}

template <int F>
void checkCounts(int density, std::mt19937& random) {
    constexpr int kBlocks = 23;
    // Rows with room to read 16 bytes past the last block.
    std::vector<std::vector<std::uint8_t>> rows(F, std::vector<std::uint8_t>(kBlocks * F + 16));
    for (auto& row : rows) {
        for (std::uint8_t& v : row)
            v = std::uint8_t(int(random() % 100) < density ? 0x80 + random() % 128
                                                           : random() % 128);
    }
    const std::uint8_t* starts[F];
    for (int i = 0; i < F; ++i)
        starts[i] = rows[std::size_t(i)].data();
    for (const auto& [form, count] : countForms<F>()) {
        for (int c0 = 0; c0 < 5; ++c0) {
            for (int c1 = c0; c1 < kBlocks; ++c1) {
                std::vector<std::uint8_t> expected;
                bool anyLit = false;
                for (int c = c0; c <= c1; ++c) {
                    int lit = 0;
                    for (int i = 0; i < F; ++i) {
                        for (int k = 0; k < F; ++k)
                            lit += rows[std::size_t(i)][std::size_t(c) * std::size_t(F) + std::size_t(k)] >= 0x80;
                    }
                    expected.push_back(std::uint8_t(lit));
                    anyLit = anyLit || lit > 0;
                }
                std::vector<std::uint8_t> out(expected.size() + 4, 0xEE);
                EXPECT_EQ(count(starts, out.data(), c0, c1), anyLit)
                    << form << " F " << F << " blocks " << c0 << " to " << c1;
                out.resize(expected.size());
                EXPECT_EQ(out, expected) << form << " F " << F << " blocks " << c0 << " to " << c1;
            }
        }
    }
}

// Rows of no, some and every lit pixel (bytes of 128 and up) counted over
// every run of blocks, whole vectors and their rests: each form gives the
// lit pixels of each block and whether any block has one.
TEST(BlockCounts, EveryFormCountsTheLitPixelsOfEachBlock) {
    std::mt19937 random(4);
    for (int density : {0, 3, 50, 100}) {
        checkCounts<2>(density, random);
        checkCounts<4>(density, random);
    }
}

}  // namespace
}  // namespace vistrel
