// Inner loops of page rendering: filling a large polygon with many edges,
// filling through a complex span clip, compositing a page of glyph-sized
// coverage bitmaps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/vector_forms.h"
#include "engine/core/settings_store.h"
#include "engine/render/raster/coverage_bitmap.h"
#include "engine/render/raster/coverage_blend.h"
#include "engine/render/raster/gdi_device.h"
#include "engine/render/raster/raster_settings.h"
#include "engine/render/raster/shape.h"
#include "platform/gdi/gdi_blend.h"

namespace {

using namespace vistrel;

// Side of the square page in pixels; the stars below are centred on half of it, 1000, 1000.
constexpr int kPage = 2000;

// A memory device context with a white top-down DIB section of kPage x kPage pixels selected into
// it, freed when the Page goes out of scope.
struct Page {
    win::HDC dc;
    win::HBITMAP bitmap;
    win::HGDIOBJ old;
    explicit Page(int depth = 24) {
        win::BITMAPINFO info{};
        // The negative height makes the DIB top-down, so row 0 is the top of the page.
        info.bmiHeader = {sizeof(win::BITMAPINFOHEADER),
                          kPage,
                          -kPage,
                          1,
                          win::WORD(depth),
                          win::BI_RGB,
                          0,
                          0,
                          0,
                          0,
                          0};
        dc = win::CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, nullptr, 0);
        old = win::SelectObject(dc, bitmap);
        win::PatBlt(dc, 0, 0, kPage, kPage, win::WHITENESS);
    }
    ~Page() {
        // The old object goes back into the DC first, because GDI will not delete a bitmap still
        // selected into a device context.
        win::SelectObject(dc, old);
        win::DeleteObject(bitmap);
        win::DeleteDC(dc);
    }
};

// A star of n points around the page centre: 2n edges, heavy crossing.
void addStar(Shape& s, int n, double outer, double inner) {
    // Vertex i lies at angle i x pi / n, alternating outer and inner radius: with n = 16 that is
    // 32 vertices 11.25 degrees apart. With outer 950 around the centre 1000, every vertex stays
    // between 50 and 1950, inside the page.
    const double c = kPage / 2.0;
    for (int i = 0; i < 2 * n; ++i) {
        double r = (i % 2) ? inner : outer;
        double a = i * 3.14159265358979 / n;
        IntPoint p(int(c + r * std::cos(a)), int(c + r * std::sin(a)));
        if (i == 0) {
            s.MoveTo(p);
        } else {
            s.LineTo(p);
        }
    }
    // Closing adds the edge back to vertex 0, giving the 2n edges.
    s.ClosePath();
}

void BM_FillPolygonManyEdges(benchmark::State& state) {
    Page page;
    GdiDevice dev(page.dc, IntPoint(kPage, kPage));
    DeviceColor black(0);
    dev.SetFillColor(black);
    const int points = int(state.range(0));
    for (auto _ : state) {
        // A fresh shape each pass, so building the path is timed along with the fill.
        std::unique_ptr<Shape> s = dev.NewShape();
        addStar(*s, points, 950, 300);
        s->setPaintMode(Shape::Fill);
        s->Paint(IntPoint(), dev);
    }
    // Items are edges, 2 x points a pass: 2000 for the argument 1000.
    state.SetItemsProcessed(state.iterations() * 2 * points);
    state.counters["edges"] = 2.0 * points;
}
BENCHMARK(BM_FillPolygonManyEdges)->Arg(16)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_FillThroughComplexClip(benchmark::State& state) {
    // Both quality settings are set to 1 before the device is made; the same keys go to save once
    // the loop is done.
    settingsStore().set(settings::Quality, settings::GDCClipMode, SettingValue::ofInteger(1));
    settingsStore().set(settings::Quality, settings::GDCOptimMode, SettingValue::ofInteger(1));
    Page page;
    GdiDevice dev(page.dc, IntPoint(kPage, kPage));
    DeviceColor black(0);
    dev.SetFillColor(black);
    const int points = int(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<Shape> clip = dev.NewShape();
        addStar(*clip, points, 990, 500);
        // Saving and restoring around each clip lets every pass start from the clip the device had
        // before it, rather than from the previous pass's star.
        dev.SaveClip();
        dev.ClipToShape(*clip, 0);
        dev.FillRect(IntRect(0, 0, kPage, kPage));
        dev.RestoreClip();
    }
    settingsStore().save(settings::Quality, settings::GDCClipMode);
    settingsStore().save(settings::Quality, settings::GDCOptimMode);
    // Only the edge count is reported here; no items are set, so the figure is time per pass.
    state.counters["edges"] = 2.0 * points;
}
BENCHMARK(BM_FillThroughComplexClip)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Arguments: the shared DIB kind (1) or the generic one (0), and the page's
// depth.
void BM_CompositeGlyphPage(benchmark::State& state) {
    Page page(int(state.range(1)));
    GdiDevice dev(page.dc, IntPoint(kPage, kPage));
    const bool dib = state.range(0) != 0;
    // Argument 0 picks the device's own coverage bitmap (1) or a plain CoverageBitmap (0), both 12
    // x 16.
    std::unique_ptr<CoverageBitmap> glyph =
        dib ? dev.NewCoverageBitmap(12, 16) : std::make_unique<CoverageBitmap>(12, 16);
    // Since 37 is odd, i x 37 mod 256 takes 256 distinct values over any 256 consecutive i, so the
    // 192 pixels get 192 different coverages.
    for (int i = 0; i < 12 * 16; ++i)
        glyph->data()[i] = std::uint8_t((i * 37) % 256);
    glyph->setColor(0x202020);
    // A page of text: 160 glyphs by 110 lines.
    for (auto _ : state) {
        // 110 lines at an 18-pixel pitch reach row 1980 and 160 glyphs at 12 pixels reach column
        // 1920, both inside the 2000-pixel page.
        for (int y = 0; y < 110; ++y) {
            for (int x = 0; x < 160; ++x)
                glyph->Composite(IntPoint(x * 12, y * 18), dev);
        }
    }
    state.SetItemsProcessed(state.iterations() * 160 * 110);
}
BENCHMARK(BM_CompositeGlyphPage)
    ->Args({1, 24})
    ->Args({1, 32})
    ->Args({0, 24})
    ->Unit(benchmark::kMillisecond);

// The blend of a row of 4-byte pixels by coverage (text edges: a glyph
// row's coverage) through the table (argument 0) and in the SSE2 form (1).
void BM_BlendRow4(benchmark::State& state) {
    constexpr std::size_t kPixels = 1600;
    std::vector<std::uint8_t> pixels(kPixels * 4, 255), cov(kPixels);
    for (std::size_t i = 0; i < kPixels; ++i)
        cov[i] = std::uint8_t((i * 37) % 256);
    bool sse2 = false;
    // When timedForm returns false the benchmark returns before its loop.
    if (!timedForm(state, sse2))
        return;
    // The buffer's end is handed to the SSE2 form along with each 12-pixel row.
    const std::uint8_t* end = pixels.data() + pixels.size();
    for (auto _ : state) {
        // Rows of glyph width, as the composite blends them.
        for (std::size_t x = 0; x + 12 <= kPixels; x += 12) {
#if VISTREL_SSE2
            // continue skips the table path for this row.
            if (sse2) {
                blendRow4Sse2(pixels.data() + 4 * x, cov.data() + x, 12, end, 0x20, 0x20, 0x20);
                continue;
            }
#endif
            // The loop covers 133 rows of 12, that is 1596 of the 1600 pixels.
            blendPixels<4>(pixels.data() + 4 * x, cov.data() + x, 12, 0x20, 0x20, 0x20);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kPixels));
}
BENCHMARK(BM_BlendRow4)->Arg(0)->Arg(1);

// AlphaBlend's row of premultiplied 32-bit pixels (alphas of every value)
// over pixels of argument 1 bytes (3 or 4), by the plain loop (argument 0 =
// 0) and the SSE2 form (1).
void BM_AlphaBlendRow(benchmark::State& state) {
    constexpr int kPixels = 1600;
    const auto bpp = std::size_t(state.range(1));
    // Each colour byte is alpha divided by 1, 2 or 3, so it never exceeds its alpha, as
    // premultiplied pixels require; the destination starts at 200 in every byte.
    std::vector<std::uint8_t> in(kPixels * 4), out(kPixels * bpp, 200);
    for (int i = 0; i < kPixels; ++i) {
        const std::uint8_t alpha = std::uint8_t((i * 37) % 256);
        for (int ch = 0; ch < 3; ++ch)
            in[std::size_t(i) * 4 + std::size_t(ch)] = std::uint8_t(alpha / (ch + 1));
        in[std::size_t(i) * 4 + 3] = alpha;
    }
    bool sse2 = false;
    if (!timedForm(state, sse2))
        return;
    for (auto _ : state) {
#if defined(__SSE2__)
        // A 4-byte destination takes the 32-bit SSE2 form and a 3-byte one the 24-bit form; the
        // plain loop takes bpp for either.
        if (sse2 && bpp == 4)
            win::blendOverRow32Sse2(in.data(), out.data(), kPixels);
        else if (sse2)
            win::blendOverRow24Sse2(in.data(), out.data(), kPixels);
        else
#endif
            win::blendOverRowPlain(in.data(), out.data(), kPixels, bpp);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
// The argument names are listed in the same order as the product's lists: sse2 first, then bytes.
BENCHMARK(BM_AlphaBlendRow)->ArgNames({"sse2", "bytes"})->ArgsProduct({{0, 1}, {3, 4}});

}  // namespace

// Supplies main for this benchmark program.
BENCHMARK_MAIN();
