#include "engine/codec/jbig2_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace vistrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pageFixture() {
    return testing::readBytes(testing::sourcePath("tests/fixtures/jpx/page.jb2"));
}

Bytes drain(Jbig2DecodeStream& s) {
    Bytes out;
    std::uint8_t block[7];
    for (;;) {
        const std::int64_t n = s.read(block, sizeof block);
        if (n <= 0)
            break;
        out.insert(out.end(), block, block + n);
    }
    return out;
}

// Whether the pixel is black (0) in rows of `rowBytes` bytes.
bool black(const Bytes& rows, std::size_t rowBytes, int x, int y) {
    return ((rows[std::size_t(y) * rowBytes + std::size_t(x / 8)] >> (7 - x % 8)) & 1) == 0;
}

// The fixture's page (40 × 30: a filled box from 5,4 to 20,15 and a line
// along the bottom) in rows of the page's width, or of the width the
// image's dictionary states: cut, or filled up with white.
TEST(Jbig2DecodeTest, PageComesAsRowsWithBlackAsZero) {
    const struct {
        std::size_t rowBytes;  // 0: the page's own
        std::size_t expected;
    } cases[] = {{0, 5}, {3, 3}, {7, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowBytes);
        const Bytes data = pageFixture();
        MemoryInputStream in(data.data(), data.size());
        Jbig2DecodeStream s(&in, nullptr);
        if (c.rowBytes)
            s.setRowBytes(c.rowBytes);
        ASSERT_TRUE(s.open());
        EXPECT_EQ(s.width(), 40);
        EXPECT_EQ(s.height(), 30);
        const Bytes rows = drain(s);
        ASSERT_EQ(rows.size(), c.expected * 30);
        EXPECT_TRUE(black(rows, c.expected, 5, 4));
        EXPECT_TRUE(black(rows, c.expected, 20, 15));
        EXPECT_FALSE(black(rows, c.expected, 4, 4));
        EXPECT_FALSE(black(rows, c.expected, 21, 15));
        EXPECT_FALSE(black(rows, c.expected, 5, 16));
        EXPECT_TRUE(black(rows, c.expected, 0, 29));
        if (c.expected > 5) {
            EXPECT_EQ(rows[5], 0xFF);
            EXPECT_EQ(rows[c.expected * 30 - 1], 0xFF);
        }
        EXPECT_TRUE(s.atEnd());
    }
}

// Data that breaks off gives the page as far as it was decoded; a page
// stated beyond the pixel bound is refused before decoding; data with no
// page gives nothing; globals that are no segments do not stop the page.
TEST(Jbig2DecodeTest, BrokenOversizedAndPagelessDataEndSafely) {
    const Bytes page = pageFixture();
    Bytes huge = page;
    // The page information's width and height: 100000 × 100000.
    for (int i : {11, 15}) {
        huge[std::size_t(i)] = 0x00;
        huge[std::size_t(i) + 1] = 0x01;
        huge[std::size_t(i) + 2] = 0x86;
        huge[std::size_t(i) + 3] = 0xA0;
    }
    const Bytes cut(page.begin(), page.begin() + 70);
    const Bytes infoOnly(page.begin(), page.begin() + 30);
    const struct {
        const char* what;
        Bytes data;
        Bytes globals;
        bool rows;
    } cases[] = {
        {"cut in the region", cut, {}, true},
        {"page information alone", infoOnly, {}, true},
        {"beyond the pixel bound", huge, {}, false},
        {"no segments", Bytes{'J', 'B', '2'}, {}, false},
        {"empty", {}, {}, false},
        {"globals of garbage", page, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryInputStream in(c.data.data(), c.data.size());
        Jbig2DecodeStream s(&in, nullptr);
        s.setGlobals(c.globals);
        EXPECT_EQ(s.open(), c.rows);
        const Bytes rows = drain(s);
        EXPECT_EQ(rows.size(), c.rows ? std::size_t(5 * 30) : 0u);
        EXPECT_TRUE(s.atEnd());
    }
}

}  // namespace
}  // namespace vistrel
