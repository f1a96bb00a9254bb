#include "engine/render/content/shrink_row.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/render/content/image_scaling.h"

namespace vistrel {
namespace {

// The box filter straight from its definition: output pixel x covers the
// units [x * width, (x + 1) * width) of a row whose source pixel i covers
// [i * dstWidth, (i + 1) * dstWidth); its value is the overlaps' weighted
// sum divided by the width, rounded half down. Output channels are blue,
// green, red of source channels red, green, blue.
std::vector<std::uint8_t> boxFilter(const std::vector<std::uint8_t>& src, int width, int dstWidth,
                                    int components) {
    const int channels = components == 1 ? 1 : 3;
    std::vector<std::uint8_t> out;
    for (std::int64_t x = 0; x < dstWidth; ++x) {
        const std::int64_t from = x * width, to = from + width;
        for (int ch = 0; ch < channels; ++ch) {
            const int at = channels == 1 ? 0 : 2 - ch;
            std::uint64_t total = std::uint64_t(width / 2);
            for (std::int64_t i = from / dstWidth; i * dstWidth < to; ++i) {
                const std::int64_t overlap =
                    std::min(to, (i + 1) * dstWidth) - std::max(from, i * dstWidth);
                total += std::uint64_t(overlap) * src[std::size_t(i * components + at)];
            }
            out.push_back(std::uint8_t(total / std::uint64_t(width)));
        }
    }
    return out;
}

using ShrinkFn = void (*)(const std::uint8_t*, std::uint8_t*, const ShrinkPlan&);

// Every form of the shrinking of rows of Components bytes this build has;
// the vector form only for the plans it takes.
template <int Components>
std::vector<std::pair<std::string, ShrinkFn>> shrinkForms(const ShrinkPlan& plan) {
    std::vector<std::pair<std::string, ShrinkFn>> forms = {{"plain", shrinkRowPlain<Components>}};
#if VISTREL_SSE2
    if constexpr (Components != 1) {
        if (plan.magic != 0)
            forms.emplace_back("sse2", shrinkColourRowSse2<Components>);
    } else {
        if (plan.longest <= kGreyVectorColumn)
            forms.emplace_back("sse2", shrinkGreyRowSse2);
    }
#else
    (void)plan;
#endif
    return forms;
}

template <int Components>
void checkShrinking(int width, int dstWidth, bool white, std::mt19937& random) {
    std::vector<std::uint8_t> src(std::size_t(width) * Components);
    for (std::uint8_t& v : src)
        v = white ? 255 : std::uint8_t(random());
    const std::vector<std::uint8_t> expected = boxFilter(src, width, dstWidth, Components);
    RowScaler scaler;
    ASSERT_TRUE(scaler.plan(width, dstWidth, Components));
    const ShrinkPlan& plan = scaler.shrinkPlan();
    for (const auto& [form, shrink] : shrinkForms<Components>(plan)) {
        // Room for the vector form's fourth byte past the last pixel.
        std::vector<std::uint8_t> out(expected.size() + 1, 0xAA);
        shrink(src.data(), out.data(), plan);
        out.pop_back();
        EXPECT_EQ(out, expected) << form << ": " << width << " to " << dstWidth << ", "
                                 << Components << " components" << (white ? ", white" : "");
    }
}

// Rows shrunk by every form, in grey, RGB and CMYK's four bytes, of random
// samples and of white (the largest sums): every ratio of small widths,
// columns of one to a few pixels, an odd output width, sums of 128 and 129
// pixels (the most a vector lane takes, and one beyond), grey columns of
// up to 16 pixels (one read of the grey vector form) ending at every offset
// of a read, and of 16 and 17, a 3296-pixel row at 612 and 1224, the widest
// output of 16-bit weights and one beyond.
TEST(ShrinkRow, EveryFormGivesTheBoxFilter) {
    struct Size {
        int width, dstWidth;
    };
    std::vector<Size> sizes;
    for (int from = 2; from <= 24; ++from) {
        for (int to = 1; to < from; ++to)
            sizes.push_back({from, to});
    }
    sizes.insert(sizes.end(), {{1600, 1224}, {1601, 611}, {1600, 800}, {4283, 612},
                               {12800, 100}, {12900, 100},
                               {1000, 67}, {1600, 100}, {1700, 100}, {3296, 612}, {3296, 1224}, {40000, 32767}, {40000, 32768}});
    std::mt19937 random(73);
    for (const Size& size : sizes) {
        for (bool white : {false, true}) {
            checkShrinking<1>(size.width, size.dstWidth, white, random);
            checkShrinking<3>(size.width, size.dstWidth, white, random);
            checkShrinking<4>(size.width, size.dstWidth, white, random);
        }
    }
}

}  // namespace
}  // namespace vistrel
