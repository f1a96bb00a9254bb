// Block transfers (BitBlt, StretchBlt) and AlphaBlend.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_blend.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdi_target.h"

namespace win {

namespace {

// Where a destination column or row takes its source pixel.
struct AxisMap {
    long long d0, dn, s0, sn;
    bool flip, plain;
    long long source(long long k) const {
        long long m = plain ? k - d0 : (2 * (k - d0) + 1) * sn / (2 * dn);
        if (flip)
            m = sn - 1 - m;
        return s0 + m;
    }
};

// Walks the destination rectangle of a block transfer row by row, and each
// row by the spans the destination's clip leaves visible: f(d, s, row,
// sourceRow, a, b, columns) for the columns [a, b). Without a source (s
// empty) every row is visited with sourceRow 0. Negative sizes mirror.
template <class F>
BOOL eachTransferSpan(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                      int srcWidth, int srcHeight, bool needSource, F&& f) {
    Target d = drawingTarget(dest);
    if (!d)
        return FALSE;
    Target s;
    if (needSource) {
        s = target(src);
        if (!s)
            return FALSE;
    }
    bool flipX = false, flipY = false;
    long long dx0 = x, dy0 = y, dw = width, dh = height;
    long long sx0 = srcX, sy0 = srcY, sw = srcWidth, sh = srcHeight;
    if (dw < 0)
        dx0 += dw, dw = -dw, flipX = !flipX;
    if (dh < 0)
        dy0 += dh, dh = -dh, flipY = !flipY;
    if (sw < 0)
        sx0 += sw, sw = -sw, flipX = !flipX;
    if (sh < 0)
        sy0 += sh, sh = -sh, flipY = !flipY;
    if (dw == 0 || dh == 0)
        return TRUE;
    if (s && (sw == 0 || sh == 0))
        return TRUE;

    const bool plain = !flipX && !flipY && dw == sw && dh == sh;
    const bool same = s && s.bm == d.bm;
    const AxisMap columns{dx0, dw, sx0, sw, flipX, plain};
    const AxisMap rows{dy0, dh, sy0, sh, flipY, plain};

    long long rowFirst = std::max<long long>(dy0, 0);
    long long rowLast = std::min<long long>(dy0 + dh, d.bm->height);  // exclusive
    // Walk rows so that an overlapping copy within one bitmap reads each
    // source row before it is overwritten.
    bool upward = same && plain && dy0 > sy0;
    for (long long i = 0; i < rowLast - rowFirst; ++i) {
        int row = int(upward ? rowLast - 1 - i : rowFirst + i);
        long long sr = 0;
        if (s) {
            sr = rows.source(row);
            if (sr < 0 || sr >= s.bm->height)
                continue;
        }
        long long colFirst = std::max<long long>(dx0, 0);
        long long colLast = std::min<long long>(dx0 + dw, d.bm->width);
        if (s && plain) {
            // Keep the columns whose source lies inside the source bitmap.
            colFirst = std::max(colFirst, dx0 - sx0);
            colLast = std::min(colLast, dx0 - sx0 + s.bm->width);
        }
        if (colFirst >= colLast)
            continue;
        forEachVisibleSpan(*d.dc, *d.bm, row, int(colFirst), int(colLast),
                           [&](int a, int b) { f(d, s, row, sr, a, b, columns); });
    }
    return TRUE;
}

bool direct(int bitsPerPixel) {
    return bitsPerPixel == 24 || bitsPerPixel == 32;
}

// Copies n pixels from column x of a row of 24 or 32 bits per pixel to
// column at of a row of the other size (blue, green, red; the fourth byte
// of a 32-bit pixel is 0).
void copyPixels(std::uint8_t* to, int toBpp, int at, const std::uint8_t* from, int fromBpp, int x,
                int n) {
    to += std::size_t(at) * std::size_t(toBpp / 8);
    from += std::size_t(x) * std::size_t(fromBpp / 8);
    if (n <= 0)
        return;
    // A pixel a word: each read or written with the first byte of the next
    // pixel (of the 3-byte row), which is then read again or overwritten;
    // the last pixel goes byte by byte, so that no byte past the row is
    // touched.
    if (toBpp == 32) {
        // The word's fourth byte in memory is cleared.
        constexpr std::uint32_t keep =
            std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
        for (int i = 0; i + 1 < n; ++i, to += 4, from += 3) {
            std::uint32_t v;
            std::memcpy(&v, from, 4);
            v &= keep;
            std::memcpy(to, &v, 4);
        }
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = 0;
    } else {
        for (int i = 0; i + 1 < n; ++i, to += 3, from += 4)
            std::memcpy(to, from, 4);
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    }
}

BOOL transfer(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
              int srcWidth, int srcHeight, DWORD rop) {
    if (!ropKnown(rop))
        return FALSE;
    // The context's brush (black when it holds none); PATCOPY paints with it.
    BrushObject black;
    black.color = 0;
    const BrushObject* brush = &black;
    if (DcObject* dc = findDc(dest)) {
        if (BrushObject* b = findBrush(dc->brush))
            brush = b;
    }
    const COLORREF pattern = brush->color;
    std::vector<COLORREF> line;
    return eachTransferSpan(
        dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, ropNeedsSource(rop),
        [&](const Target& d, const Target& s, int row, long long sr, int a, int b,
            const AxisMap& columns) {
            if (!s) {
                if (rop == DSTINVERT) {
                    d.bm->invertRow(row, a, b);
                } else if (rop == PATCOPY) {
                    brush->paintRow(*d.bm, row, a, b, d.dc->brushOrigin);
                } else {
                    d.bm->fillRow(row, a, b, applyRop(rop, 0, 0, pattern));
                }
                return;
            }
            if (columns.plain && rop == SRCCOPY && s.bm->bitsPerPixel == d.bm->bitsPerPixel &&
                s.bm->bitsPerPixel != 8) {
                int bpp = d.bm->bitsPerPixel / 8;
                std::memmove(d.bm->rowToWrite(row, a, b) + std::size_t(a) * bpp,
                             s.bm->row(int(sr)) + std::size_t(columns.source(a)) * bpp,
                             std::size_t(b - a) * bpp);
                return;
            }
            if (columns.plain && rop == SRCCOPY && direct(s.bm->bitsPerPixel) &&
                direct(d.bm->bitsPerPixel)) {
                // 24 and 32 bits per pixel into each other (the shared
                // coverage section and a screen-compatible page).
                copyPixels(d.bm->rowToWrite(row, a, b), d.bm->bitsPerPixel, a, s.bm->row(int(sr)),
                           s.bm->bitsPerPixel, int(columns.source(a)), b - a);
                return;
            }
            if (columns.plain && rop == SRCCOPY && s.bm->bitsPerPixel == 8 &&
                d.bm->bitsPerPixel != 8 && s.bm != d.bm) {
                // Palette entries straight into the destination's bytes.
                const std::size_t bpp = std::size_t(d.bm->bitsPerPixel / 8);
                const std::uint8_t* in = s.bm->row(int(sr)) + columns.source(a);
                std::uint8_t* out = d.bm->rowToWrite(row, a, b) + std::size_t(a) * bpp;
                for (int c = a; c < b; ++c, out += bpp) {
                    const RGBQUAD& q = s.bm->palette[*in++];
                    out[0] = q.rgbBlue;
                    out[1] = q.rgbGreen;
                    out[2] = q.rgbRed;
                    if (bpp == 4)
                        out[3] = 0;
                }
                return;
            }
            line.resize(std::size_t(b - a));
            for (int c = a; c < b; ++c) {
                long long sc = columns.source(c);
                line[c - a] =
                    (sc < 0 || sc >= s.bm->width) ? CLR_INVALID : s.bm->read(int(sc), int(sr));
            }
            for (int c = a; c < b; ++c) {
                COLORREF sv = line[c - a];
                if (sv == CLR_INVALID)
                    continue;
                COLORREF dv = rop == SRCCOPY ? 0 : d.bm->read(c, row);
                d.bm->write(c, row, applyRop(rop, dv, sv, pattern));
            }
        });
}

}  // namespace

// A transfer without a source.
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    if (ropNeedsSource(rop))
        return FALSE;
    return transfer(hdc, x, y, width, height, nullptr, 0, 0, width, height, rop);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    return transfer(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop) {
    return transfer(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, BLENDFUNCTION blend) {
    if (blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0)
        return FALSE;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    if (perPixel) {
        const DcObject* dc = findDc(src);
        const BitmapObject* bm = dc ? findBitmap(dc->bitmap) : nullptr;
        if (!bm || bm->bitsPerPixel != 32)
            return FALSE;
    }
    const unsigned constant = blend.SourceConstantAlpha;
    return eachTransferSpan(
        dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, true,
        [&](const Target& d, const Target& s, int row, long long sr, int a, int b,
            const AxisMap& columns) {
            const std::uint8_t* sourceRow = s.bm->row(int(sr));
            if (perPixel && constant == 255 && columns.plain && d.bm->bitsPerPixel != 8) {
                // Straight over the destination's bytes; uncovered pixels
                // are left, covered ones copied.
                const std::size_t bpp = std::size_t(d.bm->bitsPerPixel / 8);
                blendOverRow(sourceRow + std::size_t(columns.source(a)) * 4,
                             d.bm->rowToWrite(row, a, b) + std::size_t(a) * bpp, b - a, bpp);
                return;
            }
            for (int c = a; c < b; ++c) {
                const long long sc = columns.source(c);
                if (sc < 0 || sc >= s.bm->width)
                    continue;
                // Source colour and alpha, premultiplied by the constant.
                unsigned sv[3], alpha;
                if (perPixel) {
                    const std::uint8_t* p = sourceRow + std::size_t(sc) * 4;
                    for (int ch = 0; ch < 3; ++ch)
                        sv[ch] = (p[2 - ch] * constant + 127) / 255;
                    alpha = (p[3] * constant + 127) / 255;
                } else {
                    const COLORREF v = s.bm->read(int(sc), int(sr));
                    sv[0] = (GetRValue(v) * constant + 127) / 255;
                    sv[1] = (GetGValue(v) * constant + 127) / 255;
                    sv[2] = (GetBValue(v) * constant + 127) / 255;
                    alpha = constant;
                }
                if (alpha == 0 && sv[0] == 0 && sv[1] == 0 && sv[2] == 0)
                    continue;  // nothing to add
                const COLORREF dv = d.bm->read(c, row);
                const unsigned dc[3] = {GetRValue(dv), GetGValue(dv), GetBValue(dv)};
                unsigned out[3];
                for (int ch = 0; ch < 3; ++ch)
                    out[ch] = blendOver(sv[ch], dc[ch], alpha);
                d.bm->write(c, row, RGB(BYTE(out[0]), BYTE(out[1]), BYTE(out[2])));
            }
        });
}

}  // namespace win
