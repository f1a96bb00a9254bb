#include "engine/render/content/mesh_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace {

// Records each element as text: "t x,y:c x,y:c x,y:c" for triangles (the
// first colour component), "p x,y x,y x,y x,y c c c c" for patches (the
// corners p00, p03, p33, p30 and their colours).
struct Recorder : MeshSink {
    std::vector<std::string> elements;
    static std::string point(double x, double y) {
        return std::to_string(int(x)) + "," + std::to_string(int(y));
    }
    bool triangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) override {
        std::string s = "t";
        for (const MeshVertex* v : {&a, &b, &c})
            s += " " + point(v->x, v->y) + ":" + std::to_string(int(v->c[0]));
        elements.push_back(s);
        return true;
    }
    bool patch(const double p[32], const MeshVertex corners[4]) override {
        std::string s = "p";
        for (int i : {0, 3, 15, 12})
            s += " " + point(p[2 * i], p[2 * i + 1]);
        for (int k = 0; k < 4; ++k)
            s += " " + std::to_string(int(corners[k].c[0]));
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

TEST(MeshReaderTest, ElementsOfEachForm) {
    std::vector<std::uint8_t> twoPatches = coonsPatch(0, 12, 4, 0);
    const std::vector<std::uint8_t> second = coonsPatch(2, 8, 2, 50);
    twoPatches.insert(twoPatches.end(), second.begin(), second.end());
    std::vector<std::uint8_t> cut = coonsPatch(0, 12, 4, 0);
    cut.resize(cut.size() - 1);
    MeshData threeBits = mesh(4, {0, 1, 1, 1});
    threeBits.bitsPerCoordinate = 3;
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
