#include "engine/export/grey16_row.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/export/grey_row.h"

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
    // A preview pixel of its own for every grey.
    std::uint32_t preview[16];
    for (std::uint32_t g = 0; g < 16; ++g)
        preview[g] = 0x01020304u * (g + 1);

    for (const auto& [form, blocks] : grey16Forms()) {
        for (const auto& c : rows) {
            for (const bool paint : {false, true}) {
                const auto n = std::int32_t(c.row.size());
                const std::int32_t whole = n - n % 8;
                std::vector<std::uint8_t> px;
                for (const auto& p : c.row)
                    px.insert(px.end(), p.begin(), p.end());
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
