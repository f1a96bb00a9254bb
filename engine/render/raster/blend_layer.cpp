#include "engine/render/raster/blend_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vistrel {

// Looks the name up by exact, case-sensitive match; any other name, Normal included, gives
// BlendMode::Normal.
BlendMode blendModeNamed(std::u16string_view name) {
    // A constexpr table of fifteen entries, searched in order with nothing built at run time.
    static constexpr struct {
        std::u16string_view name;
        BlendMode mode;
    } kModes[] = {
        {u"Multiply", BlendMode::Multiply},     {u"Screen", BlendMode::Screen},
        {u"Overlay", BlendMode::Overlay},       {u"Darken", BlendMode::Darken},
        {u"Lighten", BlendMode::Lighten},       {u"ColorDodge", BlendMode::ColorDodge},
        {u"ColorBurn", BlendMode::ColorBurn},   {u"HardLight", BlendMode::HardLight},
        {u"SoftLight", BlendMode::SoftLight},   {u"Difference", BlendMode::Difference},
        {u"Exclusion", BlendMode::Exclusion},   {u"Hue", BlendMode::Hue},
        {u"Saturation", BlendMode::Saturation}, {u"Color", BlendMode::Color},
        {u"Luminosity", BlendMode::Luminosity},
    };
    for (const auto& m : kModes) {
        if (m.name == name)
            return m.mode;
    }
    return BlendMode::Normal;
}

namespace {

// b is the backdrop and s the source, both 0 to 1: multiply by twice the source up to one half,
// screen with 2 s - 1 above it; e.g. b 0.5, s 0.75 gives 0.5 + 0.5 - 0.25 = 0.75.
double hardLight(double b, double s) {
    return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1);
}

// Per-channel formula for the separable modes; any mode without a case, Normal and the four
// non-separable ones among them, returns the source unchanged.
double separable(BlendMode mode, double b, double s) {
    switch (mode) {
        case BlendMode::Multiply:
            return b * s;
        case BlendMode::Screen:
            return b + s - b * s;
        // Overlay is hard light with backdrop and source swapped.
        case BlendMode::Overlay:
            return hardLight(s, b);
        case BlendMode::Darken:
            return std::min(b, s);
        case BlendMode::Lighten:
            return std::max(b, s);
        // A black backdrop stays black and a white source gives white before the division, so 1 -
        // s is never zero there; e.g. b 0.25, s 0.5 gives 0.5.
        case BlendMode::ColorDodge:
            return b <= 0 ? 0 : s >= 1 ? 1 : std::min(1.0, b / (1 - s));
        // Mirrors the dodge: a white backdrop stays white and a black source gives black, so s is
        // never zero in the division; e.g. b 0.75, s 0.5 gives 1 - 0.5 = 0.5.
        case BlendMode::ColorBurn:
            return b >= 1 ? 1 : s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s);
        case BlendMode::HardLight:
            return hardLight(b, s);
        case BlendMode::SoftLight: {
            if (s <= 0.5)
                return b - (1 - 2 * s) * b * (1 - b);
            // Above one half the backdrop moves toward d, a cubic in b up to 0.25 and its square
            // root beyond; both give 0.5 at b 0.25, so d has no jump.
            const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
            return b + (2 * s - 1) * (d - b);
        }
        case BlendMode::Difference:
            return std::abs(b - s);
        case BlendMode::Exclusion:
            return b + s - 2 * b * s;
        default:
            return s;
    }
}

// Three components from 0 to 1 in red, green, blue order, the order lum weighs them in.
struct Rgb {
    double c[3];
};

// e.g. pure red gives 0.3 and white gives 1.
double lum(const Rgb& x) {
    return 0.3 * x.c[0] + 0.59 * x.c[1] + 0.11 * x.c[2];
}

// Pulls a colour whose components fell outside 0 to 1 back toward its luminosity while keeping it:
// n and m are taken once, before the loop, so every component is scaled by the same factor, and
// the l - n and m - l tests keep the divisors above zero.
Rgb clipColor(Rgb x) {
    const double l = lum(x);
    const double n = std::min({x.c[0], x.c[1], x.c[2]});
    const double m = std::max({x.c[0], x.c[1], x.c[2]});
    for (double& v : x.c) {
        // e.g. l 0.5 and n -0.25 scale by 0.5 / 0.75, taking the lowest component to exactly 0.
        if (n < 0 && l - n > 0)
            v = l + (v - l) * l / (l - n);
        if (m > 1 && m - l > 0)
            v = l + (v - l) * (1 - l) / (m - l);
    }
    return x;
}

// Shifts every component alike to reach luminosity l, then clips; the weights of lum sum to 1, so
// the shift moves lum by exactly d.
Rgb setLum(Rgb x, double l) {
    const double d = l - lum(x);
    for (double& v : x.c)
        v += d;
    return clipColor(x);
}

// Saturation as the spread between the largest and smallest component.
double sat(const Rgb& x) {
    return std::max({x.c[0], x.c[1], x.c[2]}) - std::min({x.c[0], x.c[1], x.c[2]});
}

// Gives x saturation s while keeping its hue: components are ranked, the middle one rescaled in
// proportion, the largest set to s and the smallest to 0; a colour with all three equal has no hue
// and goes to black.
Rgb setSat(Rgb x, double s) {
    int order[3] = {0, 1, 2};
    // Ties give tied components the same result whichever way they sort, e.g. a middle equal to
    // the top rescales to s.
    std::sort(order, order + 3, [&](int a, int b) { return x.c[a] < x.c[b]; });
    double& lo = x.c[order[0]];
    double& mid = x.c[order[1]];
    double& hi = x.c[order[2]];
    if (hi > lo) {
        // mid is computed first, from the old lo and hi, before those are overwritten; e.g. 0.2,
        // 0.5, 0.8 with s 0.3 gives 0, 0.15, 0.3.
        mid = (mid - lo) * s / (hi - lo);
        hi = s;
    } else {
        mid = hi = 0;
    }
    lo = 0;
    return x;
}

}  // namespace

// Blends one pixel, arrays in red, green, blue order; the inputs are turned into doubles before
// out is written, so out may be the same array as source or backdrop, as callers here pass it.
void blendColors(BlendMode mode, const std::uint8_t backdrop[3], const std::uint8_t source[3],
                 std::uint8_t out[3]) {
    Rgb b, s, r;
    for (int i = 0; i < 3; ++i) {
        b.c[i] = backdrop[i] / 255.0;
        s.c[i] = source[i] / 255.0;
    }
    switch (mode) {
        // Normal copies the source bytes untouched, with no rounding through doubles.
        case BlendMode::Normal:
            std::memcpy(out, source, 3);
            return;
        // Hue takes the source's hue with the backdrop's saturation and luminosity, Saturation the
        // backdrop's hue with the source's saturation, Color the source's hue and saturation, and
        // Luminosity only the source's luminosity.
        case BlendMode::Hue:
            r = setLum(setSat(s, sat(b)), lum(b));
            break;
        case BlendMode::Saturation:
            r = setLum(setSat(b, sat(s)), lum(b));
            break;
        case BlendMode::Color:
            r = setLum(s, lum(b));
            break;
        case BlendMode::Luminosity:
            r = setLum(b, lum(s));
            break;
        default:
            for (int i = 0; i < 3; ++i)
                r.c[i] = separable(mode, b.c[i], s.c[i]);
            break;
    }
    // Clamped and rounded back to bytes, e.g. 0.5 gives lround(127.5) = 128.
    for (int i = 0; i < 3; ++i)
        out[i] = std::uint8_t(std::lround(std::clamp(r.c[i], 0.0, 1.0) * 255));
}

// Makes a DIB section of the given size and depth compatible with like, selected into a context of
// its own so GDI can blit to and from it; on failure whatever was made is released and false
// returned.
bool BlendLayers::Dib::make(win::HDC like, int width, int height, int bitsPerPixel) {
    win::BITMAPINFO info{};
    // The negative height asks for rows stored top-down, so bits is the top row; BI_RGB with zero
    // size and colour fields leaves the rest to GDI.
    info.bmiHeader = {sizeof(win::BITMAPINFOHEADER),
                      width,
                      -height,
                      1,
                      win::WORD(bitsPerPixel),
                      win::BI_RGB,
                      0,
                      0,
                      0,
                      0,
                      0};
    void* pixels = nullptr;
    bitmap = win::CreateDIBSection(like, &info, win::DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap || !pixels) {
        free();
        return false;
    }
    dc = win::CreateCompatibleDC(like);
    // old keeps the object SelectObject displaced so free can put it back; a failed
    // CreateCompatibleDC leaves old empty and takes the failure path too.
    old = dc ? win::SelectObject(dc, bitmap) : win::HGDIOBJ();
    if (!old) {
        free();
        return false;
    }
    bits = static_cast<std::uint8_t*>(pixels);
    this->width = width;
    this->height = height;
    bytesPerPixel = bitsPerPixel / 8;
    // DIB rows are padded to a multiple of four bytes: e.g. 3 pixels at 24 bits take 9 bytes,
    // padded to 12.
    stride = (std::size_t(width) * std::size_t(bytesPerPixel) + 3) & ~std::size_t(3);
    return true;
}

// Releases in the order GDI needs: the displaced object goes back into the context before it is
// deleted, and the bitmap is deleted once no context holds it; the handles are reset, so a second
// call does nothing.
void BlendLayers::Dib::free() {
    if (dc) {
        if (old)
            win::SelectObject(dc, old);
        win::DeleteDC(dc);
    }
    if (bitmap)
        win::DeleteObject(bitmap);
    bitmap = nullptr;
    dc = nullptr;
    old = win::HGDIOBJ();
    bits = nullptr;
}

BlendLayers::~BlendLayers() = default;

namespace {

// x / 255 for x at most 65534.
inline unsigned div255(unsigned x) {
    // e.g. 255 gives 256 >> 8 = 1 and 254 gives 0; callers add 127 first, so div255(a b + 127) is
    // a b / 255 rounded.
    return (x + 1 + (x >> 8)) >> 8;
}

// The coverage (0 to 255) of a pixel drawn over black, c a, and over
// white, c a + (1 - a) (blue, green, red each): the difference is 1 - a.
inline unsigned coverageOver(const std::uint8_t* white, const std::uint8_t* black) {
    // The widest channel counts and negative spreads clamp to 0; e.g. 100 over black and 155 over
    // white give coverage 200, an opaque pixel reads the same on both for 255, and nothing drawn
    // spreads by 255 for 0.
    int spread = 0;
    for (int c = 0; c < 3; ++c)
        spread = std::max(spread, int(white[c]) - int(black[c]));
    return unsigned(255 - std::clamp(spread, 0, 255));
}

// Each byte of a row drawn over the backdrop's at alpha a (0 to 255):
// (s (255 - a) + d a + 127) / 255, x / 255 being (x + 1 + (x >> 8)) >> 8
// for x <= 65534; sixteen bytes at a time where SSE2 is there.
void blendRow(std::uint8_t* drawn, const std::uint8_t* backdrop, std::size_t n, unsigned a) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each lane holds 16 bits: the largest sum, 255 * 255 + 128 = 65153, fits unsigned, and the
    // logical shifts read it as unsigned, so no lane overflows.
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(std::int16_t(255 - a));
    const __m128i take = _mm_set1_epi16(std::int16_t(a));
    const __m128i half = _mm_set1_epi16(128);  // 127, and the 1 of the division
    auto half16 = [&](__m128i s, __m128i d) {
        const __m128i v = _mm_add_epi16(_mm_mullo_epi16(s, keep), _mm_mullo_epi16(d, take));
        const __m128i w = _mm_add_epi16(v, half);
        // w - 1 is the rounded x of the scalar form, so this is (x + 1 + (x >> 8)) >> 8 lane by
        // lane; results stay below 256, so packus keeps them exact.
        return _mm_srli_epi16(
            _mm_add_epi16(w, _mm_srli_epi16(_mm_sub_epi16(w, _mm_set1_epi16(1)), 8)), 8);
    };
    // Each half of the sixteen bytes is widened to 16-bit lanes, blended and packed back; the tail
    // goes to the scalar loop.
    for (; i + 16 <= n; i += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(backdrop + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(drawn + i));
        const __m128i lo = half16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = half16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(drawn + i), _mm_packus_epi16(lo, hi));
    }
#endif
    // The same arithmetic for bytes left over, or for the whole row without SSE2; e.g. backdrop 0,
    // drawn 255, a 128 gives 32767, then (32767 + 1 + 127) >> 8 = 128.
    const unsigned keep1 = 255 - a;
    for (; i < n; ++i) {
        const unsigned v = backdrop[i] * keep1 + drawn[i] * a + 127u;
        drawn[i] = std::uint8_t((v + 1 + (v >> 8)) >> 8);
    }
}

// The pixels of the bitmap a context draws into, when they can be reached
// (a DIB section of 24 or 32 bits): rows top-down.
struct PageBits {
    std::uint8_t* bits = nullptr;
    std::ptrdiff_t step = 0;  // from a row to the next one down
    int bytesPerPixel = 0;
    int width = 0, height = 0;
    // The bitmap selected into the context, which putBack reports changes on.
    win::HBITMAP bitmap;

    // Row y counted from the top whatever the memory order, as pageBits sets bits and step.
    std::uint8_t* row(int y) const { return bits + step * y; }
};

// Reaches the pixels of the bitmap selected into dc; a bitmap that is not a 24- or 32-bit DIB
// section gives a PageBits with null bits, and readDrawn then copies instead.
PageBits pageBits(win::HDC dc) {
    PageBits page;
    const win::HBITMAP bitmap =
        static_cast<win::HBITMAP>(win::GetCurrentObject(dc, win::OBJ_BITMAP));
    win::DIBSECTION section{};
    if (!bitmap || win::GetObject(bitmap, sizeof section, &section) != int(sizeof section) ||
        !section.dsBm.bmBits || (section.dsBm.bmBitsPixel != 24 && section.dsBm.bmBitsPixel != 32))
        return page;
    page.width = section.dsBm.bmWidth;
    page.height = section.dsBm.bmHeight;
    page.bytesPerPixel = section.dsBm.bmBitsPixel / 8;
    page.bitmap = bitmap;
    auto* first = static_cast<std::uint8_t*>(section.dsBm.bmBits);
    const std::ptrdiff_t stride = section.dsBm.bmWidthBytes;
    // A negative biHeight means rows top-down in memory; otherwise the top row is last and rows
    // are walked backwards, e.g. height 100 and stride 400 start at first + 39600 with step -400.
    if (section.dsBmih.biHeight < 0) {
        page.bits = first;
        page.step = stride;
    } else {
        page.bits = first + stride * (page.height - 1);
        page.step = -stride;
    }
    return page;
}

}  // namespace

// Opens a layer over box, in page coordinates, saving the page's pixels there as its backdrop; on
// any false return nothing is pushed and bytes_ is unchanged, so a following end would close the
// enclosing layer instead.
bool BlendLayers::begin(win::HDC dc, const IntRect& box) {
    if (box.width <= 0 || box.height <= 0 || layers_.size() >= kMaxDepth)
        return false;
    const std::size_t pixels = std::size_t(box.width) * std::size_t(box.height);
    // The backdrop and a mask; the drawn pixels besides when the page's
    // own cannot be reached.
    const std::size_t bytes = pixels * 9;
    // Nine bytes a pixel are charged: up to four of backdrop, one of mask and up to four of a
    // drawn copy; the division catches a wrapped product, and comparing with kMaxBytes - bytes_
    // cannot overflow.
    if (bytes / 9 != pixels || bytes > kMaxBytes - bytes_)
        return false;
    // Kept as deep as the page, so that the pixels move as they are.
    const int depth = win::GetDeviceCaps(dc, win::BITSPIXEL) == 24 ? 24 : 32;
    std::unique_ptr<Layer> layer(new (std::nothrow) Layer);
    if (!layer)
        return false;
    // The backdrop freed by the last end is reused only when size and depth match; otherwise a new
    // one is made and spare_ stays.
    if (spare_ && spare_->width == box.width && spare_->height == box.height &&
        spare_->bytesPerPixel * 8 == depth) {
        layer->backdrop = std::move(spare_);
    } else {
        layer->backdrop = std::unique_ptr<Dib>(new (std::nothrow) Dib);
        if (!layer->backdrop || !layer->backdrop->make(dc, box.width, box.height, depth))
            return false;
    }
    if (!win::BitBlt(layer->backdrop->dc, 0, 0, box.width, box.height, dc, box.x, box.y,
                     win::SRCCOPY))
        return false;
    layer->box = box;
    layer->bytes = bytes;
    bytes_ += bytes;
    layers_.push_back(std::move(layer));
    return true;
}

// Gives the layer's drawn pixels: straight into the page's DIB when the whole box lies inside it
// (copied false), else a copy into the layer's drawn Dib at the backdrop's depth (copied true); a
// null first means neither worked, and callers that change pixels hand the same Pixels to putBack.
BlendLayers::Pixels BlendLayers::readDrawn(win::HDC dc, Layer& layer) {
    const PageBits page = pageBits(dc);
    const IntRect& box = layer.box;
    if (page.bits && box.x >= 0 && box.y >= 0 && box.x + box.width <= page.width &&
        box.y + box.height <= page.height) {
        return {page.row(box.y) + std::ptrdiff_t(box.x) * page.bytesPerPixel, page.step,
                page.bytesPerPixel, page.bitmap, false};
    }
    // The drawn Dib is made on first use and kept, its size coming from the box, which does not
    // change.
    if (!layer.drawn.bits &&
        !layer.drawn.make(dc, box.width, box.height, layer.backdrop->bytesPerPixel * 8))
        return {};
    if (!win::BitBlt(layer.drawn.dc, 0, 0, box.width, box.height, dc, box.x, box.y, win::SRCCOPY))
        return {};
    return {layer.drawn.bits, std::ptrdiff_t(layer.drawn.stride), layer.drawn.bytesPerPixel,
            win::HBITMAP(), true};
}

// Makes changes to drawn pixels take effect: a copy is blitted back into the box, while pixels
// changed in place on the page only need the box reported for their bitmap.
void BlendLayers::putBack(win::HDC dc, Layer& layer, const Pixels& drawn) {
    const IntRect& box = layer.box;
    if (drawn.copied) {
        win::BitBlt(dc, box.x, box.y, box.width, box.height, layer.drawn.dc, 0, 0, win::SRCCOPY);
    } else {
        const win::RECT r{box.x, box.y, box.x + box.width, box.y + box.height};
        win::AddBitmapChange(drawn.bitmap, &r);
    }
}

// Restores the page under the box to what begin saw, wiping what was drawn there.
void BlendLayers::putBackdrop(win::HDC dc, Layer& layer) {
    win::BitBlt(dc, layer.box.x, layer.box.y, layer.box.width, layer.box.height, layer.backdrop->dc,
                0, 0, win::SRCCOPY);
}

// Fills the top layer's box with one colour, 0 being black and 0xFFFFFF white for the passes of
// isolated groups.
bool BlendLayers::fillBox(win::HDC dc, win::COLORREF color) {
    if (layers_.empty())
        return false;
    const Layer& layer = *layers_.back();
    win::HBRUSH brush = win::CreateSolidBrush(color);
    if (!brush)
        return false;
    const win::RECT r{layer.box.x, layer.box.y, layer.box.x + layer.box.width,
                      layer.box.y + layer.box.height};
    const bool ok = win::FillRect(dc, &r, brush) != 0;
    win::DeleteObject(brush);
    return ok;
}

// Saves the top layer's drawn pixels as three bytes each, blue, green, red, with any fourth byte
// dropped: the image over black that alpha masks and isolated groups compare with a later pass.
bool BlendLayers::keepBlackPass(win::HDC dc) {
    if (layers_.empty())
        return false;
    Layer& layer = *layers_.back();
    const Pixels drawn = readDrawn(dc, layer);
    if (!drawn.first)
        return false;
    const int w = layer.box.width, h = layer.box.height;
    // Allocation failure is reported as false rather than thrown.
    try {
        layer.black.resize(std::size_t(w) * std::size_t(h) * 3);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::uint8_t* out = layer.black.data();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* p = drawn.first + drawn.step * y;
        for (int x = 0; x < w; ++x, p += drawn.bytesPerPixel, out += 3)
            std::memcpy(out, p, 3);
    }
    return true;
}

// Turns what the top layer drew into its soft mask, then wipes it from the page; luminosity masks
// read the drawing, alpha masks compare it, drawn over white, with the pass kept over black. Masks
// multiply: the first starts from 255, and e.g. 128 times 128 gives (16384 + 127) / 255 = 64.
bool BlendLayers::takeMask(win::HDC dc, MaskSource source, const std::uint8_t* transfer) {
    if (layers_.empty())
        return false;
    Layer& layer = *layers_.back();
    const int w = layer.box.width, h = layer.box.height;
    const std::size_t pixels = std::size_t(w) * std::size_t(h);
    const Pixels drawn = readDrawn(dc, layer);
    // An alpha mask needs keepBlackPass to have run for this box.
    bool ok = drawn.first && (source != MaskSource::Alpha || layer.black.size() == pixels * 3);
    if (ok && layer.mask.empty()) {
        try {
            layer.mask.assign(pixels, 255);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (ok) {
        std::uint8_t* mask = layer.mask.data();
        const std::uint8_t* k = layer.black.data();
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* p = drawn.first + drawn.step * y;
            for (int x = 0; x < w; ++x, p += drawn.bytesPerPixel, ++mask) {
                unsigned value;
                if (source == MaskSource::Luminosity) {
                    // Blue, green, red.
                    value = (11 * p[0] + 59 * p[1] + 30 * p[2] + 50) / 100;
                } else {
                    // k steps through the black image only on this path, pixel for pixel with p.
                    value = coverageOver(p, k);
                    k += 3;
                }
                // transfer must hold 256 entries, as value runs 0 to 255.
                if (transfer)
                    value = transfer[value];
                *mask = std::uint8_t((*mask * value + 127) / 255);
            }
        }
    }
    // Done whether or not the mask was taken, so the drawing of the mask never shows and the black
    // pass is freed.
    putBackdrop(dc, layer);
    layer.black.clear();
    layer.black.shrink_to_fit();
    return ok;
}

// Marks the top layer's mask as drawn over the matte colour; end uses it only when the layer has a
// mask.
void BlendLayers::setMatte(win::COLORREF matte) {
    if (layers_.empty())
        return;
    layers_.back()->matted = true;
    layers_.back()->matte = matte;
}

// The colour a group starts from at page point (x, y), as blue, green, red bytes: null outside its
// box, the pass colour for an isolated group, the enclosing group's start for a group over a
// knockout one (its own backdrop when that is null), else its own backdrop; each recursion goes
// one layer down, so it ends at index 0.
const std::uint8_t* BlendLayers::groupBase(std::size_t index, int x, int y) const {
    const Layer& group = *layers_[index];
    const int gx = x - group.box.x, gy = y - group.box.y;
    if (gx < 0 || gy < 0 || gx >= group.box.width || gy >= group.box.height)
        return nullptr;
    if (group.isolated)
        return group.blank;
    // A group drawn over a knockout group's backdrop starts from it.
    if (group.overKnockout && index > 0) {
        if (const std::uint8_t* under = groupBase(index - 1, x, y))
            return under;
    }
    const Dib& backdrop = *group.backdrop;
    return backdrop.bits + backdrop.stride * std::size_t(gy) +
           std::size_t(gx) * std::size_t(backdrop.bytesPerPixel);
}

// Makes the top layer a group and tells whether isolated passes started: true only when isolation
// was asked for, fewer than kMaxIsolated layers are isolated and the box could be filled black;
// after a false return the group is drawn as if not isolated.
bool BlendLayers::setGroup(win::HDC dc, bool isolated, bool knockout) {
    if (layers_.empty())
        return false;
    Layer& layer = *layers_.back();
    layer.knockout = knockout;
    layer.group = true;
    const bool isolating = isolated && mayIsolate();
    const std::size_t n = layers_.size();
    if (n >= 2 && layers_[n - 2]->knockout) {
        // Within a knockout group a group is one element: it is drawn over
        // the knockout group's backdrop, not over the elements before it.
        layer.overKnockout = true;
        // Every pixel is reset to the knockout group's start, so earlier elements vanish under it;
        // end puts them back where this group draws nothing. An isolating group skips this, its
        // box being filled next.
        const Pixels drawn = isolating ? Pixels{} : readDrawn(dc, layer);
        if (drawn.first) {
            for (int y = 0; y < layer.box.height; ++y) {
                std::uint8_t* r = drawn.first + drawn.step * y;
                for (int x = 0; x < layer.box.width; ++x, r += drawn.bytesPerPixel) {
                    if (const std::uint8_t* base =
                            groupBase(n - 2, layer.box.x + x, layer.box.y + y))
                        std::memcpy(r, base, 3);
                }
            }
            putBack(dc, layer, drawn);
        }
    }
    if (!isolating)
        return false;
    if (!fillBox(dc, 0))
        return false;
    layer.isolated = true;
    layer.passColor = 0;
    // Nested isolated groups are numbered in drawing order within the parent's pass; startPass
    // resets the count, so a group gets the same number in each pass for keepGroup and
    // replayGroup.
    if (n >= 2 && layers_[n - 2]->isolated)
        layer.groupIndex = layers_[n - 2]->nextGroup++;
    return true;
}

// Each isolated group draws its content twice: a few nested ones at most
// are drawn so, the rest as if not isolated.
bool BlendLayers::mayIsolate() const {
    return std::count_if(layers_.begin(), layers_.end(), [](const std::unique_ptr<Layer>& l) {
               return l->isolated;
           }) < kMaxIsolated;
}

// The nearest isolated layer from the top down, passing only through groups that are not
// knockouts; a non-group layer or a knockout group on the way gives null, e.g. an isolated group
// under a non-isolated group is found.
const BlendLayers::Layer* BlendLayers::isolatedAround() const {
    for (std::size_t j = layers_.size(); j-- > 0;) {
        const Layer& layer = *layers_[j];
        if (!layer.group || layer.knockout)
            return nullptr;
        if (layer.isolated)
            return &layer;
    }
    return nullptr;
}

bool BlendLayers::inKnockout() const {
    return !layers_.empty() && layers_.back()->knockout;
}

// Moves an isolated top layer from its black pass to its white one, keeping the black image and
// filling the box white; on failure it stops being isolated, so end treats it as an ordinary
// group.
bool BlendLayers::isolatedWhitePass(win::HDC dc) {
    if (layers_.empty() || !layers_.back()->isolated)
        return false;
    Layer& layer = *layers_.back();
    if (!keepBlackPass(dc) || !fillBox(dc, 0xFFFFFF)) {
        layer.isolated = false;
        return false;
    }
    layer.startPass(1);
    return true;
}

// Pass 1 is over white, others over black; blank becomes the pass colour groupBase hands out, and
// the counters restart so each pass meets its children in the same order as the first.
void BlendLayers::Layer::startPass(int next) {
    pass = next;
    passColor = next == 1 ? 255 : 0;
    std::memset(blank, passColor, sizeof blank);
    nextUnder = 0;
    nextGroup = 0;
}

// A third pass is wanted only when an element in a blend mode recorded what lay under it during
// the black pass.
bool BlendLayers::wantsExactPass() const {
    return !layers_.empty() && layers_.back()->isolated && layers_.back()->pass == 1 &&
           !layers_.back()->under.empty();
}

// Ends the white pass with a third over black: coverage from the white and black images is kept
// per pixel, the black image freed, the box filled black and pass 2 started; a failed fill drops
// the coverage and the isolation.
bool BlendLayers::exactPass(win::HDC dc) {
    if (!wantsExactPass())
        return false;
    Layer& layer = *layers_.back();
    const std::size_t pixels = std::size_t(layer.box.width) * std::size_t(layer.box.height);
    const Pixels drawn = readDrawn(dc, layer);
    if (!drawn.first || layer.black.size() != pixels * 3)
        return false;
    std::vector<std::uint8_t> coverage;
    try {
        coverage.resize(pixels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The group's coverage from its passes over black and over white.
    std::uint8_t* out = coverage.data();
    for (int y = 0; y < layer.box.height; ++y) {
        std::uint8_t color[3];
        // coverage is still empty until the move below, so isolatedPixel reads the black image;
        // the colour it gives is not used.
        for (int x = 0; x < layer.box.width; ++x)
            *out++ = std::uint8_t(isolatedPixel(layer, drawn, x, y, color));
    }
    layer.coverage = std::move(coverage);
    layer.black.clear();
    layer.black.shrink_to_fit();
    if (!fillBox(dc, 0)) {
        layer.coverage.clear();
        layer.isolated = false;
        return false;
    }
    layer.startPass(2);
    return true;
}

// Charges n bytes to the kept budget and to the layer, whose share end gives back; comparing with
// kMaxKeptBytes - keptBytes_ cannot overflow.
bool BlendLayers::keep(Layer& layer, std::size_t n) {
    if (n > kMaxKeptBytes - keptBytes_)
        return false;
    keptBytes_ += n;
    layer.keptBytes += n;
    return true;
}

// During the parent's black pass, records a finished nested isolated group as four bytes a pixel,
// its colour over black and its coverage, so replayGroup can lay it down in later passes instead
// of its content being drawn again.
void BlendLayers::keepGroup(Layer& layer, Layer& parent, const Pixels& drawn) {
    // Only the next group in order is kept, so groups[i] belongs to group number i; repeats and
    // gaps are passed over.
    if (layer.groupIndex != parent.groups.size())
        return;
    const int w = layer.box.width, h = layer.box.height;
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
    Layer::Under kept{layer.box, {}};
    if (keep(parent, bytes)) {
        try {
            kept.pixels.resize(bytes);
        } catch (const std::bad_alloc&) {
            kept.pixels.clear();
        }
    }
    // Without budget or memory the entry is pushed empty to keep the numbering; replayGroup
    // refuses an entry of the wrong size.
    if (!kept.pixels.empty()) {
        std::uint8_t* out = kept.pixels.data();
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* r = drawn.first + drawn.step * y;
            for (int x = 0; x < w; ++x, r += drawn.bytesPerPixel, out += 4) {
                const std::size_t p = std::size_t(y) * std::size_t(w) + std::size_t(x);
                // After an exact pass the page holds the colour over black and coverage is known;
                // otherwise the page holds the white pass and the black image is kept.
                if (!layer.coverage.empty()) {
                    std::memcpy(out, r, 3);
                    out[3] = layer.coverage[p];
                } else {
                    const std::uint8_t* k = layer.black.data() + p * 3;
                    std::memcpy(out, k, 3);
                    out[3] = std::uint8_t(coverageOver(r, k));
                }
            }
        }
    }
    try {
        parent.groups.push_back(std::move(kept));
    } catch (const std::bad_alloc&) {
        return;
    }
}

// In a later pass of an isolated, non-knockout parent, lays the top layer's group down from what
// keepGroup kept for its number: colour over black onto the page, coverage into the layer, pass 2;
// false when nothing matching was kept.
bool BlendLayers::replayGroup(win::HDC dc) {
    const std::size_t n = layers_.size();
    if (n < 2 || !layers_[n - 1]->isolated || !layers_[n - 2]->isolated ||
        layers_[n - 2]->knockout || layers_[n - 2]->pass == 0)
        return false;
    Layer& layer = *layers_[n - 1];
    const Layer& parent = *layers_[n - 2];
    if (layer.groupIndex >= parent.groups.size())
        return false;
    const Layer::Under& kept = parent.groups[layer.groupIndex];
    const int w = layer.box.width, h = layer.box.height;
    const std::size_t pixels = std::size_t(w) * std::size_t(h);
    // The entry must cover the same box and be complete, and the layer's coverage must fit the
    // budget.
    if (kept.box.x != layer.box.x || kept.box.y != layer.box.y || kept.box.width != w ||
        kept.box.height != h || kept.pixels.size() != pixels * 4 || !keep(layer, pixels))
        return false;
    const Pixels drawn = readDrawn(dc, layer);
    if (!drawn.first)
        return false;
    try {
        layer.coverage.resize(pixels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Its colour over black on the page, its coverage beside: as after an
    // exact pass.
    const std::uint8_t* in = kept.pixels.data();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* r = drawn.first + drawn.step * y;
        for (int x = 0; x < w; ++x, r += drawn.bytesPerPixel, in += 4) {
            std::memcpy(r, in, 3);
            layer.coverage[std::size_t(y) * std::size_t(w) + std::size_t(x)] = in[3];
        }
    }
    putBack(dc, layer, drawn);
    layer.black.clear();
    layer.pass = 2;
    return true;
}

// Colour and coverage of an isolated layer's pixel at box point (x, y): coverage from the exact
// pass when kept, else the white page against the black image; the colour, red, green, blue, is
// the colour over black divided by coverage, e.g. 100 at 200 gives (25500 + 100) / 200 = 128. At
// zero coverage 0 is returned and color is not written.
unsigned BlendLayers::isolatedPixel(const Layer& layer, const Pixels& drawn, int x, int y,
                                    std::uint8_t color[3]) {
    const std::uint8_t* r =
        drawn.first + drawn.step * y + std::ptrdiff_t(x) * drawn.bytesPerPixel;
    const std::size_t p = std::size_t(y) * std::size_t(layer.box.width) + std::size_t(x);
    unsigned coverage;
    const std::uint8_t* over;  // the colour over black: blue, green, red
    if (!layer.coverage.empty()) {
        coverage = layer.coverage[p];
        over = r;
    } else {
        over = layer.black.data() + p * 3;
        coverage = coverageOver(r, over);
    }
    if (coverage == 0)
        return 0;
    for (int c = 0; c < 3; ++c)
        color[2 - c] = std::uint8_t(std::min(255u, (over[c] * 255u + coverage / 2) / coverage));
    return coverage;
}

// Lays a finished isolated group over its backdrop at alpha times mask times coverage, blending in
// mode against the backdrop, or against the knockout group's start when the group lies over one.
void BlendLayers::endIsolated(Layer& layer, const Pixels& drawn, double alpha, BlendMode mode) {
    const int w = layer.box.width, h = layer.box.height;
    const unsigned constant = unsigned(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    const std::uint8_t* mask = layer.mask.empty() ? nullptr : layer.mask.data();
    const Dib& backdrop = *layer.backdrop;
    // end has popped this layer, so layers_.size() - 1 below is the enclosing group.
    const bool knocksOut = layer.overKnockout && !layers_.empty();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* r = drawn.first + drawn.step * y;
        const std::uint8_t* s = backdrop.bits + backdrop.stride * std::size_t(y);
        const std::uint8_t* q = mask ? mask + std::size_t(w) * std::size_t(y) : nullptr;
        for (int x = 0; x < w; ++x, r += drawn.bytesPerPixel, s += backdrop.bytesPerPixel) {
            std::uint8_t color[3];  // red, green, blue
            const unsigned coverage = isolatedPixel(layer, drawn, x, y, color);
            // e.g. alpha 1, mask 128 and coverage 200: 255 * 128 rounds to 128, then 128 * 200 /
            // 255 rounds to 100.
            const unsigned a = div255(div255(constant * (q ? q[x] : 255u) + 127) * coverage + 127);
            // A 32-bit page keeps the backdrop's fourth byte.
            if (drawn.bytesPerPixel == 4 && backdrop.bytesPerPixel == 4)
                r[3] = s[3];
            if (a == 0) {
                std::memcpy(r, s, 3);
                continue;
            }
            // Within a knockout group it covers the group's backdrop.
            const std::uint8_t* base = s;
            if (knocksOut) {
                if (const std::uint8_t* b =
                        groupBase(layers_.size() - 1, layer.box.x + x, layer.box.y + y))
                    base = b;
            }
            const std::uint8_t under[3] = {base[2], base[1], base[0]};
            if (mode != BlendMode::Normal)
                blendColors(mode, under, color, color);
            for (int c = 0; c < 3; ++c)
                r[c] = std::uint8_t(div255(base[c] * (255 - a) + color[2 - c] * a + 127));
        }
    }
}

// Ends an element in a blend mode inside an isolated, non-knockout group: the black pass records
// the group's colour under it, the white pass turns that into the group's coverage, and the third
// pass blends the element with the group's own colour, counted by that coverage. Records match
// elements by order through nextUnder, so every pass must end the same elements in turn; false
// means no matching record.
bool BlendLayers::endInIsolated(Layer& layer, Layer& group, const Pixels& drawn, double alpha,
                                BlendMode mode) {
    const std::size_t index = group.nextUnder++;
    const IntRect& box = layer.box;
    const int x0 = std::max(box.x, group.box.x), y0 = std::max(box.y, group.box.y);
    const int x1 = std::min(box.x + box.width, group.box.x + group.box.width);
    const int y1 = std::min(box.y + box.height, group.box.y + group.box.height);
    // kept is the part of the element's box inside the group's box, empty when they do not meet.
    const IntRect kept(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    const std::size_t area = std::size_t(kept.width) * std::size_t(kept.height);
    const Dib& backdrop = *layer.backdrop;
    auto under = [&](int x, int y) {  // the pixel under the layer, page coordinates
        return backdrop.bits + backdrop.stride * std::size_t(y - box.y) +
               std::size_t(x - box.x) * std::size_t(backdrop.bytesPerPixel);
    };
    // Only the next element in order gets a record, and none once budget or memory has run out.
    if (group.pass == 0 && index == group.under.size() && !group.underClosed) {
        // The black pass: the group as it is under the element.
        // The first one also holds room for the group's coverage, which
        // the exact pass takes.
        const std::size_t groupPixels =
            std::size_t(group.box.width) * std::size_t(group.box.height);
        // The first record also charges group width times height bytes.
        bool kept3 = (!group.under.empty() || keep(group, groupPixels)) && keep(group, area * 3);
        if (kept3) {
            try {
                group.under.push_back({kept, std::vector<std::uint8_t>(area * 3)});
            } catch (const std::bad_alloc&) {
                kept3 = false;
            }
        }
        if (!kept3) {
            group.underClosed = true;
        } else {
            std::uint8_t* out = group.under.back().pixels.data();
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x, out += 3)
                    std::memcpy(out, under(x, y), 3);
            }
        }
    }
    if (index >= group.under.size())
        return false;
    Layer::Under& u = group.under[index];
    if (u.box.x != kept.x || u.box.y != kept.y || u.box.width != kept.width ||
        u.box.height != kept.height)
        return false;
    // In place: coverage i is written where colour byte 3 i was read, never ahead of the reads;
    // the record shrinks to one byte a pixel and two thirds of its charge goes back.
    if (group.pass == 1 && u.pixels.size() == area * 3) {
        // The white pass: the group's coverage under the element is kept.
        std::uint8_t* out = u.pixels.data();
        const std::uint8_t* black = u.pixels.data();
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x, black += 3)
                *out++ = std::uint8_t(coverageOver(under(x, y), black));
        }
        u.pixels.resize(area);
        u.pixels.shrink_to_fit();
        keptBytes_ -= area * 2;
        group.keptBytes -= area * 2;
    }
    // Until the third pass blends is false and groupAlpha 0, so the element goes on as in Normal
    // mode.
    const bool blends = group.pass == 2 && u.pixels.size() == area;
    const int w = box.width, h = box.height;
    const unsigned constant = unsigned(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    const std::uint8_t* mask = layer.mask.empty() ? nullptr : layer.mask.data();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* r = drawn.first + drawn.step * y;
        const std::uint8_t* s = backdrop.bits + backdrop.stride * std::size_t(y);
        const std::uint8_t* q = mask ? mask + std::size_t(w) * std::size_t(y) : nullptr;
        const int py = box.y + y;
        for (int x = 0; x < w; ++x, r += drawn.bytesPerPixel, s += backdrop.bytesPerPixel) {
            std::uint8_t source[3];  // red, green, blue
            unsigned a = q ? div255(constant * q[x] + 127) : constant;
            if (layer.isolated) {
                const unsigned coverage = isolatedPixel(layer, drawn, x, y, source);
                a = div255(a * coverage + 127);
                if (drawn.bytesPerPixel == 4 && backdrop.bytesPerPixel == 4)
                    r[3] = s[3];
                if (a == 0) {
                    std::memcpy(r, s, 3);
                    continue;
                }
            } else {
                // A non-isolated element leaves pixels it did not draw on as they are.
                if (r[0] == s[0] && r[1] == s[1] && r[2] == s[2])
                    continue;
                source[0] = r[2], source[1] = r[1], source[2] = r[0];
            }
            const int px = box.x + x;
            const unsigned groupAlpha =
                blends && px >= x0 && px < x1 && py >= y0 && py < y1
                    ? u.pixels[std::size_t(py - y0) * std::size_t(kept.width) +
                               std::size_t(px - x0)]
                    : 0;
            if (groupAlpha > 0) {
                // The group's colour under the element, s being it times
                // the group's coverage there: the blend counts by that
                // coverage, the element's own colour by the rest.
                std::uint8_t groupColor[3], blended[3];
                // e.g. s 64 at coverage 128 gives (16320 + 64) / 128 = 128; the source then moves
                // toward the blend by groupAlpha.
                for (int c = 0; c < 3; ++c)
                    groupColor[2 - c] =
                        std::uint8_t(std::min(255u, (s[c] * 255u + groupAlpha / 2) / groupAlpha));
                blendColors(mode, groupColor, source, blended);
                for (int c = 0; c < 3; ++c)
                    source[c] = std::uint8_t(
                        div255(source[c] * (255 - groupAlpha) + blended[c] * groupAlpha + 127));
            }
            // In the third pass s is the group drawn over black, so the element is mixed over it
            // by a.
            for (int c = 0; c < 3; ++c)
                r[c] = std::uint8_t(div255(s[c] * (255 - a) + source[2 - c] * a + 127));
        }
    }
    return true;
}

// Closes the top layer: its budgets go back, its drawn pixels are read and combined with the
// backdrop, and the backdrop becomes spare_; if the pixels cannot be read the page is left as
// drawn.
void BlendLayers::end(win::HDC dc, double alpha, BlendMode mode) {
    if (layers_.empty())
        return;
    std::unique_ptr<Layer> layer = std::move(layers_.back());
    layers_.pop_back();
    bytes_ -= layer->bytes;
    keptBytes_ -= layer->keptBytes;
    const Pixels drawn = readDrawn(dc, *layer);
    if (!drawn.first)
        return;
    const int w = layer->box.width, h = layer->box.height;
    // A matte counts only with a mask, being what the mask's colours were drawn over.
    const bool matted = layer->matted && !layer->mask.empty();
    Layer* group = layers_.empty() ? nullptr : layers_.back().get();
    // Only a knockout or isolated parent changes how the layer is combined.
    if (group && !(group->knockout || group->isolated))
        group = nullptr;
    // Whether an isolated group's passes give its colour and coverage.
    const std::size_t pixels = std::size_t(w) * std::size_t(h);
    // Either the black image is still kept, with no exact pass, or coverage came from one.
    const bool passesKept = layer->isolated && (layer->black.size() == pixels * 3 ||
                                                layer->coverage.size() == pixels);
    // Kept only in the parent's black pass; later passes replay it.
    if (group && group->isolated && !group->knockout && group->pass == 0 && passesKept)
        keepGroup(*layer, *group, drawn);
    // Within an isolated group a blend in a mode counts the group's own
    // coverage under it.
    if (group && group->isolated && !group->knockout && mode != BlendMode::Normal && !matted &&
        endInIsolated(*layer, *group, drawn, alpha, mode)) {
        putBack(dc, *layer, drawn);
        spare_ = std::move(layer->backdrop);
        return;
    }
    if (layer->isolated) {
        if (passesKept)
            endIsolated(*layer, drawn, alpha, mode);
        else
            putBackdrop(dc, *layer);
        putBack(dc, *layer, drawn);
        spare_ = std::move(layer->backdrop);
        return;
    }
    const unsigned constant = unsigned(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    const std::uint8_t* mask = layer->mask.empty() ? nullptr : layer->mask.data();
    // The matte in blue, green, red order to match page bytes.
    const int m[3] = {int(win::GetBValue(layer->matte)), int(win::GetGValue(layer->matte)),
                      int(win::GetRValue(layer->matte))};
    const Dib& backdrop = *layer->backdrop;
    // Within a knockout group the drawing blends with the group's backdrop;
    // within an isolated one, where the group has drawn nothing yet, it is
    // taken as it is.
    // Within a group that is not isolated but lies in an isolated one, the
    // same: where the isolated group has drawn nothing yet.
    const Layer* context = group;
    // Without such a parent, a blend mode still looks for an isolated group around plain groups.
    if (!group && mode != BlendMode::Normal)
        context = isolatedAround();
    if (context && !matted) {
        const std::size_t index = layers_.size() - 1;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* r = drawn.first + drawn.step * y;
            const std::uint8_t* s = backdrop.bits + backdrop.stride * std::size_t(y);
            const std::uint8_t* k = mask ? mask + std::size_t(w) * std::size_t(y) : nullptr;
            const int py = layer->box.y + y;
            for (int x = 0; x < w; ++x, r += drawn.bytesPerPixel, s += backdrop.bytesPerPixel) {
                // In a knockout group each element starts from the group's start, not from the
                // elements before it.
                const std::uint8_t* base = group && group->knockout
                                               ? groupBase(index, layer->box.x + x, py)
                                               : nullptr;
                if (!base)
                    base = s;
                if (layer->overKnockout) {
                    // A group drawn over the knockout group's backdrop:
                    // where it drew nothing the elements before it stay.
                    if (r[0] == base[0] && r[1] == base[1] && r[2] == base[2]) {
                        std::memcpy(r, s, 3);
                        continue;
                    }
                } else if (r[0] == s[0] && r[1] == s[1] && r[2] == s[2]) {
                    continue;
                }
                // The isolated context's pass colour still showing means it has drawn nothing
                // here, so there is nothing to blend with and the source goes on as in Normal.
                const bool empty = context->isolated && base[0] == context->passColor &&
                                   base[1] == context->passColor && base[2] == context->passColor;
                const unsigned a = k ? div255(constant * k[x] + 127) : constant;
                std::uint8_t source[3] = {r[2], r[1], r[0]};
                if (mode != BlendMode::Normal && !empty) {
                    const std::uint8_t under[3] = {base[2], base[1], base[0]};
                    blendColors(mode, under, source, source);
                }
                // Mixed over base, so in a knockout group earlier elements under it are replaced.
                for (int c = 0; c < 3; ++c)
                    r[c] = std::uint8_t(div255(base[c] * (255 - a) + source[2 - c] * a + 127));
            }
        }
        putBack(dc, *layer, drawn);
        spare_ = std::move(layer->backdrop);
        return;
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* r = drawn.first + drawn.step * y;
        const std::uint8_t* s = backdrop.bits + backdrop.stride * std::size_t(y);
        const std::uint8_t* k = mask ? mask + std::size_t(w) * std::size_t(y) : nullptr;
        // Rows nothing was drawn on are passed over whole.
        const std::size_t rowBytes = std::size_t(w) * std::size_t(drawn.bytesPerPixel);
        // With equal depths the comparison takes in the fourth byte too.
        if (drawn.bytesPerPixel == backdrop.bytesPerPixel && std::memcmp(r, s, rowBytes) == 0)
            continue;
        // The fast route needs one alpha for the row and no per-pixel colour work.
        if (!k && !matted && mode == BlendMode::Normal &&
            drawn.bytesPerPixel == backdrop.bytesPerPixel) {
            // One alpha for every byte: a byte drawn as it was stays as it
            // is ((255 s + 127) / 255 is s).
            blendRow(r, s, rowBytes, constant);
            continue;
        }
        for (int x = 0; x < w; ++x, r += drawn.bytesPerPixel, s += backdrop.bytesPerPixel) {
            // Pixels nothing was drawn on stay as they are.
            if (r[0] == s[0] && r[1] == s[1] && r[2] == s[2])
                continue;
            if (matted) {
                // Drawn d = m + k (c - m) for the colour c at coverage k;
                // over the backdrop s that colour gives s + k (c - s) =
                // d + (1 - k) (s - m), then taken at the constant alpha.
                const int coverage = k[x];
                // e.g. m 255, s 0, coverage 128 and drawn 191: 191 + 127 * -255 / 255 gives 64.
                for (int c = 0; c < 3; ++c) {
                    const double over = r[c] + (255 - coverage) * double(int(s[c]) - m[c]) / 255;
                    const unsigned value = unsigned(std::lround(std::clamp(over, 0.0, 255.0)));
                    // Plain division, not div255, for the constant-alpha step.
                    r[c] = std::uint8_t((s[c] * (255 - constant) + value * constant + 127) / 255);
                }
                continue;
            }
            // Mask and constant alpha multiply, e.g. 255 and 128 give 128.
            const unsigned a = k ? div255(constant * k[x] + 127) : constant;
            if (mode == BlendMode::Normal) {
                for (int c = 0; c < 3; ++c)
                    r[c] = std::uint8_t(div255(s[c] * (255 - a) + r[c] * a + 127));
                continue;
            }
            // Turned to red, green, blue for blendColors and back on writing.
            std::uint8_t source[3] = {r[2], r[1], r[0]};
            const std::uint8_t under[3] = {s[2], s[1], s[0]};
            blendColors(mode, under, source, source);
            for (int c = 0; c < 3; ++c)
                r[c] = std::uint8_t(div255(s[c] * (255 - a) + source[2 - c] * a + 127));
        }
    }
    putBack(dc, *layer, drawn);
    spare_ = std::move(layer->backdrop);
}

}  // namespace vistrel
