/*
 * Decodes the packed vertex data of mesh shadings of types 4 to 7 into triangles and patches, each
 * handed to a MeshSink. walkMesh first rejects any MeshData whose parameters fail usable(). It
 * then lets a Walk read the stream through one BitReader, mapping raw integers into the decode
 * ranges. Free-form and patch meshes carry the last triangle or patch forward, so a record's flag
 * can share an edge with it. Every walk stops at the end of the data, at a short record or when
 * the sink returns false, and reports how many pieces it offered, the refused one included.
 */
#include "engine/render/content/mesh_reader.h"

#include <algorithm>
#include <cmath>

namespace vistrel {
namespace {

// Reads big-endian bit fields over a byte vector it does not own; the vector must outlive the
// reader.
class BitReader {
public:
    BitReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    // False once the data ends, which leaves the reader at the end.
    bool read(int bits, double& value) {
        const std::size_t total = bytes_.size() * 8;
        // A read of zero bits succeeds with value 0, since the loop below never runs.
        if (bits > 0 && (bit_ >= total || total - bit_ < std::size_t(bits))) {
            // Forces atEnd() true, so the walks' loops stop after a short read.
            bit_ = std::max(bit_, total);
            return false;
        }
        // As many bits a step as the current byte has left.
        std::uint64_t v = 0;
        // Example: byte 0xB4 (1011 0100) read as 3 bits then 5 bits gives 5 (101), then 20
        // (10100).
        for (int left = bits; left > 0;) {
            const int used = int(bit_ & 7);
            const int take = std::min(left, 8 - used);
            const unsigned byte = bytes_[bit_ >> 3];
            v = (v << take) | ((byte >> (8 - used - take)) & ((1u << take) - 1));
            bit_ += std::size_t(take);
            left -= take;
        }
        value = double(v);
        return true;
    }
    // Rounds up to the next byte boundary; every vertex or patch record starts on one.
    void align() { bit_ = (bit_ + 7) & ~std::size_t(7); }
    bool atEnd() const { return bit_ >= bytes_.size() * 8; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t bit_ = 0;
};

// Maps 0..2^bits-1 linearly onto low..high; with 8 bits, low 0 and high 1, raw 51 gives 0.2 and
// raw 255 gives exactly 1.
double decoded(double raw, int bits, double low, double high) {
    const double top = double((std::uint64_t{1} << bits) - 1);
    return low + raw * (high - low) / top;
}

// Coordinates take 1 to 32 bits of the listed counts, colour components
// up to 16.
bool knownBits(int bits, bool coordinate) {
    switch (bits) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 12:
        case 16:
            return true;
        case 24:
        case 32:
            return coordinate;
    }
    return false;
}

// One pass over a mesh. mesh_ must already have passed usable(), which bounds the bit counts and
// the decode indices used here.
class Walk {
public:
    Walk(const MeshData& mesh, MeshSink& sink) : mesh_(mesh), sink_(sink), in_(mesh.bytes) {}

    bool flag(int& f) {
        double v;
        if (!in_.read(mesh_.bitsPerFlag, v))
            return false;
        f = int(v);
        return true;
    }
    // x uses decode[0..1] and y uses decode[2..3]; colour component k uses decode[4+2k] and
    // decode[5+2k].
    bool point(double& x, double& y) {
        double rx, ry;
        if (!in_.read(mesh_.bitsPerCoordinate, rx) || !in_.read(mesh_.bitsPerCoordinate, ry))
            return false;
        x = decoded(rx, mesh_.bitsPerCoordinate, mesh_.decode[0], mesh_.decode[1]);
        y = decoded(ry, mesh_.bitsPerCoordinate, mesh_.decode[2], mesh_.decode[3]);
        return true;
    }
    bool color(MeshVertex& v) {
        for (int k = 0; k < mesh_.colorCount; ++k) {
            double raw;
            if (!in_.read(mesh_.bitsPerComponent, raw))
                return false;
            v.c[k] = decoded(raw, mesh_.bitsPerComponent, mesh_.decode[4 + 2 * k],
                             mesh_.decode[5 + 2 * k]);
        }
        return true;
    }
    bool vertex(MeshVertex& v) { return point(v.x, v.y) && color(v); }

    std::size_t freeForm() {
        MeshVertex a, b, c;
        bool have = false;
        std::size_t n = 0;
        while (!in_.atEnd()) {
            int f;
            MeshVertex v;
            if (!flag(f) || !vertex(v))
                break;
            in_.align();
            // Flags other than 0 before the first full triangle have no edge to extend, so that
            // vertex is skipped.
            if (f != 0 && !have)
                continue;  // goes on from no triangle: dropped
            if (f == 0) {
                // Two more vertices complete the triangle (their flags unread).
                MeshVertex v2, v3;
                int f2, f3;
                if (!flag(f2) || !vertex(v2))
                    break;
                in_.align();
                if (!flag(f3) || !vertex(v3))
                    break;
                in_.align();
                a = v;
                b = v2;
                c = v3;
                have = true;
            } else if (f == 1) {
                a = b;
                b = c;
                c = v;
            } else {
                b = c;
                c = v;
            }
            ++n;
            if (!sink_.triangle(a, b, c))
                break;
        }
        return n;
    }

    // Each row holds verticesPerRow vertices. Two adjacent rows give 2 x (columns - 1) triangles;
    // with 3 columns and 2 rows that is 4. A row cut short ends the walk, and that row is not
    // drawn.
    std::size_t lattice() {
        const int columns = mesh_.verticesPerRow;
        std::vector<MeshVertex> above, row;
        std::size_t n = 0;
        while (!in_.atEnd()) {
            row.clear();
            for (int i = 0; i < columns; ++i) {
                MeshVertex v;
                if (!vertex(v))
                    return n;
                in_.align();
                row.push_back(v);
            }
            if (!above.empty()) {
                for (int i = 0; i + 1 < columns; ++i) {
                    n += 2;
                    if (!sink_.triangle(above[i], above[i + 1], row[i]) ||
                        !sink_.triangle(above[i + 1], row[i + 1], row[i]))
                        return n;
                }
            }
            above.swap(row);
        }
        return n;
    }

    // p holds the 16 control points as x,y pairs at 2 * (4i + j). A Coons patch (type 6) reads
    // only the 12 boundary points, the first 12 of kOrder, and derives the 4 inner ones.
    std::size_t patches(bool tensor) {
        // Stream order of the points of a patch, as indices i * 4 + j.
        static constexpr int kOrder[16] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 5, 6, 10, 9};
        const int pointCount = tensor ? 16 : 12;
        double p[32] = {}, previous[32] = {};
        MeshVertex corners[4], prevCorners[4];
        bool have = false;
        std::size_t n = 0;
        while (!in_.atEnd()) {
            int f;
            if (!flag(f))
                break;
            int first = 0, firstColor = 0;
            if (f != 0) {
                // Unlike the free-form walk, a continuing flag with no previous patch, or a flag
                // above 3, ends the walk.
                if (!have || f > 3)
                    break;
                // The shared edge of the previous patch becomes p00..p03.
                static constexpr int kEdge[3][4] = {
                    {3, 7, 11, 15}, {15, 14, 13, 12}, {12, 8, 4, 0}};
                static constexpr int kEdgeColors[3][2] = {{1, 2}, {2, 3}, {3, 0}};
                for (int k = 0; k < 4; ++k) {
                    p[2 * k] = previous[2 * kEdge[f - 1][k]];
                    p[2 * k + 1] = previous[2 * kEdge[f - 1][k] + 1];
                }
                // Corner colours follow kCornerIndex order (p00, p03, p33, p30). Flag 1 reuses
                // edge p03..p33 and its two corner colours, so only 8 (or 12) points and 2 colours
                // are read.
                corners[0] = prevCorners[kEdgeColors[f - 1][0]];
                corners[1] = prevCorners[kEdgeColors[f - 1][1]];
                first = 4;
                firstColor = 2;
            }
            bool ok = true;
            for (int k = first; ok && k < pointCount; ++k) {
                const int at = kOrder[k];
                ok = point(p[2 * at], p[2 * at + 1]);
            }
            for (int k = firstColor; ok && k < 4; ++k)
                ok = color(corners[k]);
            // Aligns even after a failed read; the break below then ends the walk.
            in_.align();
            if (!ok)
                break;
            if (!tensor)
                innerPoints(p);
            // Corner positions come from the points only now, after inner points and shared edges
            // are in place.
            for (int k = 0; k < 4; ++k) {
                corners[k].x = p[2 * kCornerIndex[k]];
                corners[k].y = p[2 * kCornerIndex[k] + 1];
            }
            ++n;
            if (!sink_.patch(p, corners))
                break;
            // The previous patch is updated only after the sink accepts this one, so the next flag
            // refers to the last patch delivered.
            std::copy(p, p + 32, previous);
            std::copy(corners, corners + 4, prevCorners);
            have = true;
        }
        return n;
    }

    // The inner points of a Coons patch as a tensor patch has them.
    static void innerPoints(double* p) {
        auto at = [p](int i, int j, int axis) { return p[2 * (4 * i + j) + axis]; };
        for (int axis = 0; axis < 2; ++axis) {
            // Each inner point is a fixed weighted sum of boundary points. The weights sum to 9/9
            // = 1, so a patch whose boundary points all coincide gets that same point inside.
            const double p11 = (-4 * at(0, 0, axis) + 6 * (at(0, 1, axis) + at(1, 0, axis)) -
                                2 * (at(0, 3, axis) + at(3, 0, axis)) +
                                3 * (at(3, 1, axis) + at(1, 3, axis)) - at(3, 3, axis)) /
                               9;
            const double p12 = (-4 * at(0, 3, axis) + 6 * (at(0, 2, axis) + at(1, 3, axis)) -
                                2 * (at(0, 0, axis) + at(3, 3, axis)) +
                                3 * (at(3, 2, axis) + at(1, 0, axis)) - at(3, 0, axis)) /
                               9;
            const double p22 = (-4 * at(3, 3, axis) + 6 * (at(3, 2, axis) + at(2, 3, axis)) -
                                2 * (at(3, 0, axis) + at(0, 3, axis)) +
                                3 * (at(2, 0, axis) + at(0, 2, axis)) - at(0, 0, axis)) /
                               9;
            const double p21 = (-4 * at(3, 0, axis) + 6 * (at(3, 1, axis) + at(2, 0, axis)) -
                                2 * (at(3, 3, axis) + at(0, 0, axis)) +
                                3 * (at(2, 3, axis) + at(0, 1, axis)) - at(0, 3, axis)) /
                               9;
            p[2 * 5 + axis] = p11;
            p[2 * 6 + axis] = p12;
            p[2 * 10 + axis] = p22;
            p[2 * 9 + axis] = p21;
        }
    }

    static constexpr int kCornerIndex[4] = {0, 3, 15, 12};

private:
    const MeshData& mesh_;
    MeshSink& sink_;
    BitReader in_;
};

}  // namespace

// Also checks that type 5 alone has no flag field and needs at least 2 vertices per row. decode
// must cover x, y and two entries per colour, and all of its entries must be finite.
bool MeshData::usable() const {
    if (type < 4 || type > 7 || colorCount < 1 || colorCount > kMaxMeshColors)
        return false;
    if (!knownBits(bitsPerCoordinate, true) || !knownBits(bitsPerComponent, false))
        return false;
    if (type != 5 && bitsPerFlag != 2 && bitsPerFlag != 4 && bitsPerFlag != 8)
        return false;
    if (type == 5 && verticesPerRow < 2)
        return false;
    if (decode.size() < 4 + 2 * std::size_t(colorCount))
        return false;
    for (double d : decode) {
        if (!std::isfinite(d))
            return false;
    }
    return true;
}

std::size_t walkMesh(const MeshData& mesh, MeshSink& sink) {
    if (!mesh.usable())
        return 0;
    Walk walk(mesh, sink);
    // usable() limits type to 4 through 7, so default covers only 6 (Coons) and 7 (tensor).
    switch (mesh.type) {
        case 4:
            return walk.freeForm();
        case 5:
            return walk.lattice();
        default:
            return walk.patches(mesh.type == 7);
    }
}

}  // namespace vistrel
