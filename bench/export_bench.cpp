// The Palm export's conversion of a rendered page into device pixels: a text
// page of 612 x 792 pixels (white, black strokes, grey edges) in the kind of
// bitmap the control renders into, converted to each device format with the
// preview painted back. Figures are pages per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/vector_forms.h"
#include "engine/export/device_image.h"
#include "engine/export/four_levels.h"
#include "engine/export/grey16_row.h"
#include "engine/export/grey_row.h"
#include "engine/export/next_pair.h"
#include "platform/gdi/gdi.h"

namespace {

using namespace vistrel;

constexpr int kWidth = 612;
constexpr int kHeight = 792;

// The grey of the text page at x, y: lines of words of strokes, with a grey
// pixel at each stroke's edges.
std::uint8_t textGrey(int x, int y) {
    const int line = y / 14, inLine = y % 14;
    if (inLine < 3 || inLine > 11 || x < 50 || x >= kWidth - 50)
        return 255;
    const int word = (x + line * 37) / 40;
    if ((word * 7 + line) % 5 == 0 || (x + line * 37) % 40 >= 34)
        return 255;  // between words
    const int stroke = (x * 3 + y) % 7;
    return stroke == 0 ? 0 : stroke == 1 ? 96 : stroke == 2 ? 176 : 255;
}

// A device context holding the page as the control's render leaves it (a
// top-down 32-bit DIB section), and the page's pixels to put back
// into it before every conversion.
class RenderedPage {
public:
    RenderedPage() {
        win::BITMAPINFO info{};
        info.bmiHeader = {
            sizeof(win::BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, win::BI_RGB, 0, 0, 0, 0, 0};
        dc_ = win::CreateCompatibleDC(nullptr);
        void* pageBits = nullptr;
        bitmap_ = win::CreateDIBSection(dc_, &info, win::DIB_RGB_COLORS, &pageBits, nullptr, 0);
        old_ = win::SelectObject(dc_, bitmap_);
        sourceDc_ = win::CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        source_ = win::CreateDIBSection(sourceDc_, &info, win::DIB_RGB_COLORS, &bits, nullptr, 0);
        oldSource_ = win::SelectObject(sourceDc_, source_);
        auto* p = static_cast<std::uint8_t*>(bits);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x, p += 4) {
                const std::uint8_t g = textGrey(x, y);
                p[0] = g;
                p[1] = g;
                p[2] = std::uint8_t(g < 255 ? g / 2 : 255);  // dark red text
                p[3] = 0;
            }
        }
    }
    ~RenderedPage() {
        win::SelectObject(sourceDc_, oldSource_);
        win::DeleteObject(source_);
        win::DeleteDC(sourceDc_);
        win::SelectObject(dc_, old_);
        win::DeleteObject(bitmap_);
        win::DeleteDC(dc_);
    }
    RenderedPage(const RenderedPage&) = delete;
    RenderedPage& operator=(const RenderedPage&) = delete;

    win::HDC dc() const { return dc_; }
    void restore() const { win::BitBlt(dc_, 0, 0, kWidth, kHeight, sourceDc_, 0, 0, win::SRCCOPY); }

private:
    win::HDC dc_, sourceDc_;
    win::HBITMAP bitmap_, source_;
    win::HGDIOBJ old_, oldSource_;
};

// The page converted to the device format the first argument names (4, 16
// or 17), with its preview painted back (second argument 1) or not, as an
// export converts its pages (0).
void BM_ConvertPage(benchmark::State& state) {
    const RenderedPage page;
    std::vector<std::uint8_t> grey(std::size_t(kWidth) * kHeight);
    std::vector<std::uint8_t> packed(std::size_t(kWidth) * kHeight / 2 + kHeight);
    for (auto _ : state) {
        state.PauseTiming();
        page.restore();
        state.ResumeTiming();
        DeviceImage image;
        image.width = kWidth;
        image.height = kHeight;
        image.format = std::uint16_t(state.range(0));
        image.packed = packed.data();
        image.grey = grey.data();
        benchmark::DoNotOptimize(convertPageImage(page.dc(), image, state.range(1) != 0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertPage)
    ->ArgsProduct({{kColor4, kColor16, kColor16a}, {0, 1}})
    ->ArgNames({"format", "paint"})
    ->Unit(benchmark::kMillisecond);

// The greys and counts of the text page's rows by the grey pass's plain
// loop (argument 0) and its SSE2 form (1): the page's pixels, then the
// greys of a page of one colour.
void BM_GreyBlocks(benchmark::State& state) {
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            const std::uint8_t g = textGrey(x, y);
            p[0] = p[1] = g;
            p[2] = std::uint8_t(g < 255 ? g / 2 : 255);
        }
    }
    if (state.range(1))
        std::fill(pixels.begin(), pixels.end(), std::uint8_t(255));
    std::vector<std::uint8_t> grey(std::size_t(kWidth) * kHeight);
    std::uint32_t histogram[256] = {};
    bool sse2 = false;
    if (!timedForm(state, sse2))
        return;
    for (auto _ : state) {
        GreyCounter counter;
        GreyRun run;
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* px = pixels.data() + std::size_t(y) * kWidth * 4;
            std::uint8_t* out = grey.data() + std::size_t(y) * kWidth;
            std::int32_t x = 0;
            while (x + 8 <= kWidth) {
#if VISTREL_SSE2
                x = sse2 ? greyBlocksSse2(px, out, kWidth, x, run, counter)
                         : greyBlocksPlain(px, out, kWidth, x, run, counter);
#else
                x = greyBlocksPlain(px, out, kWidth, x, run, counter);
#endif
            }
        }
        counter.addTo(histogram);
        benchmark::DoNotOptimize(grey.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GreyBlocks)
    ->ArgNames({"sse2", "blank"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The 16-grey packing of the text page's rows, by the plain loop (first
// argument 0) and the SSE2 form (1), with the preview painted back (second
// argument 1) or not, as an export packs its pages (0); the pixels put back
// before every page.
void BM_Grey16Blocks(benchmark::State& state) {
    std::vector<std::uint8_t> source(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = source.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            const std::uint8_t g = textGrey(x, y);
            p[0] = p[1] = g;
            p[2] = std::uint8_t(g < 255 ? g / 2 : 255);
        }
    }
    std::vector<std::uint8_t> pixels = source;
    std::vector<std::uint8_t> packed(std::size_t(kWidth) * kHeight / 2);
    std::uint32_t preview[16];
    for (std::uint32_t g = 0; g < 16; ++g)
        preview[g] = g * 0x00080808u;
    bool sse2 = false;
    if (!timedForm(state, sse2))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        pixels = source;
        state.ResumeTiming();
        std::uint8_t* out = packed.data();
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* px = pixels.data() + std::size_t(y) * kWidth * 4;
            const bool paint = state.range(1) != 0;
#if VISTREL_SSE2
            if (sse2)
                grey16BlocksSse2(px, kWidth, out, preview, paint);
            else
#endif
                grey16BlocksPlain(px, kWidth, out, preview, paint);
        }
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Grey16Blocks)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"sse2", "paint"})
    ->Unit(benchmark::kMicrosecond);

// The run-length coding's search for pairs over the text page's rows packed
// in 4 bits (one device byte per two pixels), each run a pair starts skipped
// as its count codes it, by the plain loop (argument 0) and the SSE2 form
// (1).
void BM_NextPair(benchmark::State& state) {
    constexpr int kRowBytes = kWidth / 2;
    std::vector<std::uint8_t> rows(std::size_t(kRowBytes) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kRowBytes; ++x)
            rows[std::size_t(y) * kRowBytes + std::size_t(x)] = std::uint8_t(
                (15 - textGrey(2 * x, y) / 16) << 4 | (15 - textGrey(2 * x + 1, y) / 16));
    }
    bool sse2 = false;
    if (!timedForm(state, sse2))
        return;
    for (auto _ : state) {
        std::size_t pairs = 0;
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* row = rows.data() + std::size_t(y) * kRowBytes;
            for (std::size_t i = 0; i + 1 < std::size_t(kRowBytes); ++pairs) {
#if VISTREL_SSE2
                i = sse2 ? nextPairSse2(row, i, kRowBytes) : nextPairPlain(row, i, kRowBytes);
#else
                i = nextPairPlain(row, i, kRowBytes);
#endif
                // The run the pair starts is coded by its count.
                const std::uint8_t b = row[i];
                const std::size_t end = std::min<std::size_t>(kRowBytes, i + 257);
                for (++i; i < end && row[i] == b; ++i) {
                }
            }
        }
        benchmark::DoNotOptimize(pairs);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextPair)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The 4-level mapping of the text page's greys (cuts at 64, 128 and 192),
// by the plain loop (first argument 0) and the SSE2 form (1), with the
// preview painted (second argument 1) or not, as an export maps its pages
// (0).
void BM_FourLevels(benchmark::State& state) {
    std::vector<std::uint8_t> grey(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            grey[std::size_t(y) * kWidth + std::size_t(x)] =
                std::min(textGrey(x, y), std::uint8_t(254));
    }
    std::vector<std::uint8_t> packed(std::size_t(kWidth) * kHeight / 4);
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    const std::int32_t cuts[3] = {64, 128, 192};
    const std::uint32_t levelPixel[4] = {0x00FFFFFF, 0x00AAAAAA, 0x00555555, 0};
    bool sse2 = false;
    if (!timedForm(state, sse2))
        return;
    for (auto _ : state) {
        std::uint8_t* out = packed.data();
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* in = grey.data() + std::size_t(y) * kWidth;
            std::uint8_t* px = pixels.data() + std::size_t(y) * kWidth * 4;
#if VISTREL_SSE2
            if (sse2)
                mapFourLevelsSse2(in, kWidth, out, cuts, levelPixel, px);
            else
#endif
                mapFourLevelsPlain(in, kWidth, out, cuts, levelPixel, px);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FourLevels)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"sse2", "paint"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
