// A page's worth of cached glyphs: 10,000 showings of 80 distinct codes
// through the glyph-caching font renderer onto a GDI device. After the first
// line every glyph comes from the glyph cache, so the figure is the cost of
// the cache lookup, the composite and the advance.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/vector_forms.h"
#include "engine/font/block_counts.h"
#include "engine/font/cached_glyph_renderer.h"
#include "engine/font/cover_span.h"
#include "engine/font/glyph_cache.h"
#include "engine/render/raster/coverage_bitmap.h"
#include "engine/render/raster/gdi_device.h"

namespace {

using namespace vistrel;

constexpr int kWidth = 612;
constexpr int kHeight = 792;
constexpr int kCodes = 80;
constexpr int kLines = 125;  // x 80 codes = 10,000 showings

struct Page {
    win::HDC dc;
    win::HBITMAP bitmap;
    win::HGDIOBJ old;
    Page() {
        win::BITMAPINFO info{};
        info.bmiHeader = {
            sizeof(win::BITMAPINFOHEADER), kWidth, -kHeight, 1, 24, win::BI_RGB, 0, 0, 0, 0, 0};
        dc = win::CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, nullptr, 0);
        old = win::SelectObject(dc, bitmap);
        win::PatBlt(dc, 0, 0, kWidth, kHeight, win::WHITENESS);
    }
    ~Page() {
        win::SelectObject(dc, old);
        win::DeleteObject(bitmap);
        win::DeleteDC(dc);
    }
};

DoubleArray widths() {
    DoubleArray w;
    for (int code = 0; code < 128; ++code)
        w.append(0.5);
    return w;
}

// Glyphs of 5 x 7 pixels with anti-aliased edges, standing on the baseline.
class BenchFont : public CachedGlyphRenderer {
public:
    BenchFont(const DoubleArray* w, OutputDevice* device) : CachedGlyphRenderer(w, device) {
        setAscent(0.8);
    }
    bool renderGlyph(std::uint16_t code, CachedGlyph& glyph) override {
        glyph.bitmap = device()->NewCoverageBitmap(5, 7).release();
        if (!glyph.bitmap)
            return false;
        for (int i = 0; i < 35; ++i)
            glyph.bitmap->data()[i] = std::uint8_t((i * 53 + code) % 256);
        glyph.left = 0;
        glyph.top = -7;
        glyph.baseline = 7;
        return true;
    }
};

void BM_CachedGlyphPage(benchmark::State& state) {
    createGlyphCache();
    Page page;
    GdiDevice device(page.dc, IntPoint(kWidth, kHeight));
    const DoubleArray w = widths();
    {
        BenchFont font(&w, &device);
        font.setFontSize(12);
        for (auto _ : state) {
            for (int line = 0; line < kLines; ++line) {
                const Matrix tm{1, 0, 0, -1, 6, 10.0 + line * 6};
                font.setTextMatrix(tm, nullptr);
                for (int i = 0; i < kCodes; ++i)
                    font.showGlyph(std::uint16_t(33 + i));
            }
        }
        state.SetItemsProcessed(state.iterations() * kLines * kCodes);
        state.counters["cached"] = glyphCache()->count();
    }
    destroyGlyphCache();
}
BENCHMARK(BM_CachedGlyphPage)->Unit(benchmark::kMillisecond);

// A glyph row covered by spans of the length the second argument gives
// (the row 4 x that wide, as an anti-aliased glyph's), by the plain loop
// (first argument 0) and the SSE2 form (1); figures are rows per second.
void BM_CoverSpan(benchmark::State& state) {
    const auto length = double(state.range(1));
    const auto width = std::int32_t(4 * length);
    std::vector<std::uint8_t> row(std::size_t(width) + 15);
    bool sse2 = false;
    if (!timedForm(state, sse2))
        return;
    for (auto _ : state) {
        std::fill(row.begin(), row.end(), std::uint8_t(0));
        for (int k = 0; k < 3; ++k) {
            const double xa = 1.3 + k * length * 1.2, xb = xa + length;
#if VISTREL_SSE2
            if (sse2)
                coverSpanSse2(row.data(), width, xa, xb, 64);
            else
#endif
                coverSpanPlain(row.data(), width, xa, xb, 64);
        }
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoverSpan)->ArgsProduct({{0, 1}, {6, 40}});

// Coordinates truncated, 4096 a pass, by the plain test (argument 0) and
// the SSE2 conversion (1).
void BM_Truncated(benchmark::State& state) {
    std::vector<double> values(4096);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = double(i) * 1.37 - 2000.5;
    bool sse2 = false;
    if (!timedForm(state, sse2))
        return;
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (double v : values) {
#if VISTREL_SSE2
            sum += sse2 ? truncatedSse2(v) : truncatedPlain(v);
#else
            sum += truncatedPlain(v);
#endif
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(values.size()));
}
BENCHMARK(BM_Truncated)->Arg(0)->Arg(1);

// The lit pixels of a glyph row's 4 x 4 blocks (the argument's count of
// blocks, a glyph drawn at four times its size) by the plain loop (first
// argument 0) and the SSE2 form (1); figures are block rows per second.
void BM_CountBlocks(benchmark::State& state) {
    const int blocks = int(state.range(1));
    std::vector<std::vector<std::uint8_t>> rows(4, std::vector<std::uint8_t>(blocks * 4 + 16));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t k = 0; k < rows[i].size(); ++k)
            rows[i][k] = std::uint8_t((k * 7 + i * 3) % 5 < 2 ? 255 : 0);
    }
    const std::uint8_t* starts[4] = {rows[0].data(), rows[1].data(), rows[2].data(),
                                     rows[3].data()};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(blocks));
    bool sse2 = false;
    if (!timedForm(state, sse2))
        return;
    for (auto _ : state) {
#if VISTREL_SSE2
        if (sse2)
            benchmark::DoNotOptimize(countBlocks4Sse2(starts, out.data(), 0, blocks - 1));
        else
#endif
            benchmark::DoNotOptimize(countBlocksPlain<4>(starts, out.data(), 0, blocks - 1));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CountBlocks)->ArgsProduct({{0, 1}, {10, 40}});

}  // namespace

BENCHMARK_MAIN();
