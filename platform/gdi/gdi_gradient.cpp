// GradientFill: shaded rectangles and Gouraud-shaded triangles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/gdi/gdi_gradient_span.h"
#include "platform/gdi/gdi_target.h"

namespace win {
namespace {

struct Channels {
    double c[4];  // red, green, blue, alpha, 0 to 65535
};

// floor and ceil of values well within 64 bits, without a library call:
// a triangle works them out for every span.
std::int64_t floorOf(double v) {
    const auto t = std::int64_t(v);
    return double(t) > v ? t - 1 : t;
}

double ceilOf(double v) {
    const auto t = std::int64_t(v);
    return double(double(t) < v ? t + 1 : t);
}

Channels channelsOf(const TRIVERTEX& v) {
    return Channels{{double(v.Red), double(v.Green), double(v.Blue), double(v.Alpha)}};
}

// Writes one pixel of 16-bit channels: the upper byte of each.
void putPixel(BitmapObject& bm, std::uint8_t* row, int x, const double* c) {
    auto byte = [](double v) {
        const int n = int(std::floor(std::clamp(v, 0.0, 65535.0) + 0.5));
        return std::uint8_t(n >> 8);
    };
    switch (bm.bitsPerPixel) {
        case 24: {
            std::uint8_t* p = row + std::size_t(x) * 3;
            p[0] = byte(c[2]);
            p[1] = byte(c[1]);
            p[2] = byte(c[0]);
            break;
        }
        case 32: {
            std::uint8_t* p = row + std::size_t(x) * 4;
            p[0] = byte(c[2]);
            p[1] = byte(c[1]);
            p[2] = byte(c[0]);
            p[3] = byte(c[3]);
            break;
        }
        default:
            row[x] = bm.nearestIndex(RGB(byte(c[0]), byte(c[1]), byte(c[2])));
            break;
    }
}

void fillGradientRect(const Target& t, const TRIVERTEX& a, const TRIVERTEX& b, bool vertical) {
    const int x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const int y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    // The colour runs from the upper left vertex's to the lower right's.
    const TRIVERTEX& first = (vertical ? a.y <= b.y : a.x <= b.x) ? a : b;
    const TRIVERTEX& last = &first == &a ? b : a;
    const Channels c0 = channelsOf(first), c1 = channelsOf(last);
    const double span = vertical ? double(y1 - y0) : double(x1 - x0);
    if (span <= 0)
        return;
    const int top = std::max(y0, 0), bottom = std::min(y1, t.bm->height);
    for (int y = top; y < bottom; ++y) {
        forEachVisibleSpan(*t.dc, *t.bm, y, x0, x1, [&](int l, int r) {
            std::uint8_t* row = t.bm->rowToWrite(y, l, r);
            for (int x = l; x < r; ++x) {
                const double f = (vertical ? double(y - y0) : double(x - x0)) / span;
                double c[4];
                for (int k = 0; k < 4; ++k)
                    c[k] = c0.c[k] + (c1.c[k] - c0.c[k]) * f;
                putPixel(*t.bm, row, x, c);
            }
        });
    }
}

// One edge of a triangle from its upper end to its lower, walked row by
// row: at each row, the first pixel whose centre is at or to the right of
// the edge, ceil(x - 0.5) where x is where the edge crosses the row's
// centre line. Worked out exactly in integers, the sum of a whole part and
// a remainder stepped a row at a time.
class EdgeWalk {
public:
    // The edge from (x0, y0) to (x1, y1), y0 < y1, from row y on.
    EdgeWalk(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t y)
        : den_(2 * (y1 - y0)) {
        // x - 0.5 = N / den, N = (2 x0 - 1)(y1 - y0) + (2 (y - y0) + 1)(x1 - x0).
        const std::int64_t n = (2 * x0 - 1) * (y1 - y0) + (2 * (y - y0) + 1) * (x1 - x0);
        whole_ = ceilDiv(n, den_);
        part_ = n - whole_ * den_;  // in (-den, 0]
        const std::int64_t step = 2 * (x1 - x0);
        stepWhole_ = floorDiv(step, den_);
        stepPart_ = step - stepWhole_ * den_;  // in [0, den)
    }
    std::int64_t pixel() const { return whole_; }
    void next() {
        whole_ += stepWhole_;
        part_ += stepPart_;
        if (part_ > 0) {
            ++whole_;
            part_ -= den_;
        }
    }

private:
    static std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
        const std::int64_t q = a / b;
        return q * b > a ? q - 1 : q;
    }
    static std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
        const std::int64_t q = a / b;
        return q * b < a ? q + 1 : q;
    }
    std::int64_t den_, whole_ = 0, part_ = 0, stepWhole_ = 0, stepPart_ = 0;
};

// The pixels [left, right) of row y a triangle with corners (xs[i], ys[i])
// covers, worked out in floating point from whichever edges cross the row's
// centre line; false when none does.
bool rowBounds(const double* xs, const double* ys, double yc, std::int64_t& lo,
               std::int64_t& hi) {
    double left = 0, right = 0;
    bool any = false;
    for (int e = 0; e < 3; ++e) {
        const double x0 = xs[e], y0 = ys[e], x1 = xs[(e + 1) % 3], y1 = ys[(e + 1) % 3];
        if ((y0 <= yc && yc < y1) || (y1 <= yc && yc < y0)) {
            const double x = x0 + (yc - y0) * (x1 - x0) / (y1 - y0);
            left = any ? std::min(left, x) : x;
            right = any ? std::max(right, x) : x;
            any = true;
        }
    }
    lo = std::int64_t(ceilOf(std::clamp(left, -1e15, 1e15) - 0.5));
    hi = std::int64_t(ceilOf(std::clamp(right, -1e15, 1e15) - 0.5));
    return any;
}

// Pixels [l, r) of a row of a 32-bit bitmap: the channels at the first
// pixel's centre, ca + dx (l + 1/2 - ax) + rowPart, then stepped along the
// row in fixed point, 8 bits below the channel's 16 (step, or as 32 bits
// delta).
[[gnu::always_inline]] inline void paintSpan32(std::uint8_t* row, int l, int r, const double* ca,
                                               const double* dx, double ax,
                                               const double* rowPart, const std::int64_t* step,
                                               const std::int32_t* delta) {
    static constexpr std::int32_t kStill[4] = {0, 0, 0, 0};
    // The channels are straight along the span: when they stay within 0 to
    // 65535 at both ends, no pixel needs clamping.
    std::int64_t f[4];
    std::int64_t outside = 0;
    for (int k = 0; k < 4; ++k) {
        const double v = ca[k] + dx[k] * (l + 0.5 - ax) + rowPart[k];
        f[k] = floorOf(std::clamp(v, -1e9, 1e9) * 256 + 0.5) + 128;
        const std::int64_t last = f[k] + step[k] * (r - l - 1);
        outside |= (f[k] | last) & ~((std::int64_t{65536} << 8) - 1);
    }
    std::uint8_t* p = row + std::size_t(l) * 4;
    if (outside == 0) {
        std::int32_t start[4];
        for (int k = 0; k < 4; ++k)
            start[k] = std::int32_t(f[k]);
        gradientSpan(p, r - l, start, r - l > 1 ? delta : kStill);
        return;
    }
    for (int x = l; x < r; ++x, p += 4) {
        static constexpr int kByte[4] = {2, 1, 0, 3};
        for (int k = 0; k < 4; ++k) {
            const std::int64_t n = std::clamp<std::int64_t>(f[k] >> 8, 0, 65535);
            p[kByte[k]] = std::uint8_t(n >> 8);
            f[k] += step[k];
        }
    }
}

// Corners within this far of the origin have their edges walked in
// integers, which gives the pixels the floating point bounds give: their
// error stays far below the least distance a bound can have from a whole
// pixel.
constexpr LONG kWalkedReach = 1 << 20;

void fillGradientTriangle(const Target& t, const TRIVERTEX& a, const TRIVERTEX& b,
                          const TRIVERTEX& c) {
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y;
    const double area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    if (area == 0)
        return;
    // Each channel as a plane over the triangle: v = v0 + dx (x - ax) + dy (y - ay).
    const Channels ca = channelsOf(a), cb = channelsOf(b), cc = channelsOf(c);
    double dx[4], dy[4];
    for (int k = 0; k < 4; ++k) {
        const double db = cb.c[k] - ca.c[k], dc = cc.c[k] - ca.c[k];
        dx[k] = (db * (cy - ay) - dc * (by - ay)) / area;
        dy[k] = (dc * (bx - ax) - db * (cx - ax)) / area;
    }
    const double top = std::min({ay, by, cy}), bottom = std::max({ay, by, cy});
    const int yStart = std::max(0, int(std::ceil(top - 0.5)));
    const int yEnd = std::min(t.bm->height, int(std::ceil(bottom - 0.5)));
    if (yStart >= yEnd)
        return;
    const double xs[3] = {ax, bx, cx}, ys[3] = {ay, by, cy};
    // The corners from the top down; the rows above the middle one lie
    // between the long edge and the upper short one, the rest between the
    // long edge and the lower.
    const TRIVERTEX* corner[3] = {&a, &b, &c};
    std::sort(corner, corner + 3,
              [](const TRIVERTEX* p, const TRIVERTEX* q) { return p->y < q->y; });
    const bool walked = std::all_of(corner, corner + 3, [](const TRIVERTEX* p) {
        return p->x >= -kWalkedReach && p->x <= kWalkedReach && p->y >= -kWalkedReach &&
               p->y <= kWalkedReach;
    });
    std::optional<EdgeWalk> longEdge, shortEdge;
    if (walked) {
        const TRIVERTEX &upper = *corner[0], &middle = *corner[1], &lower = *corner[2];
        longEdge.emplace(upper.x, upper.y, lower.x, lower.y, yStart);
        if (yStart < middle.y)
            shortEdge.emplace(upper.x, upper.y, middle.x, middle.y, yStart);
        else
            shortEdge.emplace(middle.x, middle.y, lower.x, lower.y, yStart);
    }
    const bool is32 = t.bm->bitsPerPixel == 32;
    // A 32-bit bitmap's channels step along a row in fixed point, 8 bits
    // below the channel's 16; a step that fits 32 bits is kept for spans
    // that go through the span kernel, whose steps all do.
    std::int64_t step[4];
    std::int32_t delta[4];
    for (int k = 0; k < 4; ++k) {
        step[k] = floorOf(std::clamp(dx[k], -1e9, 1e9) * 256 + 0.5);
        delta[k] = std::int32_t(std::clamp<std::int64_t>(step[k], INT32_MIN, INT32_MAX));
    }
    // Without a clip region a row of a 32-bit bitmap is one span, painted
    // here rather than through the visible spans.
    const bool direct = is32 && !t.dc->clip;
    const std::int64_t width = t.bm->width;
    for (int y = yStart; y < yEnd; ++y) {
        const double yc = y + 0.5;
        std::int64_t lo = 0, hi = 0;
        if (walked) {
            if (y == corner[1]->y)
                shortEdge.emplace(corner[1]->x, corner[1]->y, corner[2]->x, corner[2]->y, y);
            const std::int64_t p = longEdge->pixel(), q = shortEdge->pixel();
            lo = std::min(p, q);
            hi = std::max(p, q);
            longEdge->next();
            shortEdge->next();
        } else if (!rowBounds(xs, ys, yc, lo, hi)) {
            continue;
        }
        lo = std::max<std::int64_t>(lo, 0);
        hi = std::min(hi, width);
        if (hi <= lo)
            continue;
        // The row's part of each channel, the same for all its spans.
        double rowPart[4];
        for (int k = 0; k < 4; ++k)
            rowPart[k] = dy[k] * (yc - ay);
        if (direct) {
            paintSpan32(t.bm->rowToWrite(y, int(lo), int(hi)), int(lo), int(hi), ca.c, dx, ax,
                        rowPart, step, delta);
            continue;
        }
        forEachVisibleSpan(*t.dc, *t.bm, y, int(lo), int(hi), [&](int l, int r) {
            std::uint8_t* row = t.bm->rowToWrite(y, l, r);
            if (is32) {
                paintSpan32(row, l, r, ca.c, dx, ax, rowPart, step, delta);
                return;
            }
            // The channels at the first pixel's centre, stepped along the row.
            double v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = ca.c[k] + dx[k] * (l + 0.5 - ax) + rowPart[k];
            for (int x = l; x < r; ++x) {
                putPixel(*t.bm, row, x, v);
                for (int k = 0; k < 4; ++k)
                    v[k] += dx[k];
            }
        });
    }
}

}  // namespace

BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, DWORD vertexCount, const void* mesh,
                  DWORD meshCount, DWORD mode) {
    Target t = drawingTarget(hdc);
    if (!t || !vertices || (!mesh && meshCount > 0))
        return FALSE;
    if (mode == GRADIENT_FILL_TRIANGLE) {
        const auto* triangles = static_cast<const GRADIENT_TRIANGLE*>(mesh);
        for (DWORD i = 0; i < meshCount; ++i) {
            const GRADIENT_TRIANGLE& g = triangles[i];
            if (g.Vertex1 >= vertexCount || g.Vertex2 >= vertexCount || g.Vertex3 >= vertexCount)
                return FALSE;
            fillGradientTriangle(t, vertices[g.Vertex1], vertices[g.Vertex2], vertices[g.Vertex3]);
        }
        return TRUE;
    }
    if (mode == GRADIENT_FILL_RECT_H || mode == GRADIENT_FILL_RECT_V) {
        const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
        for (DWORD i = 0; i < meshCount; ++i) {
            if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount)
                return FALSE;
            fillGradientRect(t, vertices[rects[i].UpperLeft], vertices[rects[i].LowerRight],
                             mode == GRADIENT_FILL_RECT_V);
        }
        return TRUE;
    }
    return FALSE;
}

}  // namespace win
