#include "engine/export/grey16_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/export/grey_row.h"
#include "engine/export/pixel_rows_test_util.h"

namespace vistrel {
namespace {

using Grey16BlocksFn = std::int32_t (*)(std::uint8_t*, std::int32_t, std::uint8_t*&,
                                        const std::uint32_t*, bool);

// Every form of the 16-grey blocks this build has.
std::vector<std::pair<std::string, Grey16BlocksFn>> grey16Forms() {
    std::vector<std::pair<std::string, Grey16BlocksFn>> forms = {{"plain", grey16BlocksPlain}};
#if VISTREL_SSE2
    forms.emplace_back("sse2", grey16BlocksSse2);
#endif
    return forms;
}

// Rows of every kind the forms tell apart (runs of one pixel that start,
// end and come back mid-row, pixels that differ from a run's only in the
// fourth byte, every 4-bit grey, rows with a tail), painted and not: each
// form's packed bytes and painted pixels against those taken pixel by
// pixel.
TEST(Grey16Row, EveryFormPacksAndPaintsThePixels) {
    const std::vector<test::NamedPixelRow> rows = test::pixelRowKinds();
    // A preview pixel of its own for every grey.
    std::uint32_t preview[16];
    for (std::uint32_t g = 0; g < 16; ++g)
        preview[g] = 0x01020304u * (g + 1);

    for (const auto& [form, blocks] : grey16Forms()) {
        for (const auto& c : rows) {
            for (const bool paint : {false, true}) {
                const auto n = std::int32_t(c.row.size());
                const std::int32_t whole = n - n % 8;
                std::vector<std::uint8_t> px = test::pixelBytes(c.row);
                std::vector<std::uint8_t> expectedPx = px, expectedPacked;
                for (std::int32_t x = 0; x < whole; x += 2) {
                    const std::uint32_t first = weightedSum(px.data() + 4 * x) >> 14;
                    const std::uint32_t second = weightedSum(px.data() + 4 * x + 4) >> 14;
                    expectedPacked.push_back(std::uint8_t((15 - first) << 4 | (15 - second)));
                    if (paint) {
                        std::memcpy(expectedPx.data() + 4 * x, &preview[first], 4);
                        std::memcpy(expectedPx.data() + 4 * x + 4, &preview[second], 4);
                    }
                }
                std::vector<std::uint8_t> packed(std::size_t(n) / 2 + 1, 0xAA);
                std::uint8_t* out = packed.data();
                const std::string what = form + " " + c.name + (paint ? " painted" : "");
                ASSERT_EQ(blocks(px.data(), n, out, preview, paint), whole) << what;
                ASSERT_EQ(out - packed.data(), whole / 2) << what;
                packed.resize(std::size_t(whole) / 2);
                EXPECT_EQ(packed, expectedPacked) << what;
                EXPECT_EQ(px, expectedPx) << what;
            }
        }
    }
}

}  // namespace
}  // namespace vistrel
