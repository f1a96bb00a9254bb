#include "engine/font/cover_span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vistrel {
namespace {

// Values inside the conversion's range, at its ends and beyond: each form
// truncates toward zero and clamps beyond the 64-bit range.
TEST(CoverSpan, EveryTruncationCutsTowardZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0,        -0.0,  0.5,    -0.5,  1.5,    -1.5,
                             1e6 + 0.75, -1e6,  9e18,   -9e18, 8.9e18, -8.9e18,
                             1e19,       -1e19, 9.3e18, inf,   -inf,   4503599627370497.0};
    std::vector<std::pair<std::string, std::int64_t (*)(double)>> forms = {
        {"plain", truncatedPlain}};
#if VISTREL_SSE2
    forms.emplace_back("sse2", truncatedSse2);
#endif
    for (const auto& [form, truncate] : forms) {
        for (double v : values)
            EXPECT_EQ(truncate(v), toInt64(std::trunc(v))) << form << " " << v;
    }
}

// Spans inside, across and beyond rows, of one pixel, a few and many (the
// vector's sixteen and its tail), with steps of none, some, the most a byte
// adds and beyond, over rows near saturation: each form adds the amounts
// the ends and the full pixels take, saturating, and leaves the bytes past
// the row as they were.
TEST(CoverSpan, EveryFormCoversTheSpansPixels) {
    const struct {
        double xa, xb;
    } spans[] = {{2.25, 2.75},  {2.25, 3.5},  {0.5, 17.5},   {1.0, 33.0},
                 {-5.5, 10.25}, {3.75, 60.5}, {-10.0, 80.0}, {70.0, 90.0},
                 {40.2, 40.2},  {5.5, 21.5},  {-3.0, -1.0},  {63.9, 64.1}};
    const std::int32_t steps[] = {0, 1, 64, 255, 300, -4};
    constexpr std::int32_t kWidth = 64;
    using Cover = void (*)(std::uint8_t*, std::int32_t, double, double, std::int32_t);
    std::vector<std::pair<std::string, Cover>> forms = {{"plain", coverSpanPlain}};
#if VISTREL_SSE2
    forms.emplace_back("sse2", coverSpanSse2);
#endif
    const auto gain = [](std::uint8_t& p, std::int64_t amount) {
        if (amount > 0)
            p = std::uint8_t(std::min<std::int64_t>(255, p + amount));
    };
    for (const auto& [form, coverSpan] : forms) {
        for (const auto& span : spans) {
            for (std::int32_t step : steps) {
                for (int base : {0, 200, 254}) {
                    std::vector<std::uint8_t> row(kWidth + 15);
                    for (std::size_t i = 0; i < row.size(); ++i)
                        row[i] = std::uint8_t(i < kWidth ? base + int(i % 3) : 77);
                    std::vector<std::uint8_t> expected = row;
                    const auto ia = std::int64_t(std::trunc(span.xa));
                    const auto ib = std::int64_t(std::trunc(span.xb));
                    const auto inRow = [&](std::int64_t i) { return i >= 0 && i < kWidth; };
                    if (ia == ib) {
                        if (inRow(ia))
                            gain(expected[std::size_t(ia)],
                                 std::int64_t((span.xb - span.xa) * step));
                    } else {
                        for (std::int64_t i = ia + 1; i < ib; ++i) {
                            if (inRow(i))
                                gain(expected[std::size_t(i)], step);
                        }
                        if (inRow(ia))
                            gain(expected[std::size_t(ia)],
                                 std::int64_t((double(ia) - span.xa + 1) * step));
                        if (inRow(ib))
                            gain(expected[std::size_t(ib)],
                                 std::int64_t((span.xb - double(ib)) * step));
                    }
                    coverSpan(row.data(), kWidth, span.xa, span.xb, step);
                    EXPECT_EQ(row, expected) << form << " [" << span.xa << ", " << span.xb
                                             << ") step " << step << " base " << base;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vistrel
