// A 32-bit bitmap of premultiplied pixels with alpha that shadings and
// pattern cells are painted into before the device blends them onto the
// page: a DIB section, rows from the top, selected into a memory context
// of its own (so that GDI's gradient fills reach it too).
#pragma once

#include <cstdint>

#include "engine/core/allocator.h"
#include "engine/render/raster/geometry.h"
#include "platform/gdi/gdi.h"

namespace vistrel {

class ShadeBitmap {
    VISTREL_GLOBAL_ALLOCATOR()

public:
    // Pixels hold blue, green, red and alpha from the lowest byte up.
    static constexpr std::uint32_t pixel(std::uint32_t colorRef, std::uint8_t alpha = 255) {
        return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF) |
               (std::uint32_t(alpha) << 24);
    }

    ShadeBitmap() = default;
    ~ShadeBitmap() { free(); }
    ShadeBitmap(const ShadeBitmap&) = delete;
    ShadeBitmap& operator=(const ShadeBitmap&) = delete;

    // A bitmap of w x h transparent pixels (both at least 1); false, holding
    // nothing, when it cannot be made.
    bool make(int w, int h);
    void free();

    bool made() const { return bits_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t* row(int y) { return bits_ + std::size_t(y) * std::size_t(width_); }
    const std::uint32_t* row(int y) const { return bits_ + std::size_t(y) * std::size_t(width_); }
    win::HDC dc() const { return dc_; }
    win::HBITMAP handle() const { return bitmap_; }

private:
    win::HBITMAP bitmap_;
    win::HDC dc_;
    win::HGDIOBJ old_;
    std::uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace vistrel
