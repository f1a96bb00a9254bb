#include "platform/gdi/gdi_blend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace win {
namespace {

using BlendRow = void (*)(const std::uint8_t*, std::uint8_t*, int, std::size_t);

// Every form of the row blend this build has, for destinations of bpp
// bytes.
std::vector<std::pair<std::string, BlendRow>> blendForms(std::size_t bpp) {
    std::vector<std::pair<std::string, BlendRow>> forms = {{"plain", blendOverRowPlain}};
#if defined(__SSE2__)
    if (bpp == 4) {
        forms.emplace_back("sse2", [](const std::uint8_t* in, std::uint8_t* out, int n,
                                      std::size_t) { blendOverRow32Sse2(in, out, n); });
    } else {
        forms.emplace_back("sse2", [](const std::uint8_t* in, std::uint8_t* out, int n,
                                      std::size_t) { blendOverRow24Sse2(in, out, n); });
    }
#endif
    return forms;
}

// The blend's formula byte by byte: n premultiplied source pixels over
// destinations of bpp bytes.
std::vector<std::uint8_t> formulaOver(const std::vector<std::uint8_t>& in,
                                      std::vector<std::uint8_t> out, int n, std::size_t bpp) {
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = in.data() + std::size_t(i) * 4;
        std::uint8_t* q = out.data() + std::size_t(i) * bpp;
        for (int ch = 0; ch < 3; ++ch)
            q[ch] = std::uint8_t(std::min(255u, p[ch] + (q[ch] * (255u - p[3]) + 127) / 255));
    }
    return out;
}

// Premultiplied pixels of every alpha over destinations of every value, in
// rows of lengths around the vector's four pixels: each form gives the
// blend's formula byte by byte, copies opaque pixels, leaves those of no
// alpha and no colour, and keeps a 32-bit destination's fourth byte.
TEST(GdiBlend, EveryFormGivesTheFormula) {
    for (std::size_t bpp : {std::size_t(3), std::size_t(4)}) {
        for (const auto& [form, blend] : blendForms(bpp)) {
            for (int n : {0, 1, 3, 4, 5, 8, 9, 61}) {
                for (int seed = 0; seed < 40; ++seed) {
                    std::vector<std::uint8_t> in(std::size_t(n) * 4), out(std::size_t(n) * bpp);
                    for (int i = 0; i < n; ++i) {
                        const int k = seed * 61 + i * 7;
                        const unsigned alpha = k % 9 == 0 ? 0 : k % 9 == 1 ? 255 : (k * 37) % 256;
                        for (int ch = 0; ch < 3; ++ch)
                            in[std::size_t(i) * 4 + std::size_t(ch)] =
                                std::uint8_t(k % 5 == 0 ? 0 : (k * (ch + 3)) % (alpha + 1));
                        in[std::size_t(i) * 4 + 3] = std::uint8_t(alpha);
                    }
                    for (std::size_t i = 0; i < out.size(); ++i)
                        out[i] = std::uint8_t(i * 53 + std::size_t(seed) * 11);
                    const std::vector<std::uint8_t> expected = formulaOver(in, out, n, bpp);
                    blend(in.data(), out.data(), n, bpp);
                    EXPECT_EQ(out, expected) << form << " bpp " << bpp << " n " << n;
                }
            }
        }
    }
}

// Rows of runs of one kind of source pixel, whole groups of four and runs
// straddling them: each form gives the formula, so runs of clear pixels
// leave the destination, opaque runs copy the source, and colour without
// alpha or a single partial pixel in a group still adds to it.
TEST(GdiBlend, RunsOfClearAndOpaquePixelsGiveTheFormula) {
    enum Kind { Clear, Opaque, Partial, Additive };
    struct Run {
        Kind kind;
        int length;
    };
    const std::vector<std::vector<Run>> rows = {
        {{Clear, 16}},
        {{Opaque, 16}},
        {{Clear, 8}, {Opaque, 8}, {Clear, 1}},
        {{Opaque, 3}, {Partial, 1}, {Opaque, 4}, {Clear, 3}, {Additive, 1}, {Clear, 5}},
        {{Clear, 5}, {Opaque, 7}, {Clear, 2}, {Opaque, 6}, {Partial, 2}},
        {{Opaque, 4}, {Clear, 4}, {Opaque, 4}, {Clear, 4}, {Opaque, 1}},
    };
    for (std::size_t bpp : {std::size_t(3), std::size_t(4)}) {
        for (const auto& [form, blend] : blendForms(bpp)) {
            for (std::size_t r = 0; r < rows.size(); ++r) {
                std::vector<std::uint8_t> in;
                for (const Run& run : rows[r]) {
                    for (int i = 0; i < run.length; ++i) {
                        const auto v = std::uint8_t(in.size() * 7 % 200);
                        switch (run.kind) {
                            case Clear: in.insert(in.end(), {0, 0, 0, 0}); break;
                            case Opaque: in.insert(in.end(), {v, 255, 3, 255}); break;
                            case Partial: in.insert(in.end(), {v, 20, 0, 200}); break;
                            case Additive: in.insert(in.end(), {v, 0, 9, 0}); break;
                        }
                    }
                }
                const int n = int(in.size() / 4);
                std::vector<std::uint8_t> out(std::size_t(n) * bpp);
                for (std::size_t i = 0; i < out.size(); ++i)
                    out[i] = std::uint8_t(i * 29 + 100);
                const std::vector<std::uint8_t> expected = formulaOver(in, out, n, bpp);
                blend(in.data(), out.data(), n, bpp);
                EXPECT_EQ(out, expected) << form << " bpp " << bpp << " row " << r;
            }
        }
    }
}

}  // namespace
}  // namespace win
