#include "engine/render/content/shading.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/constants/name_constants.h"
#include "engine/parser/pdf_stream.h"
#include "engine/render/color/make_color_space.h"
#include "engine/render/content/matrix.h"
#include "engine/render/raster/device_color.h"
#include "engine/render/raster/output_device.h"
#include "engine/render/raster/shade_bitmap.h"

namespace vistrel {
namespace {

// A mesh's decoded data is read at most this far.
constexpr std::size_t kMaxMeshBytes = std::size_t{64} << 20;
// A one-input colour table has at most this many steps.
constexpr int kMaxTableSteps = 8192;
// A function-based shading's grid has at most this many points a side.
constexpr int kFunctionGridSide = 256;
// Work charged for one colour worked out through the functions and space,
// and for one mesh element.
constexpr std::uint64_t kColorWork = 256;
constexpr std::uint64_t kElementWork = 64;
// Each triangle handed to GradientFill (its edges set up), and each pixel
// it covers (its four channels interpolated).
constexpr std::uint64_t kTriangleWork = 512;
constexpr std::uint64_t kGouraudPixelWork = 12;
// A mesh painted in bands keeps at most this many triangles between bands.
constexpr std::size_t kMaxKeptTriangles = std::size_t{1} << 18;

PdfObject* entry(const PdfDict& dict, const char16_t* key) {
    PdfName name{WString(key)};
    return dict.get(name);
}

bool numbers(PdfObject* object, double* out, int n) {
    PdfArray* a = asArray(object);
    if (!a || a->count() < n)
        return false;
    for (int i = 0; i < n; ++i) {
        PdfNumber* v = asNumber(a->at(i));
        if (!v || !std::isfinite(v->realValue()))
            return false;
        out[i] = v->realValue();
    }
    return true;
}

// The exact device point a pixel stands for: its centre, as paths cover
// the pixels whose area they hold.
inline double pixelCentre(int p) {
    return p + 0.5;
}

}  // namespace

std::unique_ptr<Shading> Shading::read(PdfObject* object) {
    PdfObject* direct = object ? object->direct() : nullptr;
    PdfDict* dict = asDict(direct);
    PdfStream* stream = asStream(direct);
    if (!dict && stream)
        dict = stream;
    if (!dict)
        return nullptr;
    std::unique_ptr<Shading> s(new Shading());
    s->type_ = asInt(entry(*dict, u"/ShadingType"), 0);
    if (s->type_ < 1 || s->type_ > 7 || !s->readCommon(*dict))
        return nullptr;
    switch (s->type_) {
        case 1: {
            if (PdfObject* d = entry(*dict, u"/Domain"); d && !numbers(d, s->domain_, 4))
                return nullptr;
            if (!(s->domain_[1] > s->domain_[0]) || !(s->domain_[3] > s->domain_[2]))
                return nullptr;
            double m[6];
            if (PdfObject* mo = dict->get(names::Matrix); mo && numbers(mo, m, 6))
                setMatrix(s->matrix_, m[0], m[1], m[2], m[3], m[4], m[5]);
            if (!s->readFunctions(entry(*dict, u"/Function"), 2))
                return nullptr;
            break;
        }
        case 2:
        case 3: {
            if (!numbers(entry(*dict, u"/Coords"), s->coords_, s->type_ == 2 ? 4 : 6))
                return nullptr;
            if (PdfObject* d = entry(*dict, u"/Domain"); d && !numbers(d, s->domain_, 2))
                return nullptr;
            if (PdfArray* e = asArray(entry(*dict, u"/Extend")); e && e->count() >= 2) {
                for (int i = 0; i < 2; ++i) {
                    PdfObject* b = e->at(i) ? e->at(i)->direct() : nullptr;
                    s->extend_[i] =
                        b && b->kind() == kKindBoolean && static_cast<PdfBoolean*>(b)->value();
                }
            }
            if (!s->readFunctions(entry(*dict, u"/Function"), 1))
                return nullptr;
            if (s->type_ == 3 && (s->coords_[2] < 0 || s->coords_[5] < 0))
                return nullptr;
            break;
        }
        default: {
            if (!stream)
                return nullptr;
            MeshData& mesh = s->mesh_;
            mesh.type = s->type_;
            mesh.bitsPerCoordinate = asInt(entry(*dict, u"/BitsPerCoordinate"), 0);
            mesh.bitsPerComponent = asInt(dict->get(names::BitsPerComponent), 0);
            mesh.bitsPerFlag = asInt(entry(*dict, u"/BitsPerFlag"), 0);
            mesh.verticesPerRow = asInt(entry(*dict, u"/VerticesPerRow"), 0);
            PdfObject* function = entry(*dict, u"/Function");
            if (function && !s->readFunctions(function, 1))
                return nullptr;
            mesh.colorCount = function ? 1 : s->space_->components();
            PdfArray* decode = asArray(dict->get(names::Decode));
            if (!decode)
                return nullptr;
            for (int i = 0; i < decode->count(); ++i) {
                PdfNumber* v = asNumber(decode->at(i));
                mesh.decode.push_back(v ? v->realValue() : 0);
            }
            if (!mesh.usable() || !stream->open())
                return nullptr;
            std::uint8_t buffer[4096];
            while (mesh.bytes.size() < kMaxMeshBytes) {
                const std::int64_t got = stream->read(buffer, sizeof buffer);
                if (got <= 0)
                    break;
                mesh.bytes.insert(mesh.bytes.end(), buffer, buffer + got);
            }
            stream->close();
            break;
        }
    }
    return s;
}

bool Shading::readCommon(PdfDict& dict) {
    PdfObject* spaceObject = dict.get(names::ColorSpace);
    if (!spaceObject)
        return false;
    space_ = makeColorSpace(spaceObject);
    if (!space_ || !space_->valid())
        return false;
    const int n = space_->components();
    if (PdfObject* b = entry(dict, u"/Background")) {
        std::vector<double> values(std::size_t(std::max(n, 1)));
        if (n > 0 && numbers(b, values.data(), n)) {
            background_ = values;
            hasBackground_ = true;
        }
    }
    if (PdfArray* r = asRectangle(dict.get(names::BBox))) {
        if (numbers(r, box_, 4)) {
            if (box_[0] > box_[2])
                std::swap(box_[0], box_[2]);
            if (box_[1] > box_[3])
                std::swap(box_[1], box_[3]);
            hasBox_ = true;
        }
    }
    return true;
}

// One function of `inputs` inputs giving every component, or an array of
// one-output functions, one per component.
bool Shading::readFunctions(PdfObject* object, int inputs) {
    const int n = space_->components();
    if (!object)
        return false;
    if (PdfArray* a = asArray(object)) {
        if (a->count() != n)
            return false;
        for (int i = 0; i < n; ++i) {
            PdfFunction* f = asFunction(a->at(i));
            if (!f || !f->isValid() || f->inputCount != inputs || f->outputCount < 1)
                return false;
            functions_.push_back(Ref<PdfFunction>::share(f));
        }
        return true;
    }
    // A stitching function tells its outputs only by its parts: they are
    // counted when it is evaluated.
    PdfFunction* f = asFunction(object);
    if (!f || !f->isValid() || f->inputCount != inputs ||
        (f->outputCount < n && f->functionType() != 3))
        return false;
    functions_.push_back(Ref<PdfFunction>::share(f));
    return true;
}

bool Shading::box(double& x0, double& y0, double& x1, double& y1) const {
    if (!hasBox_)
        return false;
    x0 = box_[0];
    y0 = box_[1];
    x1 = box_[2];
    y1 = box_[3];
    return true;
}

std::size_t Shading::elementCount() const {
    struct Counter : MeshSink {
        bool triangle(const MeshVertex&, const MeshVertex&, const MeshVertex&) override {
            return true;
        }
        bool patch(const double*, const MeshVertex*) override { return true; }
    } counter;
    return type_ >= 4 ? walkMesh(mesh_, counter) : 0;
}

namespace {

// A function of one input evaluated for a blend: a sampled function gives
// its sample points and the straight blend between the two around the
// input (its own lookup takes the nearest point, which makes a table of
// two samples, as office programs write for gradients, a step); the other
// types as they evaluate.
bool evaluateBlend(const PdfFunction& f, const DoubleArray& args, DoubleArray& results) {
    if (f.functionType() != 0 || f.inputCount != 1 || args.count() != 1 || f.domain.count() < 2)
        return f.evaluate(args, results);
    PdfArray* size = asArray(f.get(names::Size));
    PdfNumber* count = size && size->count() > 0 ? asNumber(size->at(0)) : nullptr;
    const double n = count ? count->realValue() : 0;
    double encode[2] = {0, n - 1};
    if (PdfArray* e = asArray(f.get(names::Encode)); e && e->count() >= 2) {
        PdfNumber* e0 = asNumber(e->at(0));
        PdfNumber* e1 = asNumber(e->at(1));
        if (e0 && e1) {
            encode[0] = e0->realValue();
            encode[1] = e1->realValue();
        }
    }
    const double d0 = f.domain[0], d1 = f.domain[1];
    if (!(n >= 2) || !(d1 != d0) || !(encode[1] != encode[0]))
        return f.evaluate(args, results);
    const double x = std::clamp(args[0], std::min(d0, d1), std::max(d0, d1));
    const double e = std::clamp(encode[0] + (x - d0) * (encode[1] - encode[0]) / (d1 - d0), 0.0,
                                n - 1);
    const double low = std::floor(e), high = std::min(low + 1, n - 1), part = e - low;
    // The inputs that land on the two sample points.
    auto inputAt = [&](double point) {
        return d0 + (point - encode[0]) * (d1 - d0) / (encode[1] - encode[0]);
    };
    DoubleArray a, b, ra, rb;
    a.append(inputAt(low));
    b.append(inputAt(high));
    if (!f.evaluate(a, ra) || !f.evaluate(b, rb) || ra.count() != rb.count())
        return f.evaluate(args, results);
    results.clear();
    for (int i = 0; i < ra.count(); ++i)
        results.append(ra[i] + (rb[i] - ra[i]) * part);
    return true;
}

}  // namespace

bool Shading::colorOf(const double* inputs, int count, OutputDevice& device,
                      std::uint32_t& value) const {
    DoubleArray& in = components_;
    in.clear();
    if (functions_.empty()) {
        for (int i = 0; i < count; ++i)
            in.append(inputs[i]);
    } else {
        args_.clear();
        for (int i = 0; i < count; ++i)
            args_.append(inputs[i]);
        for (const Ref<PdfFunction>& f : functions_) {
            results_.clear();
            if (!evaluateBlend(*f, args_, results_) || results_.empty())
                return false;
            if (functions_.size() == 1) {
                for (int i = 0; i < space_->components() && i < results_.count(); ++i)
                    in.append(results_[i]);
            } else {
                in.append(results_[0]);
            }
        }
    }
    converted_.clear();
    if (in.count() < space_->components() || !space_->convertColor(in, converted_, false))
        return false;
    if (!color_ || colorDevice_ != &device) {
        color_ = device.NewColor();
        colorDevice_ = &device;
    }
    if (!color_ || !color_->fromComponents(converted_, kModelByCount))
        return false;
    value = color_->value() & 0xFFFFFF;
    return true;
}

namespace {

// A sink that paints triangles and patches into a bitmap through
// GradientFill, each split until its colours follow a straight blend; or,
// without a bitmap, keeps the triangles, up to a number, for painting
// later. `width` and `height` are the size of the area the triangles are
// for, whose top left pixel is `origin`.
class MeshPainter : public MeshSink {
public:
    MeshPainter(const Shading& shading, int colors, ShadeBitmap* bitmap, int width, int height,
                IntPoint origin, const Matrix& toDevice, OutputDevice& device,
                Shading::Charge charge, void* owner)
        : shading_(shading),
          colors_(colors),
          bitmap_(bitmap),
          width_(width),
          height_(height),
          origin_(origin),
          m_(toDevice),
          device_(device),
          charge_(charge),
          owner_(owner) {}
    ~MeshPainter() override { flush(); }

    // Without a bitmap: the triangles kept, false when there were more
    // than kMaxKeptTriangles.
    bool take(std::vector<win::TRIVERTEX>& vertices,
              std::vector<win::GRADIENT_TRIANGLE>& triangles) {
        if (full_)
            return false;
        vertices.swap(vertices_);
        triangles.swap(triangles_);
        return true;
    }

    bool triangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) override {
        if (!charge_(owner_, kElementWork))
            return false;
        Point pa = mapped(a), pb = mapped(b), pc = mapped(c);
        return split(pa, pb, pc, 0);
    }

    bool patch(const double p[32], const MeshVertex corners[4]) override {
        if (!charge_(owner_, kElementWork))
            return false;
        // As many rows and columns as the patch's control polygon is long
        // on the device, a few pixels each.
        double longest = 0;
        for (int i = 0; i < 4; ++i) {
            double rowLength = 0, columnLength = 0;
            for (int j = 0; j < 3; ++j) {
                rowLength += deviceDistance(p, 4 * i + j, 4 * i + j + 1);
                columnLength += deviceDistance(p, 4 * j + i, 4 * (j + 1) + i);
            }
            longest = std::max({longest, rowLength, columnLength});
        }
        // A patch lies within the hull of its points: one wholly off the
        // bitmap paints nothing.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (int i = 0; i < 16; ++i) {
            MeshVertex v;
            v.x = p[2 * i];
            v.y = p[2 * i + 1];
            const Point q = mapped(v);
            x0 = std::min(x0, q.x);
            y0 = std::min(y0, q.y);
            x1 = std::max(x1, q.x);
            y1 = std::max(y1, q.y);
        }
        if (!(x1 >= -1 && y1 >= -1 && x0 <= width_ + 1 && y0 <= height_ + 1))
            return true;
        const int n = std::clamp(int(std::ceil(longest / 4)), 1, 64);
        if (!charge_(owner_, kElementWork * std::uint64_t(n) * std::uint64_t(n)))
            return false;
        std::vector<Point> grid(std::size_t(n + 1) * std::size_t(n + 1));
        for (int iu = 0; iu <= n; ++iu) {
            for (int iv = 0; iv <= n; ++iv) {
                const double u = double(iu) / n, v = double(iv) / n;
                MeshVertex vertex;
                surface(p, u, v, vertex.x, vertex.y);
                // c00 at (0, 0), c03 at (0, 1), c33 at (1, 1), c30 at (1, 0).
                for (int k = 0; k < colors_; ++k) {
                    vertex.c[k] = (1 - u) * (1 - v) * corners[0].c[k] +
                                  (1 - u) * v * corners[1].c[k] + u * v * corners[2].c[k] +
                                  u * (1 - v) * corners[3].c[k];
                }
                grid[std::size_t(iu) * (n + 1) + iv] = mapped(vertex);
            }
        }
        // The cells are a few pixels wide: each grid point's colour is
        // worked out once and the cells' triangles blend between them.
        std::vector<std::uint32_t> colors(grid.size());
        for (std::size_t i = 0; i < grid.size(); ++i) {
            if (!colorAt(grid[i], colors[i]))
                return false;
        }
        for (int iu = 0; iu < n; ++iu) {
            for (int iv = 0; iv < n; ++iv) {
                const std::size_t ia = std::size_t(iu) * (n + 1) + iv, ib = ia + 1;
                const std::size_t ic = ia + n + 2, id = ia + n + 1;
                if (!emit(grid[ia], grid[ib], grid[ic], colors[ia], colors[ib], colors[ic]) ||
                    !emit(grid[ia], grid[ic], grid[id], colors[ia], colors[ic], colors[id]))
                    return false;
            }
        }
        return true;
    }

private:
    struct Point {
        double x = 0, y = 0;  // in the bitmap's pixels
        double c[kMaxMeshColors] = {};
    };

    Point mapped(const MeshVertex& v) const {
        Point p;
        p.x = m_.a * v.x + m_.c * v.y + m_.e - origin_.x;
        p.y = m_.b * v.x + m_.d * v.y + m_.f - origin_.y;
        std::copy(v.c, v.c + colors_, p.c);
        return p;
    }

    double deviceDistance(const double* p, int i, int j) const {
        const double dx = p[2 * i] - p[2 * j], dy = p[2 * i + 1] - p[2 * j + 1];
        return std::hypot(m_.a * dx + m_.c * dy, m_.b * dx + m_.d * dy);
    }

    static double bernstein(int i, double t) {
        const double s = 1 - t;
        switch (i) {
            case 0:
                return s * s * s;
            case 1:
                return 3 * t * s * s;
            case 2:
                return 3 * t * t * s;
            default:
                return t * t * t;
        }
    }

    static void surface(const double* p, double u, double v, double& x, double& y) {
        x = y = 0;
        for (int i = 0; i < 4; ++i) {
            const double bu = bernstein(i, u);
            for (int j = 0; j < 4; ++j) {
                const double w = bu * bernstein(j, v);
                x += w * p[2 * (4 * i + j)];
                y += w * p[2 * (4 * i + j) + 1];
            }
        }
    }

    bool colorAt(const Point& p, std::uint32_t& value) {
        if (!charge_(owner_, kColorWork))
            return false;
        if (!shading_.colorOf(p.c, colors_, device_, value))
            value = 0;
        return true;
    }

    static bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
                return false;
        }
        return true;
    }

    static Point middle(const Point& a, const Point& b, int colors) {
        Point m;
        m.x = (a.x + b.x) / 2;
        m.y = (a.y + b.y) / 2;
        for (int k = 0; k < colors; ++k)
            m.c[k] = (a.c[k] + b.c[k]) / 2;
        return m;
    }

    // Splits the triangle into four while its colours are not a straight
    // blend of its corners' and it is larger than a few pixels.
    bool split(const Point& a, const Point& b, const Point& c, int depth) {
        if (!std::isfinite(a.x + a.y + b.x + b.y + c.x + c.y))
            return true;
        // Off the bitmap: nothing to paint.
        const double w = width_ + 1, h = height_ + 1;
        if (std::max({a.x, b.x, c.x}) < -1 || std::min({a.x, b.x, c.x}) > w ||
            std::max({a.y, b.y, c.y}) < -1 || std::min({a.y, b.y, c.y}) > h)
            return true;
        std::uint32_t ca, cb, cc;
        if (!colorAt(a, ca) || !colorAt(b, cb) || !colorAt(c, cc))
            return false;
        const double size =
            std::max({std::hypot(a.x - b.x, a.y - b.y), std::hypot(b.x - c.x, b.y - c.y),
                      std::hypot(c.x - a.x, c.y - a.y)});
        if (depth < 10 && size > 2) {
            const Point ab = middle(a, b, colors_), bc = middle(b, c, colors_),
                        ca2 = middle(c, a, colors_);
            std::uint32_t mab, mbc, mca;
            if (!colorAt(ab, mab) || !colorAt(bc, mbc) || !colorAt(ca2, mca))
                return false;
            auto blend = [](std::uint32_t x, std::uint32_t y) {
                std::uint32_t r = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    r |= ((((x >> shift) & 0xFF) + ((y >> shift) & 0xFF)) / 2) << shift;
                return r;
            };
            if (!near(mab, blend(ca, cb), 2) || !near(mbc, blend(cb, cc), 2) ||
                !near(mca, blend(cc, ca), 2)) {
                return split(a, ab, ca2, depth + 1) && split(ab, b, bc, depth + 1) &&
                       split(ca2, bc, c, depth + 1) && split(ab, bc, ca2, depth + 1);
            }
        }
        return emit(a, b, c, ca, cb, cc);
    }

    // Queues the triangle for GradientFill with its corners' colours.
    bool emit(const Point& a, const Point& b, const Point& c, std::uint32_t ca,
              std::uint32_t cb, std::uint32_t cc) {
        const double w = width_ + 1, h = height_ + 1;
        if (std::max({a.x, b.x, c.x}) < -1 || std::min({a.x, b.x, c.x}) > w ||
            std::max({a.y, b.y, c.y}) < -1 || std::min({a.y, b.y, c.y}) > h)
            return true;
        const double area =
            std::min(std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2, w * h);
        if (!charge_(owner_, kTriangleWork + std::uint64_t(area) * kGouraudPixelWork))
            return false;
        const std::uint32_t base = std::uint32_t(vertices_.size());
        for (const auto& [p, v] : {std::pair{&a, ca}, std::pair{&b, cb}, std::pair{&c, cc}}) {
            win::TRIVERTEX t{};
            t.x = win::LONG(std::lround(std::clamp(p->x, -1e6, 1e6)));
            t.y = win::LONG(std::lround(std::clamp(p->y, -1e6, 1e6)));
            t.Red = win::COLOR16((v & 0xFF) << 8);
            t.Green = win::COLOR16(((v >> 8) & 0xFF) << 8);
            t.Blue = win::COLOR16(((v >> 16) & 0xFF) << 8);
            t.Alpha = 0xFF00;
            vertices_.push_back(t);
        }
        triangles_.push_back(win::GRADIENT_TRIANGLE{base, base + 1, base + 2});
        if (!bitmap_ && triangles_.size() > kMaxKeptTriangles) {
            full_ = true;
            return false;
        }
        if (bitmap_ && triangles_.size() >= 4096)
            flush();
        return true;
    }

    void flush() {
        if (!bitmap_)
            return;
        if (!triangles_.empty())
            win::GradientFill(bitmap_->dc(), vertices_.data(), win::DWORD(vertices_.size()),
                              triangles_.data(), win::DWORD(triangles_.size()),
                              win::GRADIENT_FILL_TRIANGLE);
        vertices_.clear();
        triangles_.clear();
    }

    const Shading& shading_;
    int colors_;
    ShadeBitmap* bitmap_;
    int width_, height_;
    bool full_ = false;
    IntPoint origin_;
    Matrix m_;
    OutputDevice& device_;
    Shading::Charge charge_;
    void* owner_;
    std::vector<win::TRIVERTEX> vertices_;
    std::vector<win::GRADIENT_TRIANGLE> triangles_;
};

// A function-based shading's grid of colours (three channels a point,
// low byte first, as numbers) blended for every pixel from the four points
// around the domain point the pixel maps to.
struct GridBlend {
    const double* channels;
    int nx, ny;
    double domain[4];
    double sx, sy;  // grid steps per domain unit
    std::uint32_t backgroundPixel;

    // The grid position along one axis of a domain value within it.
    static void locate(double value, double d0, double scale, int n, int& index, double& part) {
        const double g = std::clamp((value - d0) * scale, 0.0, double(n - 1));
        index = std::min(int(g), n - 2);
        part = g - index;
    }

    // A channel's value rounded as floor(value + 0.5) rounds it, which the
    // blend has always used; the blend is never negative, so truncation
    // floors.
    static std::uint32_t rounded(double value) {
        return std::uint32_t(value + 0.5);  // NOLINT(bugprone-incorrect-roundings)
    }

    // Any mapping: every pixel maps on its own.
    void paint(ShadeBitmap& bitmap, IntPoint origin, const Matrix& inverse) const {
        const int w = bitmap.width(), h = bitmap.height();
        for (int y = 0; y < h; ++y) {
            std::uint32_t* row = bitmap.row(y);
            const double dy = pixelCentre(origin.y + y);
            const double cy = inverse.c * dy, dyd = inverse.d * dy;
            for (int x = 0; x < w; ++x) {
                const double dx = pixelCentre(origin.x + x);
                const double u = inverse.a * dx + cy + inverse.e;
                const double v = inverse.b * dx + dyd + inverse.f;
                if (!(u >= domain[0] && u <= domain[1] && v >= domain[2] && v <= domain[3])) {
                    row[x] = backgroundPixel;
                    continue;
                }
                int i, j;
                double fu, fv;
                locate(u, domain[0], sx, nx, i, fu);
                locate(v, domain[2], sy, ny, j, fv);
                const double* g0 = &channels[(std::size_t(j) * nx + i) * 3];
                const double* g1 = g0 + std::size_t(nx) * 3;
                std::uint32_t out = 0;
                for (int c = 0; c < 3; ++c) {
                    const double top = g0[c] * (1 - fu) + g0[c + 3] * fu;
                    const double bottom = g1[c] * (1 - fu) + g1[c + 3] * fu;
                    out |= rounded(top * (1 - fv) + bottom * fv) << (8 * c);
                }
                row[x] = ShadeBitmap::pixel(out);
            }
        }
    }

    // A mapping without rotation or skew: the domain's u follows the
    // column and v the row alone, so the blend along u of a grid row is
    // worked out once for every column and kept while rows use it. The
    // sums are the ones paint makes, term for term, so pixels match.
    void paintAligned(ShadeBitmap& bitmap, IntPoint origin, const Matrix& inverse) const {
        const int w = bitmap.width(), h = bitmap.height();
        struct Column {
            int i = -1;  // -1 outside the domain
            double fu = 0;
        };
        std::vector<Column> columns(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x) {
            const double u = inverse.a * pixelCentre(origin.x + x) + inverse.e;
            if (u >= domain[0] && u <= domain[1])
                locate(u, domain[0], sx, nx, columns[std::size_t(x)].i, columns[std::size_t(x)].fu);
        }
        // Two grid rows blended along u, three channels a column.
        std::vector<double> blended(std::size_t(w) * 6);
        int held[2] = {-1, -1};
        // The slot holding grid row j, filled when it holds none; a filled
        // slot is never `keep`, and, by preference, not the one holding
        // the row after j, which is asked for next.
        auto blendedRow = [&](int j, int keep) -> int {
            if (held[0] == j || held[1] == j)
                return held[0] == j ? 0 : 1;
            const int slot = keep >= 0 ? 1 - keep : held[0] == j + 1 ? 1 : 0;
            held[slot] = j;
            double* out = &blended[std::size_t(slot) * std::size_t(w) * 3];
            const double* g = &channels[std::size_t(j) * std::size_t(nx) * 3];
            for (int x = 0; x < w; ++x) {
                const Column& col = columns[std::size_t(x)];
                if (col.i < 0)
                    continue;
                const double* g0 = g + std::size_t(col.i) * 3;
                for (int c = 0; c < 3; ++c)
                    out[x * 3 + c] = g0[c] * (1 - col.fu) + g0[c + 3] * col.fu;
            }
            return slot;
        };
        for (int y = 0; y < h; ++y) {
            std::uint32_t* row = bitmap.row(y);
            const double v = inverse.d * pixelCentre(origin.y + y) + inverse.f;
            if (!(v >= domain[2] && v <= domain[3])) {
                std::fill(row, row + w, backgroundPixel);
                continue;
            }
            int j;
            double fv;
            locate(v, domain[2], sy, ny, j, fv);
            const int topSlot = blendedRow(j, -1);
            const int bottomSlot = blendedRow(j + 1, topSlot);
            const double* top = &blended[std::size_t(topSlot) * std::size_t(w) * 3];
            const double* bottom = &blended[std::size_t(bottomSlot) * std::size_t(w) * 3];
            const double kt = 1 - fv;
            for (int x = 0; x < w; ++x) {
                if (columns[std::size_t(x)].i < 0) {
                    row[x] = backgroundPixel;
                    continue;
                }
                const double* t = top + std::size_t(x) * 3;
                const double* b = bottom + std::size_t(x) * 3;
                row[x] = rounded(t[0] * kt + b[0] * fv) << 16 |
                         rounded(t[1] * kt + b[1] * fv) << 8 | rounded(t[2] * kt + b[2] * fv) |
                         0xFF000000u;
            }
        }
    }
};

}  // namespace

bool Shading::paint(ShadeBitmap& bitmap, IntPoint origin, const Matrix& toDevice, bool background,
                    OutputDevice& device, Charge charge, void* owner, Memo* memo) const {
    Memo own;
    Memo& kept = memo ? *memo : own;
    // The colour colorOf keeps is the device's: it lasts for one painting.
    color_.reset();
    colorDevice_ = nullptr;
    struct ForgetColor {
        const Shading& shading;
        ~ForgetColor() {
            shading.color_.reset();
            shading.colorDevice_ = nullptr;
        }
    } forget{*this};
    const int w = bitmap.width(), h = bitmap.height();
    std::uint32_t backgroundPixel = 0;
    if (background && hasBackground_) {
        DoubleArray in, out;
        for (double v : background_)
            in.append(v);
        std::unique_ptr<DeviceColor> color = device.NewColor();
        if (color && space_->convertColor(in, out, false) &&
            color->fromComponents(out, kModelByCount))
            backgroundPixel = ShadeBitmap::pixel(color->value());
    }
    if (type_ >= 4) {
        if (backgroundPixel) {
            for (int y = 0; y < h; ++y)
                std::fill(bitmap.row(y), bitmap.row(y) + w, backgroundPixel);
        }
        if (kept.made) {
            paintKeptMesh(kept, bitmap, origin);
            return true;
        }
        // Work charged already while keeping triangles that were too many
        // is not charged again.
        struct Credited {
            Charge charge;
            void* owner;
            std::uint64_t credit;
            static bool call(void* self, std::uint64_t units) {
                auto* c = static_cast<Credited*>(self);
                const std::uint64_t taken = std::min(c->credit, units);
                c->credit -= taken;
                return c->charge(c->owner, units - taken);
            }
        } credited{charge, owner, std::exchange(kept.charged, 0)};
        MeshPainter painter(*this, mesh_.colorCount, &bitmap, w, h, origin, toDevice, device,
                            &Credited::call, &credited);
        walkMesh(mesh_, painter);
        return true;
    }

    if (type_ == 1) {
        Matrix inverse;
        if (!invert(multiply(matrix_, toDevice), inverse))
            return false;
        // The function is worked out on a grid over its domain, a point
        // every four device pixels or so and at most kFunctionGridSide a
        // side, and each pixel blends the four points around it.
        const Matrix m = multiply(matrix_, toDevice);
        const double spanX = (domain_[1] - domain_[0]) * std::hypot(m.a, m.b);
        const double spanY = (domain_[3] - domain_[2]) * std::hypot(m.c, m.d);
        auto side = [](double span) {
            return std::clamp(int(std::isfinite(span) ? std::ceil(span / 4) : 1) + 1, 2,
                              kFunctionGridSide);
        };
        if (!kept.made) {
            const int nx = side(spanX), ny = side(spanY);
            if (!charge(owner, kColorWork * std::uint64_t(nx) * std::uint64_t(ny)))
                return true;
            std::vector<std::uint32_t> grid(static_cast<std::size_t>(nx) * std::size_t(ny));
            for (int j = 0; j < ny; ++j) {
                for (int i = 0; i < nx; ++i) {
                    const double in[2] = {domain_[0] + (domain_[1] - domain_[0]) * i / (nx - 1),
                                          domain_[2] + (domain_[3] - domain_[2]) * j / (ny - 1)};
                    std::uint32_t value = 0;
                    colorOf(in, 2, device, value);
                    grid[std::size_t(j) * nx + i] = value;
                }
            }
            // The grid's channels (low byte first) as numbers, read once.
            kept.channels.assign(grid.size() * 3, 0.0);
            for (std::size_t k = 0; k < grid.size(); ++k) {
                for (int c = 0; c < 3; ++c)
                    kept.channels[k * 3 + std::size_t(c)] = double((grid[k] >> (8 * c)) & 0xFF);
            }
            kept.nx = nx;
            kept.ny = ny;
            kept.made = true;
        }
        if (!charge(owner, 8 * std::uint64_t(w) * std::uint64_t(h)))
            return true;
        const int nx = kept.nx, ny = kept.ny;
        const double sx = (nx - 1) / (domain_[1] - domain_[0]);
        const double sy = (ny - 1) / (domain_[3] - domain_[2]);
        const GridBlend blend{
            kept.channels.data(), nx, ny, {domain_[0], domain_[1], domain_[2], domain_[3]}, sx, sy,
            backgroundPixel};
        if (inverse.b == 0 && inverse.c == 0)
            blend.paintAligned(bitmap, origin, inverse);
        else
            blend.paint(bitmap, origin, inverse);
        return true;
    }

    // Axial and radial: a table of colours over the parameter's [0, 1].
    Matrix inverse;
    if (!invert(toDevice, inverse))
        return false;
    const double scale = lengthScale(toDevice);
    double span;
    if (type_ == 2) {
        span = std::hypot(coords_[2] - coords_[0], coords_[3] - coords_[1]) * scale;
    } else {
        span = (std::hypot(coords_[3] - coords_[0], coords_[4] - coords_[1]) +
                std::max(coords_[2], coords_[5])) *
               scale;
    }
    const int steps =
        std::clamp(int(std::ceil(std::isfinite(span) ? span : 0)) + 1, 2, kMaxTableSteps);
    if (!kept.made) {
        if (!charge(owner, kColorWork * std::uint64_t(steps)))
            return true;
        kept.table.assign(static_cast<std::size_t>(steps), 0u);
        for (int i = 0; i < steps; ++i) {
            const double t = domain_[0] + (domain_[1] - domain_[0]) * i / (steps - 1);
            std::uint32_t value = 0;
            colorOf(&t, 1, device, value);
            kept.table[std::size_t(i)] = ShadeBitmap::pixel(value);
        }
        kept.made = true;
    }
    const std::vector<std::uint32_t>& table = kept.table;
    // The step nearest the parameter, halves rounded up (as lround does);
    // a parameter that is no number (huge coordinates make one) takes the
    // first step. The table's own size bounds the step, whichever painting
    // made it.
    const double last = double(table.size() - 1);
    auto lookUp = [&](double s) {
        const double at = (s > 0 ? std::min(s, 1.0) : 0.0) * last;
        const auto step = std::size_t(at);
        return table[step + std::size_t(at - double(step) >= 0.5)];
    };

    if (type_ == 2) {
        const double x0 = coords_[0], y0 = coords_[1];
        const double ax = coords_[2] - x0, ay = coords_[3] - y0;
        const double length2 = ax * ax + ay * ay;
        for (int y = 0; y < h; ++y) {
            std::uint32_t* row = bitmap.row(y);
            const double dy = pixelCentre(origin.y + y);
            for (int x = 0; x < w; ++x) {
                const double dx = pixelCentre(origin.x + x);
                const double px = inverse.a * dx + inverse.c * dy + inverse.e - x0;
                const double py = inverse.b * dx + inverse.d * dy + inverse.f - y0;
                double s = length2 > 0 ? (px * ax + py * ay) / length2 : 0;
                if ((s < 0 && !extend_[0]) || (s > 1 && !extend_[1]))
                    row[x] = backgroundPixel;
                else
                    row[x] = lookUp(s);
            }
        }
        return true;
    }

    const double cx0 = coords_[0], cy0 = coords_[1], r0 = coords_[2];
    const double cdx = coords_[3] - cx0, cdy = coords_[4] - cy0, dr = coords_[5] - r0;
    const double a = cdx * cdx + cdy * cdy - dr * dr;
    // The larger parameter s whose circle passes through the point, that
    // has a radius of 0 or more and lies within [0, 1] or an extended end.
    auto accept = [&](double s) {
        if (!std::isfinite(s) || r0 + s * dr < 0)
            return false;
        return (s >= 0 || extend_[0]) && (s <= 1 || extend_[1]);
    };
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = bitmap.row(y);
        const double dy = pixelCentre(origin.y + y);
        for (int x = 0; x < w; ++x) {
            const double dx = pixelCentre(origin.x + x);
            const double px = inverse.a * dx + inverse.c * dy + inverse.e - cx0;
            const double py = inverse.b * dx + inverse.d * dy + inverse.f - cy0;
            const double b = px * cdx + py * cdy + r0 * dr;
            const double c = px * px + py * py - r0 * r0;
            std::uint32_t pixel = backgroundPixel;
            if (std::fabs(a) < 1e-12 * std::max(1.0, cdx * cdx + cdy * cdy + dr * dr)) {
                if (b != 0) {
                    const double s = c / (2 * b);
                    if (accept(s))
                        pixel = lookUp(s);
                }
            } else {
                const double disc = b * b - a * c;
                if (disc >= 0) {
                    const double root = std::sqrt(disc);
                    const double s1 = (b + root) / a, s2 = (b - root) / a;
                    const double high = std::max(s1, s2), low = std::min(s1, s2);
                    if (accept(high))
                        pixel = lookUp(high);
                    else if (accept(low))
                        pixel = lookUp(low);
                }
            }
            row[x] = pixel;
        }
    }
    return true;
}

bool Shading::keepMesh(Memo& memo, IntPoint origin, int width, int height,
                       const Matrix& toDevice, OutputDevice& device, Charge charge,
                       void* owner) const {
    if (type_ < 4)
        return false;
    color_.reset();
    colorDevice_ = nullptr;
    // Charges pass through, counted: when the triangles are too many, the
    // painting that follows walks the mesh again without paying twice.
    struct Counted {
        Charge charge;
        void* owner;
        std::uint64_t units = 0;
        static bool call(void* self, std::uint64_t units) {
            auto* c = static_cast<Counted*>(self);
            c->units += units;
            return c->charge(c->owner, units);
        }
    } counted{charge, owner};
    bool kept;
    {
        MeshPainter painter(*this, mesh_.colorCount, nullptr, width, height, origin, toDevice,
                            device, &Counted::call, &counted);
        walkMesh(mesh_, painter);
        kept = painter.take(memo.vertices, memo.triangles);
    }
    color_.reset();
    colorDevice_ = nullptr;
    if (!kept) {
        memo.charged = counted.units;
        return false;
    }
    memo.meshOrigin = origin;
    memo.made = true;
    return true;
}

void Shading::paintKeptMesh(const Memo& memo, ShadeBitmap& bitmap, IntPoint origin) const {
    // The band's rows are the kept area's from `shift` on: the triangles
    // that reach them move up by as much, whole pixels, which leaves every
    // pixel they paint as it is.
    const std::int64_t shift = std::int64_t(origin.y) - memo.meshOrigin.y;
    const std::int64_t rows = bitmap.height();
    std::vector<win::TRIVERTEX> vertices;
    std::vector<win::GRADIENT_TRIANGLE> triangles;
    auto flush = [&] {
        if (!triangles.empty())
            win::GradientFill(bitmap.dc(), vertices.data(), win::DWORD(vertices.size()),
                              triangles.data(), win::DWORD(triangles.size()),
                              win::GRADIENT_FILL_TRIANGLE);
        vertices.clear();
        triangles.clear();
    };
    for (const win::GRADIENT_TRIANGLE& t : memo.triangles) {
        const win::TRIVERTEX* v[3] = {&memo.vertices[t.Vertex1], &memo.vertices[t.Vertex2],
                                      &memo.vertices[t.Vertex3]};
        const std::int64_t top = std::min({v[0]->y, v[1]->y, v[2]->y}) - shift;
        const std::int64_t bottom = std::max({v[0]->y, v[1]->y, v[2]->y}) - shift;
        if (bottom < 0 || top > rows)
            continue;
        const auto base = std::uint32_t(vertices.size());
        for (const win::TRIVERTEX* p : v) {
            win::TRIVERTEX moved = *p;
            moved.y = win::LONG(p->y - shift);
            vertices.push_back(moved);
        }
        triangles.push_back(win::GRADIENT_TRIANGLE{base, base + 1, base + 2});
        if (triangles.size() >= 4096)
            flush();
    }
    flush();
}

}  // namespace vistrel
