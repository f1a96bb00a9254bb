#include "engine/export/grey_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/export/pixel_rows_test_util.h"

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
    const std::vector<test::NamedPixelRow> rows = test::pixelRowKinds();
    for (const auto& [form, blocks] : greyBlockForms()) {
        for (const auto& c : rows) {
            const auto n = std::int32_t(c.row.size());
            std::vector<std::uint8_t> px = test::pixelBytes(c.row);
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
