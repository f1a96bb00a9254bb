// GradientFill: shaded rectangles and Gouraud-shaded triangles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
    const double xs[3] = {ax, bx, cx}, ys[3] = {ay, by, cy};
    for (int y = yStart; y < yEnd; ++y) {
        const double yc = y + 0.5;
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
        if (!any)
            continue;
        const double lo = ceilOf(std::clamp(left, -1e15, 1e15) - 0.5),
                     hi = ceilOf(std::clamp(right, -1e15, 1e15) - 0.5);
        if (hi <= lo || hi <= 0 || lo >= t.bm->width)
            continue;
        const int l0 = int(std::max(lo, 0.0)), r0 = int(std::min(hi, double(t.bm->width)));
        forEachVisibleSpan(*t.dc, *t.bm, y, l0, r0, [&](int l, int r) {
            std::uint8_t* row = t.bm->rowToWrite(y, l, r);
            // The channels at the first pixel's centre, stepped along the row.
            double v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = ca.c[k] + dx[k] * (l + 0.5 - ax) + dy[k] * (yc - ay);
            if (t.bm->bitsPerPixel == 32) {
                // In fixed point, 8 bits below the channel's 16.
                std::int64_t f[4], step[4];
                for (int k = 0; k < 4; ++k) {
                    f[k] = floorOf(std::clamp(v[k], -1e9, 1e9) * 256 + 0.5);
                    step[k] = floorOf(std::clamp(dx[k], -1e9, 1e9) * 256 + 0.5);
                }
                std::uint8_t* p = row + std::size_t(l) * 4;
                // The channels are straight along the span: when they stay
                // within 0 to 65535 at both ends, no pixel needs clamping.
                bool within = true;
                for (int k = 0; k < 4; ++k) {
                    const std::int64_t first = f[k] + 128, last = first + step[k] * (r - l - 1);
                    within = within && std::min(first, last) >= 0 &&
                             std::max(first, last) < (std::int64_t{65536} << 8);
                }
                if (within) {
                    std::int64_t f0 = f[0] + 128, f1 = f[1] + 128, f2 = f[2] + 128,
                                 f3 = f[3] + 128;
                    for (int x = l; x < r; ++x, p += 4) {
                        const std::uint32_t pixel =
                            std::uint32_t(f0 >> 16) << 16 | std::uint32_t(f1 >> 16) << 8 |
                            std::uint32_t(f2 >> 16) | std::uint32_t(f3 >> 16) << 24;
                        std::memcpy(p, &pixel, 4);
                        f0 += step[0];
                        f1 += step[1];
                        f2 += step[2];
                        f3 += step[3];
                    }
                    return;
                }
                for (int x = l; x < r; ++x, p += 4) {
                    static constexpr int kByte[4] = {2, 1, 0, 3};
                    for (int k = 0; k < 4; ++k) {
                        const std::int64_t n = std::clamp<std::int64_t>((f[k] + 128) >> 8, 0, 65535);
                        p[kByte[k]] = std::uint8_t(n >> 8);
                        f[k] += step[k];
                    }
                }
                return;
            }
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
