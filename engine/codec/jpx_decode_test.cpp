#include "engine/codec/jpx_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace vistrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name) {
    return testing::readBytes(testing::sourcePath("tests/fixtures/jpx/" + name));
}

// Every byte the stream hands out.
Bytes drain(JpxDecodeStream& s) {
    Bytes out;
    std::uint8_t block[37];
    for (;;) {
        const std::int64_t n = s.read(block, sizeof block);
        if (n <= 0)
            break;
        out.insert(out.end(), block, block + n);
    }
    return out;
}

using Pixel = std::function<std::vector<int>(int x, int y)>;

// The pictures the fixture script made, lossless, with the samples their
// formulas give (a 16-bit sample is handed out as its high byte).
TEST(JpxDecodeTest, PicturesComeAsTheirSamplesAtEightBits) {
    const struct {
        const char* file;
        JpxDecodeStream::Colour colour;
        int components;
        bool alpha;
        Pixel pixel;
    } cases[] = {
        {"grey.j2k", JpxDecodeStream::Colour::Gray, 1, false,
         [](int x, int y) { return std::vector<int>{(x * 13 + y * 17) % 256}; }},
        {"rgb.jp2", JpxDecodeStream::Colour::Rgb, 3, false,
         [](int x, int y) {
             return std::vector<int>{(x * 16) % 256, (y * 20) % 256, ((x + y) * 8) % 256};
         }},
        {"grey16.jp2", JpxDecodeStream::Colour::Gray, 1, false,
         [](int x, int y) { return std::vector<int>{((x * 4099 + y * 771) % 65536) >> 8}; }},
        {"cmyk.j2k", JpxDecodeStream::Colour::Cmyk, 4, false,
         [](int x, int y) {
             return std::vector<int>{(x * 16) % 256, (y * 20) % 256, 128, (x * y) % 256};
         }},
        // The opacity is no colour component.
        {"rgba.jp2", JpxDecodeStream::Colour::Rgb, 3, true,
         [](int x, int y) {
             return std::vector<int>{(x * 16) % 256, (y * 20) % 256, ((x + y) * 8) % 256};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes data = fixture(c.file);
        MemoryInputStream in(data.data(), data.size());
        JpxDecodeStream s(&in, nullptr);
        ASSERT_TRUE(s.open());
        EXPECT_EQ(s.colour(), c.colour);
        EXPECT_EQ(s.colourComponents(), c.components);
        EXPECT_EQ(s.hasAlpha(), c.alpha);
        EXPECT_EQ(s.width(), 16);
        EXPECT_EQ(s.height(), 12);
        const Bytes rows = drain(s);
        ASSERT_EQ(rows.size(), std::size_t(16 * 12 * c.components));
        int wrong = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::vector<int> want = c.pixel(x, y);
                for (int k = 0; k < c.components; ++k) {
                    const int at = (y * 16 + x) * c.components + k;
                    wrong += rows[std::size_t(at)] != want[k];
                }
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(s.atEnd());
    }
}

// The opacity stays at hand for a soft mask; with the colour taken as
// multiplied by it, the colour is divided by it.
TEST(JpxDecodeTest, OpacityIsKeptAndCanUndoPremultipliedColour) {
    const Bytes data = fixture("rgba.jp2");
    MemoryInputStream in(data.data(), data.size());
    JpxDecodeStream s(&in, nullptr);
    ASSERT_TRUE(s.open());
    s.setOutput(16, 12, 3, 0, true);
    const Bytes rows = drain(s);
    ASSERT_EQ(rows.size(), std::size_t(16 * 12 * 3));
    std::uint8_t alpha[16];
    ASSERT_TRUE(s.readAlphaRow(5, alpha));
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(alpha[x], (x * 16) % 256) << x;
    // x = 4: opacity 64, red 64 stored: 255 once divided; x = 0: no opacity.
    EXPECT_EQ(rows[std::size_t((5 * 16 + 4) * 3)], 255);
    EXPECT_EQ(rows[std::size_t((5 * 16 + 0) * 3 + 1)], 0);
    EXPECT_FALSE(s.readAlphaRow(12, alpha));
    // Closed, the decoded picture is gone.
    s.close();
    EXPECT_FALSE(s.readAlphaRow(5, alpha));
}

// The samples as decoded, for colour keys: at their stored precision, not
// reduced to 8 bits, components interleaved; none before decoding or into
// too small a buffer.
TEST(JpxDecodeTest, SampleRowsKeepTheStoredPrecision) {
    const struct {
        const char* file;
        int components;
        std::uint32_t (*sample)(int x, int y, int k);
    } cases[] = {
        {"grey16.jp2", 1,
         [](int x, int y, int) { return std::uint32_t((x * 4099 + y * 771) % 65536); }},
        {"rgb.jp2", 3,
         [](int x, int y, int k) {
             const int v[] = {(x * 16) % 256, (y * 20) % 256, ((x + y) * 8) % 256};
             return std::uint32_t(v[k]);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes data = fixture(c.file);
        MemoryInputStream in(data.data(), data.size());
        JpxDecodeStream s(&in, nullptr);
        ASSERT_TRUE(s.open());
        std::uint32_t row[16 * 3];
        EXPECT_FALSE(s.readSampleRow(3, row, 48));
        drain(s);
        EXPECT_FALSE(s.readSampleRow(3, row, std::size_t(16 * c.components - 1)));
        ASSERT_TRUE(s.readSampleRow(3, row, 48));
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < c.components; ++k)
                EXPECT_EQ(row[x * c.components + k], c.sample(x, 3, k)) << x << " " << k;
        EXPECT_FALSE(s.readSampleRow(12, row, 48));
    }
}

// The output size and resolution asked for: a halved resolution gives the
// ramp's samples at the even places within rounding (the wavelet's low band
// of a straight ramp; the last ones differ more), another size is sampled
// from the decoded picture, fewer components are the first ones.
TEST(JpxDecodeTest, OutputFollowsSizeResolutionAndComponentsAskedFor) {
    const struct {
        const char* file;
        int width, height, components, reduce;
        Pixel pixel;
        int tolerance;
    } cases[] = {
        {"ramp.j2k", 16, 12, 0, 1,
         [](int x, int y) { return std::vector<int>{(2 * x) * 4 + (2 * y) * 4}; }, 6},
        {"ramp.j2k", 4, 3, 0, 3,
         [](int x, int y) { return std::vector<int>{(8 * x) * 4 + (8 * y) * 4}; }, 12},
        // More halvings than the codestream has are bounded.
        {"ramp.j2k", 2, 2, 0, 9, [](int, int) { return std::vector<int>{-1}; }, 0},
        {"grey.j2k", 8, 6, 0, 0,
         [](int x, int y) { return std::vector<int>{(2 * x * 13 + 2 * y * 17) % 256}; }, 0},
        {"rgb.jp2", 16, 12, 1, 0, [](int x, int) { return std::vector<int>{(x * 16) % 256}; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " reduce " + std::to_string(c.reduce));
        const Bytes data = fixture(c.file);
        MemoryInputStream in(data.data(), data.size());
        JpxDecodeStream s(&in, nullptr);
        ASSERT_TRUE(s.open());
        s.setOutput(c.width, c.height, c.components, c.reduce, false);
        const int n = c.components ? c.components : s.colourComponents();
        EXPECT_EQ(s.width(), c.width);
        EXPECT_EQ(s.height(), c.height);
        const Bytes rows = drain(s);
        ASSERT_EQ(rows.size(), std::size_t(c.width * c.height * n));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::vector<int> want = c.pixel(x, y);
                if (want[0] < 0)
                    continue;
                for (int k = 0; k < n; ++k) {
                    const int at = (y * c.width + x) * n + k;
                    const int got = rows[std::size_t(at)];
                    EXPECT_LE(std::abs(got - want[k]), c.tolerance) << x << "," << y;
                }
            }
    }
}

// Data that is no picture, too large a picture (its size checked from the
// header, before anything is decoded), a codestream cut short and a tile
// part stated longer than the data: no crash, no rows beyond the picture,
// and a cut picture still gives its rows.
TEST(JpxDecodeTest, BrokenAndOversizedDataEndsSafely) {
    const Bytes grey = fixture("grey.j2k");
    Bytes huge = grey;
    // The size marker's reference grid: 100000 × 100000.
    for (int i : {8, 12}) {
        huge[std::size_t(i)] = 0x00;
        huge[std::size_t(i) + 1] = 0x01;
        huge[std::size_t(i) + 2] = 0x86;
        huge[std::size_t(i) + 3] = 0xA0;
    }
    const Bytes cut(grey.begin(), grey.begin() + std::ptrdiff_t(grey.size() * 2 / 3));
    // The first tile part's length: some 4 GB, which the library would set
    // aside before finding the data short.
    Bytes longTilePart = grey;
    for (int i = 0; i < 4; ++i)
        longTilePart[116 + std::size_t(i)] = std::uint8_t(0xFDFFFFB4u >> (24 - 8 * i));
    // The same in a file cut short, its codestream box longer than the file.
    Bytes longInFile = fixture("rgb.jp2");
    const std::size_t tilePart =
        std::size_t(std::search(longInFile.begin(), longInFile.end(), longTilePart.begin() + 110,
                                longTilePart.begin() + 112) -
                    longInFile.begin());
    ASSERT_LT(tilePart + 10, longInFile.size());
    for (int i = 0; i < 4; ++i)
        longInFile[tilePart + 6 + std::size_t(i)] = std::uint8_t(0xFDFFFFB4u >> (24 - 8 * i));
    longInFile.resize(longInFile.size() - 40);
    // The main header ends where the first tile starts.
    const Bytes headerOnly(grey.begin(), grey.begin() + 110);
    const struct {
        const char* what;
        Bytes data;
        bool opens;
        bool rows;
    } cases[] = {
        {"empty", {}, false, false},
        {"not a picture", Bytes{'%', 'P', 'D', 'F'}, false, false},
        {"file signature alone", Bytes{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A},
         false, false},
        {"beyond the pixel bound", huge, false, false},
        {"cut short", cut, true, true},
        {"a tile part longer than the data", longTilePart, true, true},
        {"the same in a file", longInFile, true, true},
        {"header alone", headerOnly, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryInputStream in(c.data.data(), c.data.size());
        JpxDecodeStream s(&in, nullptr);
        EXPECT_EQ(s.open(), c.opens);
        const Bytes rows = drain(s);
        EXPECT_EQ(!rows.empty(), c.rows);
        EXPECT_LE(rows.size(), std::size_t(16 * 12 * 3));
        EXPECT_TRUE(s.atEnd());
        EXPECT_EQ(s.getByte(), kEndOfData);
    }
}

}  // namespace
}  // namespace vistrel
