#include "engine/export/grey_row.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vistrel {
namespace {

using GreyBlocksFn = std::int32_t (*)(const std::uint8_t*, std::uint8_t*, std::int32_t,
                                      std::int32_t, GreyRun&, GreyCounter&);

// Every form of the grey pass's blocks this build has.
std::vector<std::pair<std::string, GreyBlocksFn>> greyBlockForms() {
    std::vector<std::pair<std::string, GreyBlocksFn>> forms = {{"plain", greyBlocksPlain}};
#if VISTREL_SSE2
    forms.emplace_back("sse2", greyBlocksSse2);
#endif
    return forms;
}

// Rows of 32-bit pixels (blue, green, red, a fourth byte) of every kind the
// pass tells apart, each form's greys and counts against the sums taken
// pixel by pixel: runs that start, end and restart mid-block, pixels that
// differ from the run's only in the fourth byte, rows shorter than a block
// and with a tail.
TEST(GreyRow, EveryFormGivesTheGreysAndCountsOfThePixels) {
    const auto pixel = [](std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a = 0) {
        return std::array<std::uint8_t, 4>{b, g, r, a};
    };
    using Row = std::vector<std::array<std::uint8_t, 4>>;
    Row mixed, runs, fourth;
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
    const struct {
        const char* name;
        Row row;
    } rows[] = {
        {"black", Row(40, pixel(0, 0, 0))},
        {"white", Row(37, pixel(255, 255, 255))},
        {"short", Row(5, pixel(10, 200, 30))},
        {"mixed", mixed},
        {"runs", runs},
        {"fourth byte", fourth},
    };

    for (const auto& [form, blocks] : greyBlockForms()) {
        for (const auto& c : rows) {
            const auto n = std::int32_t(c.row.size());
            std::vector<std::uint8_t> px;
            for (const auto& p : c.row)
                px.insert(px.end(), p.begin(), p.end());
            std::vector<std::uint8_t> expected(c.row.size());
            std::uint32_t expectedCounts[256] = {};
            for (std::size_t i = 0; i < c.row.size(); ++i) {
                const auto& p = c.row[i];
                expected[i] = std::uint8_t((306u * p[2] + 601u * p[1] + 116u * p[0]) >> 10);
                ++expectedCounts[expected[i]];
            }
            // The row twice, so that the second starts with the first's run.
            std::vector<std::uint8_t> out(c.row.size(), 0xAA);
            std::uint32_t counts[256] = {};
            GreyCounter counter;
            GreyRun run;
            for (int pass = 0; pass < 2; ++pass) {
                std::int32_t x = 0;
                while (x + 8 <= n) {
                    const std::int32_t next = blocks(px.data(), out.data(), n, x, run, counter);
                    ASSERT_GT(next, x) << form << " " << c.name;
                    x = next;
                }
                ASSERT_EQ(x, n - n % 8) << form << " " << c.name;
                for (; x < n; ++x) {
                    out[std::size_t(x)] = std::uint8_t(weightedSum(px.data() + 4 * x) >> 10);
                    counter.add(out[std::size_t(x)]);
                }
                EXPECT_EQ(out, expected) << form << " " << c.name << " pass " << pass;
            }
            counter.addTo(counts);
            for (int g = 0; g < 256; ++g)
                EXPECT_EQ(counts[g], 2 * expectedCounts[g])
                    << form << " " << c.name << " grey " << g;
        }
    }
}

}  // namespace
}  // namespace vistrel
