// Pattern brushes and the brush origin of a context.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_objects.h"

namespace win {

BrushObject::BrushObject() : GdiObject(HandleKind::Brush) {}

BrushObject::~BrushObject() = default;

namespace {

// v mod m in [0, m), for m > 0.
int wrap(long long v, int m) {
    const long long r = v % m;
    return int(r < 0 ? r + m : r);
}

}  // namespace

void BrushObject::paintRow(BitmapObject& to, int y, int x0, int x1, POINT origin) const {
    if (x0 >= x1)
        return;
    if (!pattern) {
        to.fillRow(y, x0, x1, color);
        return;
    }
    const BitmapObject& p = *pattern;
    const int py = wrap((long long)y - origin.y, p.height);
    const int px = wrap((long long)x0 - origin.x, p.width);
    const std::size_t bpp = std::size_t(to.bitsPerPixel / 8);
    const std::size_t n = std::size_t(x1 - x0);
    const std::size_t w = std::size_t(p.width);
    std::uint8_t* out = to.rowToWrite(y, x0, x1) + std::size_t(x0) * bpp;
    // One period (or the whole span when it is shorter) from column px on.
    const std::size_t first = std::min(n, w);
    if (p.bitsPerPixel == to.bitsPerPixel && bpp != 1) {
        const std::uint8_t* in = p.row(py);
        const std::size_t head = std::min(first, w - std::size_t(px));
        std::memcpy(out, in + std::size_t(px) * bpp, head * bpp);
        std::memcpy(out + head * bpp, in, (first - head) * bpp);
    } else {
        // Converted as a block transfer converts them.
        for (std::size_t i = 0; i < first; ++i)
            to.write(x0 + int(i), y, p.read(int((std::size_t(px) + i) % w), py));
    }
    // The rest repeats it: what is written so far, a whole number of
    // periods, copied after itself.
    for (std::size_t done = first; done < n; done *= 2)
        std::memcpy(out + done * bpp, out, std::min(done, n - done) * bpp);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    const BitmapObject* bm = findBitmap(bitmap);
    if (!bm || !bm->storage || bm->width < 1 || bm->height < 1)
        return nullptr;
    auto copy = std::make_unique<BitmapObject>();
    const std::size_t bytes = bm->stride * std::size_t(bm->height);
    copy->storage = zeroedPixels(bytes);
    if (!copy->storage)
        return nullptr;
    std::memcpy(copy->storage.get(), bm->storage.get(), bytes);
    copy->width = bm->width;
    copy->height = bm->height;
    copy->bitsPerPixel = bm->bitsPerPixel;
    copy->stride = bm->stride;
    copy->topDown = bm->topDown;
    copy->palette = bm->palette;
    copy->paletteSize = bm->paletteSize;
    auto brush = std::make_unique<BrushObject>();
    brush->color = 0;
    brush->pattern = std::move(copy);
    return HBRUSH::fromValue(HandleTable::instance().add(std::move(brush)));
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
    DcObject* dc = findDc(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->brushOrigin;
    dc->brushOrigin = POINT{x, y};
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, POINT* point) {
    const DcObject* dc = findDc(hdc);
    if (!dc || !point)
        return FALSE;
    *point = dc->brushOrigin;
    return TRUE;
}

}  // namespace win
