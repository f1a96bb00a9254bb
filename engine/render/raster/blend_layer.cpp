#include "engine/render/raster/blend_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace vistrel {

BlendMode blendModeNamed(std::u16string_view name) {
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

double hardLight(double b, double s) {
    return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1);
}

double separable(BlendMode mode, double b, double s) {
    switch (mode) {
        case BlendMode::Multiply:
            return b * s;
        case BlendMode::Screen:
            return b + s - b * s;
        case BlendMode::Overlay:
            return hardLight(s, b);
        case BlendMode::Darken:
            return std::min(b, s);
        case BlendMode::Lighten:
            return std::max(b, s);
        case BlendMode::ColorDodge:
            return b <= 0 ? 0 : s >= 1 ? 1 : std::min(1.0, b / (1 - s));
        case BlendMode::ColorBurn:
            return b >= 1 ? 1 : s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s);
        case BlendMode::HardLight:
            return hardLight(b, s);
        case BlendMode::SoftLight: {
            if (s <= 0.5)
                return b - (1 - 2 * s) * b * (1 - b);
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

struct Rgb {
    double c[3];
};

double lum(const Rgb& x) {
    return 0.3 * x.c[0] + 0.59 * x.c[1] + 0.11 * x.c[2];
}

Rgb clipColor(Rgb x) {
    const double l = lum(x);
    const double n = std::min({x.c[0], x.c[1], x.c[2]});
    const double m = std::max({x.c[0], x.c[1], x.c[2]});
    for (double& v : x.c) {
        if (n < 0 && l - n > 0)
            v = l + (v - l) * l / (l - n);
        if (m > 1 && m - l > 0)
            v = l + (v - l) * (1 - l) / (m - l);
    }
    return x;
}

Rgb setLum(Rgb x, double l) {
    const double d = l - lum(x);
    for (double& v : x.c)
        v += d;
    return clipColor(x);
}

double sat(const Rgb& x) {
    return std::max({x.c[0], x.c[1], x.c[2]}) - std::min({x.c[0], x.c[1], x.c[2]});
}

Rgb setSat(Rgb x, double s) {
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return x.c[a] < x.c[b]; });
    double& lo = x.c[order[0]];
    double& mid = x.c[order[1]];
    double& hi = x.c[order[2]];
    if (hi > lo) {
        mid = (mid - lo) * s / (hi - lo);
        hi = s;
    } else {
        mid = hi = 0;
    }
    lo = 0;
    return x;
}

}  // namespace

void blendColors(BlendMode mode, const std::uint8_t backdrop[3], const std::uint8_t source[3],
                 std::uint8_t out[3]) {
    Rgb b, s, r;
    for (int i = 0; i < 3; ++i) {
        b.c[i] = backdrop[i] / 255.0;
        s.c[i] = source[i] / 255.0;
    }
    switch (mode) {
        case BlendMode::Normal:
            std::memcpy(out, source, 3);
            return;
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
    for (int i = 0; i < 3; ++i)
        out[i] = std::uint8_t(std::lround(std::clamp(r.c[i], 0.0, 1.0) * 255));
}

bool BlendLayers::Dib::make(win::HDC like, int width, int height) {
    win::BITMAPINFO info{};
    info.bmiHeader = {
        sizeof(win::BITMAPINFOHEADER), width, -height, 1, 32, win::BI_RGB, 0, 0, 0, 0, 0};
    void* pixels = nullptr;
    bitmap = win::CreateDIBSection(like, &info, win::DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap || !pixels) {
        free();
        return false;
    }
    dc = win::CreateCompatibleDC(like);
    old = dc ? win::SelectObject(dc, bitmap) : win::HGDIOBJ();
    if (!old) {
        free();
        return false;
    }
    bits = static_cast<std::uint8_t*>(pixels);
    return true;
}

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

bool BlendLayers::begin(win::HDC dc, const IntRect& box) {
    if (box.width <= 0 || box.height <= 0 || layers_.size() >= kMaxDepth)
        return false;
    const std::size_t pixels = std::size_t(box.width) * std::size_t(box.height);
    // The backdrop, the drawn pixels and a mask.
    const std::size_t bytes = pixels * 9;
    if (bytes / 9 != pixels || bytes > kMaxBytes - bytes_)
        return false;
    std::unique_ptr<Layer> layer(new (std::nothrow) Layer);
    if (!layer || !layer->backdrop.make(dc, box.width, box.height) ||
        !layer->drawn.make(dc, box.width, box.height))
        return false;
    if (!win::BitBlt(layer->backdrop.dc, 0, 0, box.width, box.height, dc, box.x, box.y,
                     win::SRCCOPY))
        return false;
    layer->box = box;
    layer->bytes = bytes;
    bytes_ += bytes;
    layers_.push_back(std::move(layer));
    return true;
}

bool BlendLayers::readDrawn(win::HDC dc, Layer& layer) {
    return win::BitBlt(layer.drawn.dc, 0, 0, layer.box.width, layer.box.height, dc, layer.box.x,
                       layer.box.y, win::SRCCOPY) != 0;
}

void BlendLayers::putBackdrop(win::HDC dc, Layer& layer) {
    win::BitBlt(dc, layer.box.x, layer.box.y, layer.box.width, layer.box.height, layer.backdrop.dc,
                0, 0, win::SRCCOPY);
}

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

bool BlendLayers::keepBlackPass(win::HDC dc) {
    if (layers_.empty())
        return false;
    Layer& layer = *layers_.back();
    if (!readDrawn(dc, layer))
        return false;
    const std::size_t bytes = std::size_t(layer.box.width) * std::size_t(layer.box.height) * 4;
    try {
        layer.black.assign(layer.drawn.bits, layer.drawn.bits + bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool BlendLayers::takeMask(win::HDC dc, MaskSource source, const std::uint8_t* transfer) {
    if (layers_.empty())
        return false;
    Layer& layer = *layers_.back();
    const std::size_t pixels = std::size_t(layer.box.width) * std::size_t(layer.box.height);
    const bool read = readDrawn(dc, layer);
    putBackdrop(dc, layer);
    if (!read || (source == MaskSource::Alpha && layer.black.size() != pixels * 4))
        return false;
    try {
        if (layer.mask.empty())
            layer.mask.assign(pixels, 255);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::uint8_t* p = layer.drawn.bits;
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        unsigned value;
        if (source == MaskSource::Luminosity) {
            // Blue, green, red.
            value = (11 * p[0] + 59 * p[1] + 30 * p[2] + 50) / 100;
        } else {
            // Over black a pixel is c a, over white c a + (1 - a): the
            // difference is 1 - a.
            const std::uint8_t* k = &layer.black[i * 4];
            int spread = 0;
            for (int c = 0; c < 3; ++c)
                spread = std::max(spread, int(p[c]) - int(k[c]));
            value = unsigned(255 - std::clamp(spread, 0, 255));
        }
        if (transfer)
            value = transfer[value];
        layer.mask[i] = std::uint8_t((layer.mask[i] * value + 127) / 255);
    }
    layer.black.clear();
    layer.black.shrink_to_fit();
    return true;
}

void BlendLayers::setMatte(win::COLORREF matte) {
    if (layers_.empty())
        return;
    layers_.back()->matted = true;
    layers_.back()->matte = matte;
}

void BlendLayers::end(win::HDC dc, double alpha, BlendMode mode) {
    if (layers_.empty())
        return;
    std::unique_ptr<Layer> layer = std::move(layers_.back());
    layers_.pop_back();
    bytes_ -= layer->bytes;
    const IntRect& box = layer->box;
    if (!readDrawn(dc, *layer)) {
        return;
    }
    const unsigned constant = unsigned(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    const std::size_t pixels = std::size_t(box.width) * std::size_t(box.height);
    std::uint8_t* r = layer->drawn.bits;
    const std::uint8_t* s = layer->backdrop.bits;
    const std::uint8_t* mask = layer->mask.empty() ? nullptr : layer->mask.data();
    for (std::size_t i = 0; i < pixels; ++i, r += 4, s += 4) {
        // Pixels nothing was drawn on stay as they are.
        if (r[0] == s[0] && r[1] == s[1] && r[2] == s[2])
            continue;
        if (layer->matted && mask) {
            // Drawn d = m + k (c - m) for the colour c at coverage k; over
            // the backdrop s that colour gives s + k (c - s) = d + (1 - k)
            // (s - m), then taken at the constant alpha.
            const int m[3] = {int(win::GetBValue(layer->matte)), int(win::GetGValue(layer->matte)),
                              int(win::GetRValue(layer->matte))};
            const int k = mask[i];
            for (int c = 0; c < 3; ++c) {
                const double over = r[c] + (255 - k) * double(int(s[c]) - m[c]) / 255;
                const int value = int(std::lround(std::clamp(over, 0.0, 255.0)));
                r[c] = std::uint8_t((s[c] * (255 - constant) + unsigned(value) * constant + 127) /
                                    255);
            }
            continue;
        }
        const unsigned a = mask ? (constant * mask[i] + 127) / 255 : constant;
        std::uint8_t source[3] = {r[2], r[1], r[0]};
        if (mode != BlendMode::Normal) {
            const std::uint8_t backdrop[3] = {s[2], s[1], s[0]};
            blendColors(mode, backdrop, source, source);
        }
        for (int c = 0; c < 3; ++c) {
            const int sv = source[2 - c];
            r[c] = std::uint8_t((s[c] * (255 - a) + sv * a + 127) / 255);
        }
    }
    win::BitBlt(dc, box.x, box.y, box.width, box.height, layer->drawn.dc, 0, 0, win::SRCCOPY);
}

}  // namespace vistrel
