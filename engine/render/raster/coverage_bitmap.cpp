/*
 * Coverage bitmaps hold one byte of coverage per pixel and composite it onto an output device in
 * the bitmap's colour, after charging the device's work meter. The plain kind blends each covered
 * pixel through the device's SetPixel, against either a fixed background or the pixel read back
 * from the device. The DIB kind shares one file-scope 24-bit section and memory context among its
 * instances, counted so that the last one to go releases them. It first tries to blend straight
 * into the page's own pixels, using page facts cached in a second file-scope object. Otherwise it
 * copies the page area into the shared section, blends there and copies it back.
 */
#include "engine/render/raster/coverage_bitmap.h"

#include <cstring>
#include <new>

#include "engine/render/raster/coverage_blend.h"

#include "engine/render/raster/output_device.h"
#include "engine/render/raster/raster_settings.h"
#include "platform/gdi/gdi.h"

#include <algorithm>

namespace vistrel {

bool CoverageBitmap::validSize(int width, int height) {
    // The product is taken in 64 bits, so 65536 x 65536 cannot wrap an int before it is compared
    // with kMaxBytes. A zero width or height passes.
    return width >= 0 && height >= 0 && std::int64_t(width) * height <= kMaxBytes;
}

namespace {

// n zeroed bytes (at least one), or null when memory runs out.
std::unique_ptr<std::uint8_t[]> newBytes(std::int64_t n) {
    try {
        // A 0 x 0 request still gets one byte, so such a bitmap has a buffer and counts as usable.
        // make_unique of an array value-initialises, which zeroes the bytes.
        return std::make_unique<std::uint8_t[]>(std::size_t(n > 0 ? n : 1));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

CoverageBitmap::CoverageBitmap(int width, int height) {
    // On a refused size or a failed allocation the object stays 0 x 0 with no buffer, and isUsable
    // reports false.
    if (!validSize(width, height))
        return;
    std::int64_t n = std::int64_t(width) * height;
    buffer_ = newBytes(n);
    if (!buffer_)
        return;
    // capacity_ keeps the allocated byte count, so Resize can reuse the buffer for any size that
    // fits in it.
    capacity_ = n;
    width_ = width;
    height_ = height;
}

CoverageBitmap::~CoverageBitmap() = default;

std::unique_ptr<DrawableBase> CoverageBitmap::clone() const {
    auto b = std::make_unique<CoverageBitmap>(width_, height_);
    // A copy whose allocation failed is still returned, unusable. Only width x height bytes are
    // copied, not the whole capacity.
    if (b && b->buffer_ && buffer_)
        std::memcpy(b->buffer_.get(), buffer_.get(), std::size_t(width_) * height_);
    return b;
}

bool CoverageBitmap::Resize(int width, int height) {
    if (!validSize(width, height))
        return false;
    std::int64_t n = std::int64_t(width) * height;
    // Shrinking, or growing within capacity, keeps the buffer and its bytes. After 100 x 10
    // (capacity 1000), a resize to 20 x 20 (400) reuses it, while 50 x 50 (2500) gets fresh zeroed
    // bytes and the old contents are lost.
    if (n > capacity_ || !buffer_) {
        buffer_ = newBytes(n);
        if (!buffer_) {
            // On failure the bitmap becomes empty and unusable rather than keeping a size its
            // buffer cannot hold.
            capacity_ = 0;
            width_ = height_ = 0;
            return false;
        }
        capacity_ = n;
    }
    width_ = width;
    height_ = height;
    return true;
}

std::uint64_t CoverageBitmap::compositeWork() const {
    // Negative sizes count as 0. The charge is the row paint work plus kGlyphPixelWork for each
    // pixel of the block.
    const std::uint64_t rows = std::uint64_t(std::max(height_, 0));
    return WorkMeter::paintWork(rows, 0) +
           WorkMeter::kGlyphPixelWork * std::uint64_t(std::max(width_, 0)) * rows;
}

bool CoverageBitmap::Composite(IntPoint position, OutputDevice& device) {
    // Once the budget is spent nothing is drawn, yet true is returned, so callers do not treat it
    // as a drawing failure.
    if (!device.chargeWork(compositeWork()))
        return true;
    return CompositePlain(position, device);
}

bool CoverageBitmap::CompositePlain(IntPoint p, OutputDevice& device) {
    if (!buffer_)
        return false;
    // Red is in the low byte, green next, and blue in bits 16 to 23; SetPixel gets the same layout
    // back at the end.
    const std::uint32_t kr = color_ & 0xFF, kg = (color_ >> 8) & 0xFF, kb = (color_ >> 16) & 0xFF;
    const std::uint8_t* cov = buffer_.get();
    for (int row = 0; row < height_; ++row) {
        for (int col = 0; col < width_; ++col) {
            std::uint32_t c = *cov++;
            if (c == 0)
                continue;
            // Positions are summed in 64 bits and clamped, so a block placed near the int limits
            // cannot overflow.
            int x = clampCoord(std::int64_t(p.x) + col), y = clampCoord(std::int64_t(p.y) + row);
            // Coverage above 250 counts as full, as in the table and SSE2 blends. Below that, d =
            // 200 toward k = 0 at c = 128 gives 200 - 25600 / 255 = 200 - 100 = 100.
            if (c > 250) {
                device.SetPixel(x, y, color_);
                continue;
            }
            // Reading the background costs one device read per partly covered pixel; otherwise
            // background_, white unless set, is used.
            std::uint32_t b = readBackground_ ? device.GetPixelValue(x, y) : background_;
            std::uint32_t r = blendChannel(b & 0xFF, kr, c);
            std::uint32_t g = blendChannel((b >> 8) & 0xFF, kg, c);
            std::uint32_t bl = blendChannel((b >> 16) & 0xFF, kb, c);
            device.SetPixel(x, y, r | (g << 8) | (bl << 16));
        }
    }
    return true;
}

}  // namespace vistrel

// ---- the shared DIB kind ---------------------------------------------------

namespace vistrel {

namespace {

// One memory context and a top-down 24-bit section, together with the info block that created it;
// live counts the DIB bitmaps holding a share.
struct SharedDib {
    win::HDC dc;
    struct {
        win::BITMAPINFOHEADER header;
        win::RGBQUAD colors[256];
    } info{};
    win::HBITMAP section;
    win::HGDIOBJ oldBitmap;
    std::uint8_t* bits = nullptr;
    std::size_t stride = 0;
    int width = 0;
    int height = 0;
    int live = 0;

    // Makes the context and a section of at least w x h (growing only).
    bool ensure(int w, int h) {
        if (!dc)
            dc = win::CreateCompatibleDC(nullptr);
        if (!dc)
            return false;
        // The section only grows. When it must be remade, each side keeps the larger of old and
        // new, so 100 x 20 asked for 30 x 50 becomes 100 x 50.
        if (section && width >= w && height >= h)
            return true;
        if (section) {
            // The section has to be selected out of the context before DeleteObject can free it.
            win::SelectObject(dc, oldBitmap);
            win::DeleteObject(section);
            section = nullptr;
            bits = nullptr;
            w = std::max(w, width);
            h = std::max(h, height);
        }
        w = std::max(w, 1);
        h = std::max(h, 1);
        // The negative height makes rows top-down, so row 0 starts at bits.
        info.header = {sizeof(win::BITMAPINFOHEADER), w, -h, 1, 24, win::BI_RGB, 0, 100, 100, 0, 0};
        for (int i = 0; i < 256; ++i)
            info.colors[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
        void* p = nullptr;
        section = win::CreateDIBSection(nullptr, reinterpret_cast<const win::BITMAPINFO*>(&info),
                                        win::DIB_RGB_COLORS, &p, nullptr, 0);
        if (!section) {
            // With no section, bits stays null, so isUsable is false and the next ensure tries
            // again.
            width = height = 0;
            return false;
        }
        bits = static_cast<std::uint8_t*>(p);
        width = w;
        height = h;
        // DIB rows are padded to 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
        stride = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
        win::HGDIOBJ prev = win::SelectObject(dc, section);
        // Only the context's first bitmap is kept, so that release can select it back before
        // deleting the context.
        if (!oldBitmap)
            oldBitmap = prev;
        return true;
    }

    void release() {
        if (dc) {
            if (section)
                win::SelectObject(dc, oldBitmap);
            win::DeleteDC(dc);
        }
        if (section)
            win::DeleteObject(section);
        dc = nullptr;
        section = nullptr;
        oldBitmap = nullptr;
        bits = nullptr;
        width = height = 0;
        stride = 0;
    }
};

SharedDib gShared;

}  // namespace

// Only a bitmap whose buffer was made takes a share, so a failed one never decrements the count. A
// failed ensure here shows up through isUsable.
DibCoverageBitmap::DibCoverageBitmap(int width, int height) : CoverageBitmap(width, height) {
    if (!buffer_)
        return;
    counted_ = true;
    ++gShared.live;
    gShared.ensure(width, height);
}

DibCoverageBitmap::~DibCoverageBitmap() {
    // The last counted bitmap to go frees the shared context and section.
    if (counted_ && --gShared.live == 0)
        gShared.release();
}

bool DibCoverageBitmap::isUsable() const {
    return buffer_ && gShared.bits;
}

std::unique_ptr<DrawableBase> DibCoverageBitmap::clone() const {
    auto b = std::make_unique<DibCoverageBitmap>(width_, height_);
    if (b && b->buffer_ && buffer_)
        std::memcpy(b->buffer_.get(), buffer_.get(), std::size_t(width_) * height_);
    return b;
}

bool DibCoverageBitmap::Resize(int width, int height) {
    if (!CoverageBitmap::Resize(width, height))
        return false;
    // A bitmap that failed construction but later resizes successfully joins the count then.
    if (!counted_) {
        counted_ = true;
        ++gShared.live;
    }
    gShared.ensure(width, height);
    return true;
}

IntPoint DibCoverageBitmap::sharedSize() {
    return IntPoint(gShared.width, gShared.height);
}

int DibCoverageBitmap::liveCount() {
    return gShared.live;
}

namespace {

// What compositing in place asks of the page's context: its bitmap, whether
// the bitmap's pixels can be reached (a section of 24 or 32 bits), and its
// clip box. Glyphs come by the thousand onto one page, so the answers are
// kept for the context while the stand-in counts no change of any context's
// bitmap or clip (a progress sink or a narrowed clip between two glyphs
// makes them asked again).
struct PageTarget {
    bool known = false;
    // The target change count seen at the last ask; any change makes the next composite ask again.
    std::uint64_t changes = 0;
    std::uint32_t dc = 0;
    win::HGDIOBJ bitmap;
    bool reachable = false;
    win::DIBSECTION ds{};
    int region = win::ERROR;
    win::RECT visible{};

    void ask(win::HDC page, std::uint64_t count) {
        known = true;
        changes = count;
        dc = page.value;
        bitmap = win::GetCurrentObject(page, win::OBJ_BITMAP);
        ds = win::DIBSECTION{};
        // A full DIBSECTION from GetObject means the bitmap is a DIB section; its bits must also
        // exist and be 24 or 32 bits per pixel.
        reachable = win::GetObject(bitmap, sizeof ds, &ds) == int(sizeof ds) && ds.dsBm.bmBits &&
                    (ds.dsBm.bmBitsPixel == 24 || ds.dsBm.bmBitsPixel == 32);
        // GetClipBox returns NULLREGION, SIMPLEREGION or COMPLEXREGION; ERROR marks a page that
        // cannot be reached.
        region = reachable ? win::GetClipBox(page, &visible) : win::ERROR;
    }
};

PageTarget gTarget;

}  // namespace

bool DibCoverageBitmap::CompositeInPlace(IntPoint p, win::HDC page, std::uint8_t blue,
                                         std::uint8_t green, std::uint8_t red) {
    const std::uint64_t changes = win::GetTargetChangeCount();
    // The page facts are asked again for another context, or once any bitmap or clip has changed
    // since.
    if (!gTarget.known || gTarget.changes != changes || gTarget.dc != page.value)
        gTarget.ask(page, changes);
    if (!gTarget.reachable)
        return false;
    const win::DIBSECTION& ds = gTarget.ds;
    const win::HGDIOBJ pageBitmap = gTarget.bitmap;
    const win::RECT& visible = gTarget.visible;
    const int region = gTarget.region;
    if (region == win::NULLREGION)
        return true;
    // A clip of more than one rectangle falls back to the section path, where BitBlt applies the
    // clip.
    if (region != win::SIMPLEREGION)
        return false;
    // The block's part that the copy back would reach: every pixel of it
    // is blended in place, and a 32-bit page gets its fourth byte cleared
    // there, as the copies through the section would leave it.
    const std::int64_t x0 = std::max<std::int64_t>(p.x, visible.left);
    // x1 is exclusive: p.x = 10, width 8 and visible.right = 15 give x0 = 10 and x1 = 15, five
    // columns.
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(p.x) + width_, visible.right);
    const std::int64_t y0 = std::max<std::int64_t>(p.y, visible.top);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(p.y) + height_, visible.bottom);
    if (x0 >= x1 || y0 >= y1)
        return true;
    // Written past the bitmap's own drawing calls: the block is added to
    // what the bitmap records as changed.
    const win::RECT block{win::LONG(x0), win::LONG(y0), win::LONG(x1), win::LONG(y1)};
    win::AddBitmapChange(win::HBITMAP(pageBitmap), &block);
    const std::size_t bytes = ds.dsBm.bmBitsPixel / 8;
    auto* bits = static_cast<std::uint8_t*>(ds.dsBm.bmBits);
    // A positive biHeight means bottom-up rows, so rowStart flips the index: with bmHeight 100, y
    // = 0 is row 99.
    const bool topDown = ds.dsBmih.biHeight < 0;
    // end bounds the 16-byte load and store that the SSE2 form uses at a row's tail.
    const std::uint8_t* end =
        bits + std::size_t(ds.dsBm.bmHeight) * std::size_t(ds.dsBm.bmWidthBytes);
    const auto rowStart = [&](std::int64_t y) {
        const std::int64_t row = topDown ? y : ds.dsBm.bmHeight - 1 - y;
        return bits + std::size_t(row) * std::size_t(ds.dsBm.bmWidthBytes) +
               std::size_t(x0) * bytes;
    };
    // The block's rows lie a page row apart, beyond what the processor
    // fetches ahead by itself: all of them are asked for first, so that
    // their misses overlap.
    const std::size_t last = std::size_t(x1 - x0) * bytes - 1;
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint8_t* d = rowStart(y);
        __builtin_prefetch(d, 1);
        __builtin_prefetch(d + last, 1);
    }
    for (std::int64_t y = y0; y < y1; ++y) {
        std::uint8_t* d = rowStart(y);
        const std::uint8_t* cov =
            buffer_.get() + std::size_t(y - p.y) * std::size_t(width_) + std::size_t(x0 - p.x);
        const std::size_t n = std::size_t(x1 - x0);
        if (bytes == 4)
            blendRow<4>(d, cov, n, end, blue, green, red);
        else
            blendRow<3>(d, cov, n, end, blue, green, red);
    }
    return true;
}

bool DibCoverageBitmap::Composite(IntPoint p, OutputDevice& device) {
    if (!device.chargeWork(compositeWork()))
        return true;
    const IntegerSetting& method = device.coverageMethod();
    // Method 0, or a setting of unknown kind, takes the per-pixel SetPixel path.
    if ((method.present && method.value == 0) || !method.knownKind)
        return CompositePlain(p, device);
    // ensure grows the shared section, if needed, to hold this bitmap's block.
    if (!buffer_ || !gShared.ensure(width_, height_))
        return false;
    // The channels are named as on the device (red in the low byte); the blends take them as blue,
    // green, red, the byte order of DIB pixels.
    const std::uint8_t red = color_ & 0xFF, green = (color_ >> 8) & 0xFF,
                       blue = (color_ >> 16) & 0xFF;
    win::HDC page = win::HDC::fromValue(device.deviceHandle());
    // A page whose pixels can be reached, clipped to one rectangle, takes
    // the glyph straight; others through the shared section.
    if (CompositeInPlace(p, page, blue, green, red))
        return true;
    // The page area is copied into the section's top-left corner, each row blended there with the
    // section's padded stride, then copied back.
    win::BitBlt(gShared.dc, 0, 0, width_, height_, page, p.x, p.y, win::SRCCOPY);
    for (int row = 0; row < height_; ++row) {
        blendPixels<3>(gShared.bits + std::size_t(row) * gShared.stride,
                       buffer_.get() + std::size_t(row) * std::size_t(width_), std::size_t(width_),
                       blue, green, red);
    }
    win::BitBlt(page, p.x, p.y, width_, height_, gShared.dc, 0, 0, win::SRCCOPY);
    return true;
}

}  // namespace vistrel
