/*
 * make builds a top-down 32-bit DIB section and a memory context holding it. free, which make
 * calls first, undoes both in reverse order and zeroes every field.
 */
#include "engine/render/raster/shade_bitmap.h"

namespace vistrel {

bool ShadeBitmap::make(int w, int h) {
    free();
    if (w < 1 || h < 1)
        return false;
    win::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(win::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = win::BI_RGB;
    void* pixels = nullptr;
    bitmap_ = win::CreateDIBSection(nullptr, &info, win::DIB_RGB_COLORS, &pixels, nullptr, 0);
    dc_ = bitmap_ && pixels ? win::CreateCompatibleDC(nullptr) : win::HDC();
    if (!dc_) {
        free();
        return false;
    }
    old_ = win::SelectObject(dc_, bitmap_);
    bits_ = static_cast<std::uint32_t*>(pixels);
    width_ = w;
    height_ = h;
    return true;
}

void ShadeBitmap::free() {
    if (dc_) {
        // The old object goes back in before the context is deleted, so the bitmap is no longer
        // selected when it is deleted.
        win::SelectObject(dc_, old_);
        win::DeleteDC(dc_);
    }
    if (bitmap_)
        win::DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

}  // namespace vistrel
