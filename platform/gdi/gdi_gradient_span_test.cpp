#include "platform/gdi/gdi_gradient_span.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace win {
namespace {

using SpanForm = void (*)(std::uint8_t*, int, const std::int32_t*, const std::int32_t*);

std::vector<std::pair<std::string, SpanForm>> spanForms() {
    std::vector<std::pair<std::string, SpanForm>> forms = {{"plain", gradientSpanPlain}};
#if defined(__SSE2__)
    forms.emplace_back("sse2", gradientSpanSse2);
#endif
    return forms;
}

// Spans of lengths around the vector's four pixels, channels rising,
// falling and still, from the ends of their range: each form writes pixel
// i as the upper bytes of start + i x step (blue, green, red, alpha) and
// nothing past the span.
TEST(GdiGradientSpan, EveryFormWritesTheStraightChannels) {
    constexpr std::int32_t kTop = (1 << 24) - 1;
    const struct {
        std::int32_t start[4], step[4];
    } channels[] = {
        {{0, 1 << 16, kTop, 128}, {65536, 300, -65536, 0}},
        {{kTop, 0, 5 << 16, kTop}, {-4099, 4099, 7, -1}},
        {{123456, 7654321, 8000000, 0}, {-1, 1, 0, 40000}},
    };
    for (const auto& [form, span] : spanForms()) {
        for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 16, 63, 255}) {
            for (const auto& c : channels) {
                // Steps that keep every channel within range over n pixels.
                std::int32_t step[4];
                for (int k = 0; k < 4; ++k) {
                    const std::int64_t room = c.step[k] >= 0 ? kTop - c.start[k] : c.start[k];
                    const std::int64_t most = n > 1 ? room / (n - 1) : room;
                    step[k] = std::int32_t(
                        c.step[k] >= 0 ? std::min<std::int64_t>(c.step[k], most)
                                       : -std::min<std::int64_t>(-std::int64_t(c.step[k]), most));
                }
                std::vector<std::uint8_t> out(std::size_t(n) * 4 + 16, 0xA5);
                std::vector<std::uint8_t> expected = out;
                static constexpr int kByte[4] = {2, 1, 0, 3};
                for (int i = 0; i < n; ++i) {
                    for (int k = 0; k < 4; ++k)
                        expected[std::size_t(i) * 4 + std::size_t(kByte[k])] =
                            std::uint8_t((c.start[k] + std::int64_t(step[k]) * i) >> 16);
                }
                span(out.data(), n, c.start, step);
                EXPECT_EQ(out, expected) << form << " n " << n;
            }
        }
    }
}

}  // namespace
}  // namespace win
