/*
 * Each case is walked into a Recorder, and both the count walkMesh answers and the recorded text
 * must match the case. The helpers keep the numbers readable. mesh() sets 8-bit fields with decode
 * ranges of 0 to 255, so every byte decodes to itself. packedTriangle() packs other widths with
 * decode ranges that again map each raw value to itself.
 */
#include "engine/render/content/mesh_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vistrel {
namespace {

// Records each element as text, values rounded: "t x,y:c x,y:c x,y:c" for
// triangles (the first colour component), "p x,y x,y x,y x,y c c c c" for
// patches (the corners p00, p03, p33, p30 and their colours).
struct Recorder : MeshSink {
    std::vector<std::string> elements;
    static std::string point(double x, double y) {
        return std::to_string(std::llround(x)) + "," + std::to_string(std::llround(y));
    }
    bool triangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) override {
        std::string s = "t";
        for (const MeshVertex* v : {&a, &b, &c})
            s += " " + point(v->x, v->y) + ":" + std::to_string(std::llround(v->c[0]));
        elements.push_back(s);
        return true;
    }
    bool patch(const double p[32], const MeshVertex corners[4]) override {
        std::string s = "p";
        // p00, p03, p33 and p30 sit at 4 i + j = 0, 3, 15 and 12; each point is the pair at twice
        // that index.
        for (int i : {0, 3, 15, 12})
            s += " " + point(p[2 * i], p[2 * i + 1]);
        for (int k = 0; k < 4; ++k)
            s += " " + std::to_string(std::llround(corners[k].c[0]));
        elements.push_back(s);
        return true;
    }
};

// 8-bit flags, coordinates and one 8-bit component decoded to 0..255.
MeshData mesh(int type, std::vector<std::uint8_t> bytes, int perRow = 0) {
    MeshData m;
    m.type = type;
    m.bitsPerCoordinate = 8;
    m.bitsPerComponent = 8;
    m.bitsPerFlag = 8;
    m.verticesPerRow = perRow;
    m.colorCount = 1;
    m.decode = {0, 255, 0, 255, 0, 255};
    m.bytes = std::move(bytes);
    return m;
}

// After the flag byte, point i is (base + i, base + 100 + i) and corner colour k is 10 (k + 1) +
// base. Flag 0 takes 12 points and 4 colours; an edge-sharing flag takes 8 and 2.
std::vector<std::uint8_t> coonsPatch(std::uint8_t flag, int points, int colors, int base) {
    std::vector<std::uint8_t> out = {flag};
    for (int i = 0; i < points; ++i) {
        out.push_back(std::uint8_t(base + i));
        out.push_back(std::uint8_t(base + 100 + i));
    }
    for (int k = 0; k < colors; ++k)
        out.push_back(std::uint8_t(10 * (k + 1) + base));
    return out;
}

// Fields of the given widths, most significant bit first; a width of 0
// pads to the next byte, as each free-form vertex is.
std::vector<std::uint8_t> packed(const std::vector<std::pair<int, std::uint64_t>>& fields) {
    std::vector<std::uint8_t> out;
    std::size_t bit = 0;
    for (const auto& [width, value] : fields) {
        if (width == 0) {
            // Rounds up to a multiple of 8, so a 30-bit vertex (2 + 12 + 12 + 4) ends at bit 32.
            // Bytes are appended only as bits are written, so a trailing pad adds none.
            bit = (bit + 7) & ~std::size_t(7);
            continue;
        }
        for (int i = width - 1; i >= 0; --i, ++bit) {
            if (bit / 8 >= out.size())
                out.push_back(0);
            if ((value >> i) & 1)
                out[bit / 8] |= std::uint8_t(0x80 >> (bit % 8));
        }
    }
    return out;
}

// A free-form triangle of vertices (flag, x, y, c) in the given widths,
// decoded so that the values read show as they are.
MeshData packedTriangle(int flagBits, int coordinateBits, int componentBits,
                        const std::uint64_t (&v)[3][4]) {
    std::vector<std::pair<int, std::uint64_t>> fields;
    for (const auto& vertex : v) {
        fields.insert(fields.end(), {{flagBits, vertex[0]},
                                     {coordinateBits, vertex[1]},
                                     {coordinateBits, vertex[2]},
                                     {componentBits, vertex[3]},
                                     {0, 0}});
    }
    MeshData m = mesh(4, packed(fields));
    m.bitsPerFlag = flagBits;
    m.bitsPerCoordinate = coordinateBits;
    m.bitsPerComponent = componentBits;
    // Shifting a 64-bit one keeps 32-bit fields right: the top is 2^32 - 1 = 4294967295. A decode
    // range of 0 to that top leaves each raw value unchanged.
    const double coordinateTop = double((std::uint64_t{1} << coordinateBits) - 1);
    const double componentTop = double((std::uint64_t{1} << componentBits) - 1);
    m.decode = {0, coordinateTop, 0, coordinateTop, 0, componentTop};
    return m;
}

// Free-form vertices here are four bytes (flag, x, y, c). Flag 1 joins the previous triangle's
// last two vertices to the new one, and flag 2 joins its first and last. A leading flag-1 vertex
// is skipped, and in the 2-bit case a third vertex's flag of 3 still closes the triangle.
TEST(MeshReaderTest, ElementsOfEachForm) {
    // Flag 2 with base 50: the shared edge is the first patch's points 6 to 9, so p00 and p03 are
    // 6,106 and 9,109 with colours 30 and 40. The 8 new pairs are points 4 to 11, so p33 (point 6)
    // is 52,152 and p30 (point 9) is 55,155, coloured 60 and 70.
    std::vector<std::uint8_t> twoPatches = coonsPatch(0, 12, 4, 0);
    const std::vector<std::uint8_t> second = coonsPatch(2, 8, 2, 50);
    twoPatches.insert(twoPatches.end(), second.begin(), second.end());
    std::vector<std::uint8_t> cut = coonsPatch(0, 12, 4, 0);
    // One byte short of the last corner colour, so the only patch is dropped.
    cut.resize(cut.size() - 1);
    MeshData threeBits = mesh(4, {0, 1, 1, 1});
    threeBits.bitsPerCoordinate = 3;
    // In the 3 by 2 lattice, each of the two cells gives (v00, v01, v10) then (v01, v11, v10),
    // with indices row then column and cells taken left to right.
    const struct {
        const char* what;
        MeshData data;
        std::vector<std::string> want;
    } cases[] = {
        {"free-form, flags 0, 1 and 2",
         mesh(4, {0, 0, 0, 1, 0, 9, 0, 2, 0, 9, 9, 3, 1, 5, 5, 4, 2, 7, 7, 5}),
         {"t 0,0:1 9,0:2 9,9:3", "t 9,0:2 9,9:3 5,5:4", "t 9,0:2 5,5:4 7,7:5"}},
        {"free-form, a first vertex that goes on from nothing",
         mesh(4, {1, 5, 5, 9, 0, 0, 0, 1, 0, 9, 0, 2, 0, 9, 9, 3}),
         {"t 0,0:1 9,0:2 9,9:3"}},
        {"free-form, data ending inside a triangle", mesh(4, {0, 0, 0, 1, 0, 9, 0}), {}},
        {"lattice of 3 by 2",
         mesh(5, {0, 0, 1, 5, 0, 2, 9, 0, 3, 0, 5, 4, 5, 5, 5, 9, 5, 6}, 3),
         {"t 0,0:1 5,0:2 0,5:4", "t 5,0:2 5,5:5 0,5:4", "t 5,0:2 9,0:3 5,5:5",
          "t 9,0:3 9,5:6 5,5:5"}},
        {"Coons patches, the second sharing the first's edge",
         mesh(6, twoPatches),
         {"p 0,100 3,103 6,106 9,109 10 20 30 40", "p 6,106 9,109 52,152 55,155 30 40 60 70"}},
        {"a patch the data ends inside", mesh(6, cut), {}},
        {"a first patch that shares an edge", mesh(6, coonsPatch(1, 8, 2, 0)), {}},
        {"coordinates of three bits", threeBits, {}},
        {"2-bit flags, 12-bit coordinates and 4-bit components across bytes",
         packedTriangle(2, 12, 4, {{0, 4095, 1, 15}, {0, 2730, 1365, 9}, {3, 7, 4000, 0}}),
         {"t 4095,1:15 2730,1365:9 7,4000:0"}},
        {"8-bit flags, 32-bit coordinates and 16-bit components",
         packedTriangle(8, 32, 16,
                        {{0, 0xFFFFFFFF, 65536, 65535},
                         {0, 305419896, 0, 1},
                         {0, 0x80000001, 7, 32768}}),
         {"t 4294967295,65536:65535 305419896,0:1 2147483649,7:32768"}},
        {"1-bit components, data ending inside the third vertex",
         [] {
             // Each vertex is 8 + 16 + 16 + 1 = 41 bits padded to 6 bytes, 18 in all. Dropping 2
             // leaves 128 bits, which end inside the third vertex's y (bits 120 to 135).
             MeshData m = packedTriangle(8, 16, 1, {{0, 1, 2, 1}, {0, 3, 4, 0}, {0, 5, 6, 1}});
             m.bytes.resize(m.bytes.size() - 2);
             return m;
         }(),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        EXPECT_EQ(walkMesh(c.data, r), c.want.size());
        EXPECT_EQ(r.elements, c.want);
    }
}

}  // namespace
}  // namespace vistrel
