// The data of a mesh shading (free-form and lattice triangle meshes, Coons
// and tensor patch meshes) and the walk that decodes it element by element:
// the stream's decoded bytes are kept as they are and read again at each
// painting, so that a mesh of a million patches takes the memory of its
// bytes, not of its points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel {

// Colour components of a vertex at most (one when a function maps them).
constexpr int kMaxMeshColors = 32;

struct MeshVertex {
    double x = 0;
    double y = 0;
    double c[kMaxMeshColors] = {};
};

struct MeshData {
    int type = 0;  // 4 to 7
    int bitsPerCoordinate = 0;
    int bitsPerComponent = 0;
    int bitsPerFlag = 0;
    int verticesPerRow = 0;  // type 5
    int colorCount = 0;      // components of a vertex colour
    // xmin xmax ymin ymax, then a pair per colour component.
    std::vector<double> decode;
    std::vector<std::uint8_t> bytes;

    // The format is one the walk reads: known bit counts, a decode pair for
    // the coordinates and each colour component.
    bool usable() const;
};

// What the walk hands on; answering false ends the walk.
class MeshSink {
public:
    virtual ~MeshSink() = default;
    virtual bool triangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) = 0;
    // A patch as the 16 points of a tensor patch, p[i][j] at 2 (4 i + j),
    // and the colours of its corners p00, p03, p33 and p30. Coons patches
    // arrive with their inner points worked out.
    virtual bool patch(const double points[32], const MeshVertex corners[4]) = 0;
};

// Decodes the mesh and hands each element on, in order. Elements the data
// ends inside of and triangles or patches that go on from an element that
// was never read are dropped. Answers the elements handed on.
std::size_t walkMesh(const MeshData& mesh, MeshSink& sink);

}  // namespace vistrel
