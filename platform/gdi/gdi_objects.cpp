/*
 * Keeps GDI objects in a process-wide table of slots and hands out 32-bit handle values that pack
 * a slot index with a generation count, so that a released handle stops resolving once its slot is
 * reused. add stores an object and makes its value, find checks the value against the slot, and
 * remove frees the slot, bumps its generation and queues the index for reuse. The same file
 * allocates zeroed pixel blocks and reads, fills and inverts rows of 8-, 24- and 32-bit bitmaps.
 */
#include "platform/gdi/gdi_objects.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace win {

namespace {
// A handle value is the generation shifted above 20 bits of slot index plus one; the 11 generation
// bits above those 20 keep every value below 2^31.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kGenerationMask = 0x7FF;  // values stay below 2^31
}  // namespace

namespace {

// Blocks from this size on are mapped at once when they are drawn whole.
constexpr std::size_t kMapAtOnce = std::size_t(1) << 20;

}  // namespace

// Asks calloc for at least one byte, so a zero-byte request still yields a distinct block rather
// than depending on what calloc does with zero.
PixelStorage zeroedPixels(std::size_t bytes, bool drawnWhole) {
    PixelStorage pixels(static_cast<std::uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1)));
    if (pixels && drawnWhole && bytes >= kMapAtOnce) {
        // The whole pages inside the block; a system without the advice
        // maps them on first write as before.
        const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        const auto start = reinterpret_cast<std::uintptr_t>(pixels.get());
        const std::uintptr_t first = (start + page - 1) & ~(page - 1);
        // Only whole pages inside the block are advised: first rounds the start up to a page
        // boundary and end rounds the block's end down, so a block spanning no whole page gets no
        // advice.
        const std::uintptr_t end = (start + bytes) & ~(page - 1);
        if (first < end)
            ::madvise(pixels.get() + (first - start), end - first, MADV_POPULATE_WRITE);
    }
    return pixels;
}

namespace {

// Made on first use and kept until the last static destructors run (the
// lowest priority runs last), so that objects released while a program or
// library ends, its own static objects among them, still find their table.
HandleTable* theTable = nullptr;

// Priority 101 is the lowest one a program may use, so this destructor runs after the others, as
// the comment above the table requires.
__attribute__((destructor(101))) void destroyTable() {
    delete theTable;
    theTable = nullptr;
}

}  // namespace

HandleTable& HandleTable::instance() {
    if (!theTable)
        theTable = new HandleTable;
    return *theTable;
}

// Each stock object is flagged stock so that liveCount leaves it out; the stock bitmap is 1 by 1
// pixel with a 4-byte stride.
HandleTable::HandleTable() {
    auto pen = std::make_unique<PenObject>();
    pen->stock = true;
    stockPen_ = HPEN::fromValue(add(std::move(pen)));
    auto brush = std::make_unique<BrushObject>();
    brush->stock = true;
    stockBrush_ = HBRUSH::fromValue(add(std::move(brush)));
    auto bm = std::make_unique<BitmapObject>();
    bm->stock = true;
    bm->width = bm->height = 1;
    bm->stride = 4;
    bm->storage = zeroedPixels(4);
    stockBitmap_ = HBITMAP::fromValue(add(std::move(bm)));
    auto font = std::make_unique<FontObject>(defaultLogFont());
    font->stock = true;
    stockFont_ = HFONT::fromValue(add(std::move(font)));
}

HBITMAP HandleTable::screenBitmap() {
    if (!screenBitmap_) {
        auto bm = std::make_unique<BitmapObject>();
        bm->stock = true;
        bm->width = kScreenWidth;
        bm->height = kScreenHeight;
        bm->stride = std::size_t(kScreenWidth) * 4;
        bm->storage = zeroedPixels(bm->stride * kScreenHeight);
        // If the screen's pixels cannot be allocated, no handle is stored and a null handle is
        // returned, so a later call tries again.
        if (bm->storage)
            screenBitmap_ = HBITMAP::fromValue(add(std::move(bm)));
    }
    return screenBitmap_;
}

// Freed indices are reused last-freed first; the table grows only when none is free.
std::uint32_t HandleTable::add(std::unique_ptr<GdiObject> obj) {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        // At most kIndexMask slots are made, so index + 1 always fits in the 20 index bits; 0
        // means the table is full and is never a valid handle, since the index part is at least 1.
        if (slots_.size() >= kIndexMask)
            return 0;
        index = std::uint32_t(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[index];
    s.obj = std::move(obj);
    return (s.generation << kIndexBits) | (index + 1);
}

GdiObject* HandleTable::find(std::uint32_t value) const {
    std::uint32_t low = value & kIndexMask;
    if (low == 0 || low > slots_.size())
        return nullptr;
    const Slot& s = slots_[low - 1];
    // The generation must match all of the value's upper bits, so a value kept from before its
    // slot was freed fails here.
    if ((value >> kIndexBits) != s.generation)
        return nullptr;
    return s.obj.get();
}

void HandleTable::remove(std::uint32_t value) {
    if (!find(value))
        return;
    std::uint32_t index = (value & kIndexMask) - 1;
    Slot& s = slots_[index];
    s.obj.reset();
    noteTargetChange();
    // The generation wraps to 1 once its low 11 bits are all set; for example 0x7FF becomes 1
    // instead of 0x800, which would not fit above the index bits below 2^31.
    s.generation = (s.generation & kGenerationMask) == kGenerationMask ? 1 : s.generation + 1;
    free_.push_back(index);
}

// Counts only objects that are not stock and are still held; freed slots have no object.
std::size_t HandleTable::liveCount(HandleKind kind) const {
    std::size_t n = 0;
    for (const Slot& s : slots_) {
        if (s.obj && s.obj->kind == kind && !s.obj->stock)
            ++n;
    }
    return n;
}

std::size_t LiveObjectCount(HandleKind kind) {
    return HandleTable::instance().liveCount(kind);
}

// A 32-bit pixel is read like a 24-bit one with a fourth byte, which is ignored, so alpha never
// appears in the result.
COLORREF BitmapObject::read(int x, int y) const {
    const std::uint8_t* p = row(y);
    switch (bitsPerPixel) {
        case 8: {
            const RGBQUAD& q = palette[p[x]];
            return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        case 24:
            p += std::size_t(x) * 3;
            return RGB(p[2], p[1], p[0]);
        default:
            p += std::size_t(x) * 4;
            return RGB(p[2], p[1], p[0]);
    }
}

// The last colour looked up and its index are kept, so runs of one colour skip the search; a
// palette size of 0 searches all 256 entries.
std::uint8_t BitmapObject::nearestIndex(COLORREF c) const {
    if (nearestKept_ && nearestColor_ == c)
        return nearestIndex_;
    int best = 0;
    long bestDist = -1;
    int n = paletteSize > 0 ? paletteSize : 256;
    for (int i = 0; i < n; ++i) {
        long dr = long(palette[i].rgbRed) - GetRValue(c);
        long dg = long(palette[i].rgbGreen) - GetGValue(c);
        long db = long(palette[i].rgbBlue) - GetBValue(c);
        long d = dr * dr + dg * dg + db * db;
        // Strictly smaller distances win, so among equally near entries the lowest index is kept;
        // an exact match ends the search.
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    nearestKept_ = true;
    nearestColor_ = c;
    nearestIndex_ = std::uint8_t(best);
    return nearestIndex_;
}

void BitmapObject::write(int x, int y, COLORREF c) {
    fillRow(y, x, x + 1, c);
}

void BitmapObject::fillRow(int y, int x0, int x1, COLORREF c) {
    if (x0 >= x1)
        return;
    std::uint8_t* p = rowToWrite(y, x0, x1);
    std::uint8_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    switch (bitsPerPixel) {
        case 8:
            std::memset(p + x0, nearestIndex(c), std::size_t(x1 - x0));
            break;
        case 24:
            if (r == g && g == b) {
                std::memset(p + std::size_t(x0) * 3, r, std::size_t(x1 - x0) * 3);
            } else {
                // One pixel is written, then copied after itself doubling each time: for 5 pixels
                // (15 bytes) the copies are 3, 6 and 3 bytes.
                std::uint8_t* q = p + std::size_t(x0) * 3;
                const std::size_t n = std::size_t(x1 - x0) * 3;
                q[0] = b;
                q[1] = g;
                q[2] = r;
                // The pixels written so far copied after themselves, doubling.
                for (std::size_t done = 3; done < n; done *= 2)
                    std::memcpy(q + done, q, std::min(done, n - done));
            }
            break;
        default: {
            const std::uint32_t v =
                std::uint32_t(b) | (std::uint32_t(g) << 8) | (std::uint32_t(r) << 16);
            // Black (every byte 0) is a fill of bytes: for long rows several
            // times faster than the library's fill of 4-byte units, which
            // fills the other colours (pages of white want it most).
            if (v == 0) {
                std::memset(p + std::size_t(x0) * 4, 0, std::size_t(x1 - x0) * 4);
                break;
            }
            static_assert(sizeof(wchar_t) == 4);
            // Each 4-byte unit holds blue, green and red with 0 in the top byte, so a filled pixel
            // of a 32-bit bitmap has alpha 0.
            std::wmemset(reinterpret_cast<wchar_t*>(p + std::size_t(x0) * 4), wchar_t(v),
                         std::size_t(x1 - x0));
            break;
        }
    }
}

void BitmapObject::invertRow(int y, int x0, int x1) {
    if (x0 >= x1)
        return;
    // An 8-bit pixel is inverted through its palette colour and mapped back to the nearest index,
    // which need not be the inverse entry.
    if (bitsPerPixel == 8) {
        for (int x = x0; x < x1; ++x) {
            COLORREF c = read(x, y);
            write(x, y, ~c & 0xFFFFFF);
        }
        return;
    }
    int bpp = bitsPerPixel / 8;
    std::uint8_t* p = rowToWrite(y, x0, x1);
    // Every byte is inverted, the alpha byte of a 32-bit pixel included.
    for (std::size_t i = std::size_t(x0) * bpp; i < std::size_t(x1) * bpp; ++i)
        p[i] = ~p[i];
}

}  // namespace win
