// Device contexts, objects, pens, brushes and pixel drawing.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdi_stroke.h"
#include "platform/gdi/gdi_target.h"

namespace win {

namespace {

HandleTable& table() {
    return HandleTable::instance();
}

// Fills the half-open columns [x0, x1) of row y, but hands fillRow only the pieces that
// forEachVisibleSpan reports for this context and bitmap.
void fillSpan(const Target& t, int y, int x0, int x1, COLORREF c) {
    forEachVisibleSpan(*t.dc, *t.bm, y, x0, x1, [&](int a, int b) { t.bm->fillRow(y, a, b, c); });
}

void plot(const Target& t, int x, int y, COLORREF c) {
    if (pointVisible(*t.dc, *t.bm, x, y))
        t.bm->write(x, y, c);
}

// One-pixel line from (x0, y0) towards (x1, y1), the last pixel left out.
// Steps along the major axis; the minor coordinate of step i is the nearest
// integer of the ideal line (halves rounded toward the start) (computed in closed form, so only the
// steps whose major coordinate lies on the bitmap are visited).
void thinLine(const Target& t, int x0, int y0, int x1, int y1, COLORREF c) {
    if (y0 == y1) {
        // a is the inclusive start and b the exclusive end, so the end pixel x1 is always left
        // out: x0=5, x1=2 gives [3, 6), which is pixels 5, 4 and 3, and x0 == x1 gives an empty
        // span. long long keeps x+1 from overflowing at INT_MAX.
        long long a = x1 > x0 ? x0 : (long long)x1 + 1, b = x1 > x0 ? x1 : (long long)x0 + 1;
        // Clamping to [-1, width+1] keeps both ends in int range while still reaching one pixel
        // past each edge; the visible-span step does the real clipping.
        a = std::max(a, -1LL);
        b = std::min(b, (long long)t.bm->width + 1);
        if (a < b)
            fillSpan(t, y0, int(a), int(b), c);
        return;
    }
    // Differences of two ints can overflow int, so all step arithmetic is done in long long.
    long long dx = (long long)x1 - x0, dy = (long long)y1 - y0;
    // When |dx| equals |dy| the line is treated as x-major.
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    long long major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    long long dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
    long long n = std::llabs(dMajor), m = std::llabs(dMinor);
    int sMajor = dMajor > 0 ? 1 : -1, sMinor = dMinor >= 0 ? 1 : -1;
    long long size = xMajor ? t.bm->width : t.bm->height;
    // Steps whose major coordinate lies in [0, size).
    long long first = sMajor > 0 ? -major0 : major0 - size + 1;
    long long last = sMajor > 0 ? size - 1 - major0 : major0;
    first = std::max(first, 0LL);
    last = std::min(last, n - 1);
    for (long long i = first; i <= last; ++i) {
        // off is floor((2im + n - 1) / 2n), which is i*m/n rounded to nearest with halves going
        // down. For n=4, m=2: i=1 gives 0 (0.5 down), i=2 gives 1, i=3 gives 1 (1.5 down). The
        // 128-bit product is needed because 2*i*m can pass 64 bits.
        long long off = (long long)(((__int128)2 * i * m + n - 1) / ((__int128)2 * n));
        long long a = major0 + sMajor * i, b = minor0 + sMinor * off;
        // A minor coordinate outside int range can never be a bitmap pixel, so the step is skipped
        // instead of being narrowed.
        if (b < INT_MIN || b > INT_MAX)
            continue;
        // Maps (major, minor) back to (x, y).
        if (xMajor) {
            plot(t, int(a), int(b), c);
        } else {
            plot(t, int(b), int(a), c);
        }
    }
}

// Pen of width w > 1: every pixel whose centre lies within w/2 of the
// segment (round caps and joins).
void wideSegment(const Target& t, double ax, double ay, double bx, double by, double r,
                 COLORREF c) {
    double minY = std::min(ay, by) - r, maxY = std::max(ay, by) + r;
    // Candidate rows run from the segment's y extent widened by r and are clamped to the bitmap;
    // rows that end up with no cover are dropped by the lo > hi test.
    int yStart = std::max(0, int(std::floor(minY - 0.5)));
    int yEnd = std::min(t.bm->height - 1, int(std::ceil(maxY - 0.5)));
    double ux = bx - ax, uy = by - ay, len2 = ux * ux + uy * uy;
    for (int y = yStart; y <= yEnd; ++y) {
        double cy = y + 0.5;
        // lo and hi start as an empty interval and grow to the union of the x-ranges that the two
        // end discs and the band cover on this row, measured at the row centre cy.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        auto disc = [&](double px, double py) {
            // On row cy a disc of radius r covers px ± sqrt(r² - (cy-py)²); for r=2 and cy-py=1
            // that is px ± 1.732. Rows beyond the radius add nothing.
            double h = r * r - (cy - py) * (cy - py);
            if (h < 0)
                return;
            double s = std::sqrt(h);
            lo = std::min(lo, px - s);
            hi = std::max(hi, px + s);
        };
        disc(ax, ay);
        disc(bx, by);
        // A zero-length segment is just the end discs, and the band test would divide by zero.
        if (len2 > 0) {
            // Band: 0 <= t <= 1 and |cross| <= r*|u|, both linear in x.
            double interval[2] = {-std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::infinity()};
            // Narrows interval to the x where low <= k*x + m <= high; when k is 0, either every x
            // passes or interval is made empty ([1, 0]), and later narrowing keeps it empty.
            auto clampLinear = [&](double k, double m, double low, double high) {
                // low <= k*x + m <= high
                if (k == 0) {
                    if (m < low || m > high)
                        interval[0] = 1, interval[1] = 0;
                    return;
                }
                double x1 = (low - m) / k, x2 = (high - m) / k;
                if (x1 > x2)
                    std::swap(x1, x2);
                interval[0] = std::max(interval[0], x1);
                interval[1] = std::min(interval[1], x2);
            };
            // t * len2 = (x - ax) * ux + (cy - ay) * uy
            clampLinear(ux, (cy - ay) * uy - ax * ux, 0, len2);
            // cross = ux * (cy - ay) - uy * (x - ax)
            double rl = r * std::sqrt(len2);
            clampLinear(-uy, ux * (cy - ay) + uy * ax, -rl, rl);
            // The capsule is convex, so its cover on a row is one interval and the min/max of the
            // three pieces gives it exactly.
            if (interval[0] <= interval[1]) {
                lo = std::min(lo, interval[0]);
                hi = std::max(hi, interval[1]);
            }
        }
        if (lo > hi)
            continue;
        // A pixel is filled when its centre x+0.5 lies in [lo, hi]: lo=2.3, hi=5.6 gives first=2,
        // last=5. Clamping to [-1, width] keeps the int conversion in range, and +1 makes the end
        // exclusive for fillSpan.
        double first = std::ceil(lo - 0.5), last = std::floor(hi - 0.5);
        first = std::max(first, -1.0);
        last = std::min(last, double(t.bm->width));
        if (first <= last)
            fillSpan(t, y, int(first), int(last) + 1, c);
    }
}

// Draws one figure with the pen: a cosmetic pen line by line, a wide
// CreatePen pen segment by segment with round ends, a geometric pen as one
// outline. A wide CreatePen pen of odd width is centred on the middle of the
// pixels its points name, one of even width on their corner; a geometric pen
// always on their corner.
void strokeWithPen(const Target& t, const PenObject& pen, const POINT* points, std::size_t count,
                   bool closed) {
    // A null pen or an empty figure draws nothing and still counts as success for the callers.
    if (pen.style == PS_NULL || count == 0)
        return;
    if (pen.geometric) {
        StrokeStyle style;
        // A nonzero exactWidth (from ExtCreateDashedPen's fractional width) wins over the rounded
        // integer width.
        style.width = pen.exactWidth > 0 ? pen.exactWidth : pen.width;
        style.endCap = pen.endCap;
        style.join = pen.join;
        style.miterLimit = t.dc->miterLimit;
        style.dash = pen.dash;
        std::vector<StrokePoint> figure(count);
        for (std::size_t i = 0; i < count; ++i)
            figure[i] = {double(points[i].x), double(points[i].y)};
        // Before each span is filled its length goes to the meter; a false answer skips the fill
        // and is returned to strokeFigure.
        const StrokeMeter meter = t.dc->strokeMeter;
        void* const owner = t.dc->strokeMeterOwner;
        strokeFigure(figure, closed, style, t.bm->width, t.bm->height, [&](int y, int x0, int x1) {
            if (meter && !meter(owner, DWORD(x1 - x0)))
                return false;
            fillSpan(t, y, x0, x1, pen.color);
            return true;
        });
        return;
    }
    // An open figure of n points has n-1 segments, a closed one n including the wrap back to the
    // first point. A single point gives none either way.
    const std::size_t segments = closed && count > 1 ? count : count - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const POINT a = points[i], b = points[(i + 1) % count];
        // With radius width/2, odd width 3 centred at x+0.5 covers the centres of x-1 to x+1,
        // three pixels, and even width 2 centred at x covers x-1 and x, two pixels; thin lines
        // ignore o.
        const double o = (pen.width & 1) ? 0.5 : 0.0;
        if (pen.width <= 1) {
            thinLine(t, a.x, a.y, b.x, b.y, pen.color);
        } else {
            wideSegment(t, a.x + o, a.y + o, b.x + o, b.y + o, pen.width / 2.0, pen.color);
        }
    }
}

}  // namespace

// ---- device contexts and objects -----------------------------------------

namespace {

// A new context holding the stock objects and the given bitmap.
HDC newDc(HBITMAP bitmap, bool screen) {
    auto dc = std::make_unique<DcObject>();
    HandleTable& t = table();
    dc->bitmap = bitmap;
    dc->pen = t.stockPen();
    dc->brush = t.stockBrush();
    dc->font = t.stockFont();
    dc->screen = screen;
    // Each object a new context holds gets its selectedIn raised, which makes DeleteObject refuse
    // it; freeDc lowers exactly these four again.
    for (std::uint32_t v : {dc->bitmap.value, dc->pen.value, dc->brush.value, dc->font.value}) {
        if (GdiObject* o = t.find(v))
            ++o->selectedIn;
    }
    return HDC::fromValue(t.add(std::move(dc)));
}

BOOL freeDc(HDC hdc) {
    DcObject* dc = findDc(hdc);
    if (!dc)
        return FALSE;
    HandleTable& t = table();
    // The counts of the objects currently selected are lowered before the context is removed,
    // whatever SelectObject put in the slots.
    for (std::uint32_t v : {dc->bitmap.value, dc->pen.value, dc->brush.value, dc->font.value}) {
        if (GdiObject* o = t.find(v))
            --o->selectedIn;
    }
    t.remove(hdc.value);
    return TRUE;
}

}  // namespace

HDC GetDC(HWND window) {
    // Only the null window, meaning the screen, is supported; any window handle gives null, and so
    // does a missing screen bitmap.
    if (window)
        return nullptr;
    HBITMAP screen = table().screenBitmap();
    return screen ? newDc(screen, true) : nullptr;
}

int ReleaseDC(HWND, HDC hdc) {
    DcObject* dc = findDc(hdc);
    // Only screen contexts are released here; a memory context gives 0 and must go through
    // DeleteDC.
    return dc && dc->screen && freeDc(hdc) ? 1 : 0;
}

HDC CreateCompatibleDC(HDC hdc) {
    // A null hdc is accepted, but a non-null one must name a known context; the new context starts
    // with the stock bitmap, not a copy of hdc's.
    if (hdc && !findDc(hdc))
        return nullptr;
    return newDc(table().stockBitmap(), false);
}

BOOL DeleteDC(HDC hdc) {
    DcObject* dc = findDc(hdc);
    // Screen contexts are refused here and must go through ReleaseDC.
    if (!dc || dc->screen)
        return FALSE;
    return freeDc(hdc);
}

int GetDeviceCaps(HDC hdc, int index) {
    Target t = target(hdc);
    if (!t.dc)
        return 0;
    switch (index) {
        case BITSPIXEL:
            // A context without a bitmap, or holding the stock one, reports 32 bits.
            return t.bm && !t.bm->stock ? t.bm->bitsPerPixel : 32;
        case PLANES:
            return 1;
        case HORZRES:
            return t.bm ? t.bm->width : 0;
        case VERTRES:
            return t.bm ? t.bm->height : 0;
    }
    return 0;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    DcObject* dc = findDc(hdc);
    GdiObject* o = table().find(obj.value);
    if (!dc || !o)
        return nullptr;
    std::uint32_t* slot = nullptr;
    switch (o->kind) {
        case HandleKind::Pen:
            slot = &dc->pen.value;
            break;
        case HandleKind::Brush:
            slot = &dc->brush.value;
            break;
        case HandleKind::Font:
            slot = &dc->font.value;
            break;
        case HandleKind::Bitmap:
            // A bitmap can be selected into one device context at a time.
            if (o->selectedIn > 0 && dc->bitmap.value != obj.value && !o->stock)
                return nullptr;
            slot = &dc->bitmap.value;
            break;
        case HandleKind::Region: {
            // Regions have no slot: the handle goes to SelectClipRgn and its int result is
            // returned in the handle's value.
            HGDIOBJ r;
            r.value = std::uint32_t(SelectClipRgn(hdc, HRGN::fromValue(obj.value)));
            return r;
        }
        default:
            return nullptr;
    }
    HGDIOBJ old;
    old.value = *slot;
    // Reselecting the current object returns it and leaves every count as it was.
    if (old.value == obj.value)
        return old;
    // The count moves from the object being replaced to the new one, keeping selectedIn equal to
    // the number of slots that hold each object.
    if (GdiObject* prev = table().find(old.value))
        --prev->selectedIn;
    ++o->selectedIn;
    *slot = obj.value;
    // Only a bitmap swap changes where drawing lands, so only it calls noteTargetChange.
    if (o->kind == HandleKind::Bitmap)
        table().noteTargetChange();
    return old;
}

BOOL DeleteObject(HGDIOBJ obj) {
    GdiObject* o = table().find(obj.value);
    // Contexts are never deleted here; stock objects report success but stay, and objects still
    // selected into any context are refused.
    if (!o || o->kind == HandleKind::DC)
        return FALSE;
    if (o->stock)
        return TRUE;
    if (o->selectedIn > 0)
        return FALSE;
    table().remove(obj.value);
    return TRUE;
}

std::uint64_t GetTargetChangeCount() {
    return table().targetChanges();
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    const DcObject* dc = findDc(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
        case OBJ_PEN:
            return dc->pen;
        case OBJ_BRUSH:
            return dc->brush;
        case OBJ_FONT:
            return dc->font;
        case OBJ_BITMAP:
            return dc->bitmap;
    }
    return nullptr;
}

int GetObject(HGDIOBJ obj, int size, void* buffer) {
    // Only bitmaps are described; every other handle gives 0.
    const BitmapObject* bm = findBitmap(HBITMAP(obj));
    if (!bm)
        return 0;
    const int wanted = int(bm->section ? sizeof(DIBSECTION) : sizeof(BITMAP));
    // A null buffer asks for the size: a DIBSECTION for a section bitmap, otherwise a BITMAP.
    if (!buffer)
        return wanted;
    if (size < int(sizeof(BITMAP)))
        return 0;
    BITMAP b{};
    b.bmWidth = bm->width;
    b.bmHeight = bm->height;
    b.bmWidthBytes = LONG(bm->stride);
    b.bmPlanes = 1;
    b.bmBitsPixel = WORD(bm->bitsPerPixel);
    b.bmBits = bm->section ? bm->storage.get() : nullptr;
    // A section bitmap given a buffer too small for a DIBSECTION still gets the BITMAP part, with
    // bmBits set; bmBits is null for any other bitmap.
    if (!bm->section || size < int(sizeof(DIBSECTION))) {
        std::memcpy(buffer, &b, sizeof b);
        return int(sizeof b);
    }
    DIBSECTION ds{};
    ds.dsBm = b;
    // A top-down bitmap reports a negative biHeight; biSizeImage is stride times height and
    // biClrUsed the palette size.
    ds.dsBmih = {sizeof(BITMAPINFOHEADER), bm->width, bm->topDown ? -bm->height : bm->height, 1,
                 WORD(bm->bitsPerPixel), BI_RGB, DWORD(bm->stride * std::size_t(bm->height)), 0,
                 0, DWORD(bm->paletteSize), 0};
    std::memcpy(buffer, &ds, sizeof ds);
    return int(sizeof ds);
}

// ---- bitmaps ---------------------------------------------------------------

namespace {

std::unique_ptr<BitmapObject> makeBitmap(long long width, long long height, int bpp, bool topDown) {
    // Sizes arrive as long long so callers can pass a negated LONG height without overflow.
    if (width <= 0 || height <= 0 || width > 0x7FFF'FFFF || height > 0x7FFF'FFFF)
        return nullptr;
    if (bpp != 8 && bpp != 24 && bpp != 32)
        return nullptr;
    // Rows are padded to whole 32-bit words: width 3 at 24 bpp is 72 bits, 3 words, 12 bytes.
    unsigned long long stride = ((unsigned long long)width * bpp + 31) / 32 * 4;
    unsigned long long total = stride * (unsigned long long)height;
    if (total > (1ull << 32))
        return nullptr;  // 4 GiB is far beyond any page
    auto bm = std::make_unique<BitmapObject>();
    bm->storage = zeroedPixels(std::size_t(total), true);
    if (!bm->storage)
        return nullptr;
    bm->width = int(width);
    bm->height = int(height);
    bm->bitsPerPixel = bpp;
    bm->stride = std::size_t(stride);
    bm->topDown = topDown;
    return bm;
}

}  // namespace

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset) {
    // Clearing *bits first means it is null after every failure.
    if (bits)
        *bits = nullptr;
    // Only DIB_RGB_COLORS with memory of the call's own is accepted: no file-mapping section and
    // no offset.
    if (!info || usage != DIB_RGB_COLORS || section || offset)
        return nullptr;
    if (hdc && !findDc(hdc))
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) {
        return nullptr;
    }
    long long height = h.biHeight;
    // A negative biHeight means rows run top-down; the sign is removed in long long so the most
    // negative LONG does not overflow.
    bool topDown = height < 0;
    auto bm = makeBitmap(h.biWidth, topDown ? -height : height, h.biBitCount, topDown);
    if (!bm)
        return nullptr;
    if (bm->bitsPerPixel == 8) {
        // biClrUsed of 0 means 256 colours and larger values are capped at 256; the table is read
        // from biSize bytes after the header, so the caller must supply that many RGBQUAD entries.
        DWORD n = h.biClrUsed ? std::min<DWORD>(h.biClrUsed, 256) : 256;
        const auto* colors = reinterpret_cast<const std::uint8_t*>(info) + h.biSize;
        std::memcpy(bm->palette.data(), colors, n * sizeof(RGBQUAD));
        bm->paletteSize = int(n);
    }
    bm->section = true;
    // The pixel pointer is taken before the object moves into the table, and *bits gets it only
    // when a handle came back.
    void* p = bm->storage.get();
    HBITMAP handle = HBITMAP::fromValue(table().add(std::move(bm)));
    if (handle && bits)
        *bits = p;
    return handle;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    // The context must exist, but the bitmap is always 32 bpp and top-down, whatever the context
    // holds.
    if (!findDc(hdc))
        return nullptr;
    auto bm = makeBitmap(width, height, 32, true);
    if (!bm)
        return nullptr;
    return HBITMAP::fromValue(table().add(std::move(bm)));
}

BOOL GetBitmapChange(HBITMAP bitmap, RECT* rect, UINT flags) {
    BitmapObject* bm = findBitmap(bitmap);
    if (!bm || !rect)
        return FALSE;
    // A changed rectangle with right <= left is reported as an all-zero RECT; DCB_RESET empties it
    // after it is read.
    const bool empty = bm->changed.right <= bm->changed.left;
    *rect = empty ? RECT{} : bm->changed;
    if (flags & DCB_RESET)
        bm->changed = RECT{};
    return TRUE;
}

BOOL AddBitmapChange(HBITMAP bitmap, const RECT* rect) {
    BitmapObject* bm = findBitmap(bitmap);
    if (!bm || !rect)
        return FALSE;
    // The rectangle is clamped to the bitmap before the first and last clamped rows are passed to
    // noteChange with the same columns; a rectangle with no rows left records nothing.
    const LONG top = std::max<LONG>(rect->top, 0),
               bottom = std::min<LONG>(rect->bottom, bm->height);
    const LONG left = std::max<LONG>(rect->left, 0), right = std::min<LONG>(rect->right, bm->width);
    if (top < bottom) {
        bm->noteChange(top, left, right);
        bm->noteChange(bottom - 1, left, right);
    }
    return TRUE;
}

// ---- pens and brushes ----------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
    // Only solid and null styles; a width below 1 becomes 1, and the colour keeps only its low 24
    // bits.
    if (style != PS_SOLID && style != PS_NULL)
        return nullptr;
    auto pen = std::make_unique<PenObject>();
    pen->style = style;
    pen->width = std::max(width, 1);
    pen->color = color & 0xFFFFFF;
    return HPEN::fromValue(table().add(std::move(pen)));
}

namespace {

// A pen of ExtCreatePen's kinds; a PS_USERSTYLE one takes the dash pattern
// (and needs styleCount above 0), the others no styles.
HPEN createGeometricPen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                        DashPattern dash, double exactWidth = 0) {
    const DWORD kind = style & PS_STYLE_MASK, endCap = style & PS_ENDCAP_MASK,
                join = style & PS_JOIN_MASK, type = style & PS_TYPE_MASK;
    // Only solid brushes give a pen colour.
    if (!brush || brush->lbStyle != BS_SOLID)
        return nullptr;
    // Any bit outside the four style fields makes the pen fail.
    if (style & ~(PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK | PS_TYPE_MASK))
        return nullptr;
    auto pen = std::make_unique<PenObject>();
    pen->color = brush->lbColor & 0xFFFFFF;
    if (type == PS_COSMETIC) {
        // A cosmetic pen must be width 1, solid or null, and take no styles; it goes through the
        // thin-line path.
        if ((kind != PS_SOLID && kind != PS_NULL) || width != 1 || styleCount != 0)
            return nullptr;
        pen->style = int(kind);
        return HPEN::fromValue(table().add(std::move(pen)));
    }
    if (type != PS_GEOMETRIC || width < 1 || width > DWORD(INT_MAX))
        return nullptr;
    if (kind != PS_SOLID && kind != PS_NULL && kind != PS_USERSTYLE)
        return nullptr;
    if (endCap != PS_ENDCAP_ROUND && endCap != PS_ENDCAP_SQUARE && endCap != PS_ENDCAP_FLAT)
        return nullptr;
    if (join != PS_JOIN_ROUND && join != PS_JOIN_BEVEL && join != PS_JOIN_MITER)
        return nullptr;
    // A user style requires styles and any other kind forbids them.
    if ((kind == PS_USERSTYLE) != (styleCount != 0))
        return nullptr;
    pen->dash = std::move(dash);
    pen->exactWidth = exactWidth;
    // A user-style pen is stored as PS_SOLID; its dashes live in dash, which strokeFigure receives
    // through StrokeStyle.
    pen->style = kind == PS_NULL ? PS_NULL : PS_SOLID;
    pen->width = int(width);
    pen->geometric = true;
    pen->endCap = endCap;
    pen->join = join;
    return HPEN::fromValue(table().add(std::move(pen)));
}

}  // namespace

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                  const DWORD* styles) {
    // Without styles the pen gets an empty DashPattern.
    if (styleCount == 0)
        return createGeometricPen(style, width, brush, 0, DashPattern());
    if (!styles)
        return nullptr;
    // Every repetition of the list starts with a dash: an odd list ends
    // with a gap of nothing.
    std::vector<double> lengths(styles, styles + styleCount);
    if (lengths.size() % 2)
        lengths.push_back(0);
    double sum = 0;
    for (double d : lengths)
        sum += d;
    // An all-zero list is rejected; DWORD lengths cannot be negative, so the total is only ever
    // zero or above.
    if (!(sum > 0))
        return nullptr;
    return createGeometricPen(style, width, brush, styleCount, DashPattern::make(lengths, 0));
}

HPEN ExtCreateDashedPen(DWORD style, double width, const LOGBRUSH* brush, const DashPattern& dash) {
    // The width is a double so fractional widths survive: the rounded value fills width and the
    // exact one exactWidth. !(width >= 1) also rejects NaN.
    if ((style & PS_TYPE_MASK) != PS_GEOMETRIC || (style & PS_STYLE_MASK) != PS_USERSTYLE ||
        !(width >= 1) || !(width <= double(INT_MAX)))
        return nullptr;
    // styleCount 1 satisfies the user-style check in createGeometricPen, since the dashes come
    // already built.
    return createGeometricPen(style, DWORD(std::lround(width)), brush, 1, dash, width);
}

BOOL SetStrokeMeter(HDC hdc, StrokeMeter meter, void* owner) {
    DcObject* dc = findDc(hdc);
    if (!dc)
        return FALSE;
    dc->strokeMeter = meter;
    // Without a meter the owner is cleared so no stale pointer stays behind.
    dc->strokeMeterOwner = meter ? owner : nullptr;
    return TRUE;
}

BOOL SetMiterLimit(HDC hdc, float limit, float* old) {
    DcObject* dc = findDc(hdc);
    // Limits below 1, and NaN, are refused; the old limit is written only when the call succeeds.
    if (!dc || !(limit >= 1.0f))
        return FALSE;
    if (old)
        *old = dc->miterLimit;
    dc->miterLimit = limit;
    return TRUE;
}

BOOL GetMiterLimit(HDC hdc, float* limit) {
    DcObject* dc = findDc(hdc);
    if (!dc || !limit)
        return FALSE;
    *limit = dc->miterLimit;
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = std::make_unique<BrushObject>();
    brush->color = color & 0xFFFFFF;
    return HBRUSH::fromValue(table().add(std::move(brush)));
}

// ---- graphics mode and world transform -----------------------------------

int SetGraphicsMode(HDC hdc, int mode) {
    DcObject* dc = findDc(hdc);
    // Going back to GM_COMPATIBLE is allowed only while the world transform is the identity; 0
    // means failure, otherwise the previous mode is returned.
    if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED) ||
        (mode == GM_COMPATIBLE && !dc->worldIsIdentity())) {
        return 0;
    }
    return std::exchange(dc->graphicsMode, mode);
}

int GetGraphicsMode(HDC hdc) {
    DcObject* dc = findDc(hdc);
    return dc ? dc->graphicsMode : 0;
}

BOOL SetWorldTransform(HDC hdc, const XFORM* xform) {
    DcObject* dc = findDc(hdc);
    if (!dc || !xform || dc->graphicsMode != GM_ADVANCED)
        return FALSE;
    const XFORM& x = *xform;
    // The determinant is taken in double; a singular or non-finite transform is refused so it can
    // always be inverted.
    const double det = double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21;
    if (!std::isfinite(x.eDx) || !std::isfinite(x.eDy) || !std::isfinite(det) || det == 0)
        return FALSE;
    dc->world = x;
    return TRUE;
}

BOOL GetWorldTransform(HDC hdc, XFORM* xform) {
    DcObject* dc = findDc(hdc);
    if (!dc || !xform)
        return FALSE;
    *xform = dc->world;
    return TRUE;
}

// ---- drawing -------------------------------------------------------------

BOOL Polyline(HDC hdc, const POINT* points, int count) {
    Target t = drawingTarget(hdc);
    // A polyline needs at least two points; drawingTarget's result is false when there is nowhere
    // to draw.
    if (!t || !points || count < 2)
        return FALSE;
    PenObject* pen = findPen(t.dc->pen);
    if (!pen)
        return FALSE;
    strokeWithPen(t, *pen, points, std::size_t(count), false);
    return TRUE;
}

BOOL BeginPath(HDC hdc) {
    DcObject* dc = findDc(hdc);
    if (!dc)
        return FALSE;
    // Starting a path throws away any path recorded before.
    dc->path.clear();
    dc->pathOpen = true;
    dc->pathDone = false;
    return TRUE;
}

BOOL EndPath(HDC hdc) {
    DcObject* dc = findDc(hdc);
    if (!dc || !dc->pathOpen)
        return FALSE;
    dc->pathOpen = false;
    dc->pathDone = true;
    return TRUE;
}

BOOL AbortPath(HDC hdc) {
    DcObject* dc = findDc(hdc);
    if (!dc)
        return FALSE;
    dc->path.clear();
    dc->pathOpen = dc->pathDone = false;
    return TRUE;
}

BOOL StrokePath(HDC hdc) {
    Target t = drawingTarget(hdc);
    // Stroking needs a path closed by EndPath; the path is used up afterwards, so a second
    // StrokePath fails.
    if (!t || !t.dc->pathDone)
        return FALSE;
    PenObject* pen = findPen(t.dc->pen);
    if (!pen)
        return FALSE;
    for (const DcObject::Figure& f : t.dc->path)
        strokeWithPen(t, *pen, f.points.data(), f.points.size(), f.closed);
    t.dc->path.clear();
    t.dc->pathDone = false;
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    DcObject* dc = findDc(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->position;
    dc->position = POINT{x, y};
    // Inside a path every move starts a new open figure holding only that point.
    if (dc->pathOpen)
        dc->path.push_back(DcObject::Figure{{dc->position}, false});
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
    DcObject* dc = findDc(hdc);
    if (!dc || !points)
        return FALSE;
    if (count == 0)
        return TRUE;
    if (dc->pathOpen) {
        // Points with no figure to join, or after a closed one, start a new figure at the current
        // position.
        if (dc->path.empty() || dc->path.back().closed)
            dc->path.push_back(DcObject::Figure{{dc->position}, false});
        std::vector<POINT>& figure = dc->path.back().points;
        figure.insert(figure.end(), points, points + count);
    } else {
        // Outside a path the points are drawn at once as one polyline starting from the current
        // position.
        Target t = drawingTarget(hdc);
        PenObject* pen = t ? findPen(t.dc->pen) : nullptr;
        if (!pen)
            return FALSE;
        std::vector<POINT> line{dc->position};
        line.insert(line.end(), points, points + count);
        strokeWithPen(t, *pen, line.data(), line.size(), false);
    }
    // The position moves to the last point on both paths, but not when drawing failed above.
    dc->position = points[count - 1];
    return TRUE;
}

BOOL CloseFigure(HDC hdc) {
    DcObject* dc = findDc(hdc);
    // Only the last figure of an open path can be closed, and only once.
    if (!dc || !dc->pathOpen || dc->path.empty() || dc->path.back().closed)
        return FALSE;
    dc->path.back().closed = true;
    return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    Target t = drawingTarget(hdc);
    BrushObject* b = findBrush(brush);
    if (!t || !rect || !b)
        return 0;
    // Rows are clamped to the bitmap here; columns are clipped by forEachVisibleSpan. An empty or
    // off-bitmap rectangle still returns 1.
    int top = std::max(rect->top, 0), bottom = std::min(rect->bottom, t.bm->height);
    for (int y = top; y < bottom; ++y) {
        forEachVisibleSpan(*t.dc, *t.bm, y, rect->left, rect->right,
                           [&](int a, int c) { b->paintRow(*t.bm, y, a, c, t.dc->brushOrigin); });
    }
    return 1;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    Target t = drawingTarget(hdc);
    if (!t || !rect)
        return FALSE;
    // A dotted frame drawn by inverting every other pixel of the border.
    auto dot = [&](int x, int y) {
        // Parity of x+y in absolute coordinates picks the dots, so neighbouring rectangles share
        // one dot pattern.
        if (((x + y) & 1) == 0 && pointVisible(*t.dc, *t.bm, x, y))
            t.bm->invertRow(y, x, x + 1);
    };
    int l = rect->left, tp = rect->top, r = rect->right, b = rect->bottom;
    // An empty rectangle is a success that draws nothing.
    if (l >= r || tp >= b)
        return TRUE;
    int xs = std::max(l, 0), xe = std::min(r, t.bm->width);
    for (int x = xs; x < xe; ++x) {
        dot(x, tp);
        // A rectangle one row high would otherwise have its pixels inverted twice.
        if (b - 1 != tp)
            dot(x, b - 1);
    }
    // The side loops skip the top and bottom rows, which were already drawn.
    int ys = std::max(tp + 1, 0), ye = std::min(b - 1, t.bm->height);
    for (int y = ys; y < ye; ++y) {
        dot(l, y);
        if (r - 1 != l)
            dot(r - 1, y);
    }
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    Target t = drawingTarget(hdc);
    if (!t || !pointVisible(*t.dc, *t.bm, x, y))
        return CLR_INVALID;
    // The colour keeps its low 24 bits; the returned value is what read gives back after the
    // write, not the colour asked for.
    t.bm->write(x, y, color & 0xFFFFFF);
    return t.bm->read(x, y);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    Target t = drawingTarget(hdc);
    if (!t || !pointVisible(*t.dc, *t.bm, x, y))
        return CLR_INVALID;
    return t.bm->read(x, y);
}

}  // namespace win
