#include "engine/export/next_pair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace {

using NextPairFn = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t);

std::vector<std::pair<std::string, NextPairFn>> nextPairForms() {
    std::vector<std::pair<std::string, NextPairFn>> forms = {{"plain", nextPairPlain}};
#if VISTREL_SSE2
    forms.emplace_back("sse2", nextPairSse2);
#endif
    return forms;
}

// Rows with pairs at every place of a 16-byte block and across blocks, at
// the last two bytes, and none at all, searched from every start: each form
// finds the first pair from the start, or the last position.
TEST(NextPair, EveryFormFindsTheFirstPairFromTheStart) {
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::size_t length : {2u, 3u, 16u, 17u, 18u, 33u, 70u}) {
        std::vector<std::uint8_t> alternating(length);
        for (std::size_t i = 0; i < length; ++i)
            alternating[i] = std::uint8_t(i % 2 ? 0xAA : 0x55);
        rows.push_back(alternating);
        for (std::size_t at = 0; at + 1 < length; ++at) {
            std::vector<std::uint8_t> row = alternating;
            row[at + 1] = row[at];
            rows.push_back(row);
        }
    }
    for (const auto& [form, nextPair] : nextPairForms()) {
        for (const auto& row : rows) {
            for (std::size_t from = 0; from + 1 < row.size(); ++from) {
                std::size_t expected = from;
                while (expected + 1 < row.size() && row[expected] != row[expected + 1])
                    ++expected;
                EXPECT_EQ(nextPair(row.data(), from, row.size()), expected)
                    << form << " length " << row.size() << " from " << from;
            }
        }
    }
}

}  // namespace
}  // namespace vistrel
