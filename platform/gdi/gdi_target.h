// What the drawing and the block transfers of the stand-in share: the
// device context and bitmap a call draws into, and the raster operations.
#pragma once

#include "platform/gdi/gdi_objects.h"

namespace win {

// The device context and the bitmap selected into it, or nulls.
struct Target {
    DcObject* dc = nullptr;
    BitmapObject* bm = nullptr;
    explicit operator bool() const { return dc && bm; }
};

inline Target target(HDC hdc) {
    Target t;
    t.dc = findDc(hdc);
    if (t.dc)
        t.bm = findBitmap(t.dc->bitmap);
    return t;
}

// The target of a drawing call other than text output: none while the
// context has a world transform other than the identity.
inline Target drawingTarget(HDC hdc) {
    Target t = target(hdc);
    if (t.dc && !t.dc->worldIsIdentity())
        return Target{};
    return t;
}

// The result of a raster operation on a destination, source and pattern
// colour, and whether the operation reads a source; unknown operations are
// refused.
inline COLORREF applyRop(DWORD rop, COLORREF d, COLORREF s, COLORREF pattern) {
    switch (rop) {
        case SRCCOPY:
            return s;
        case SRCPAINT:
            return d | s;
        case SRCAND:
            return d & s;
        case SRCINVERT:
            return (d ^ s) & 0xFFFFFF;
        case PATCOPY:
            return pattern;
        case DSTINVERT:
            return ~d & 0xFFFFFF;
        case BLACKNESS:
            return 0;
        case WHITENESS:
            return 0xFFFFFF;
    }
    return d;
}

inline bool ropNeedsSource(DWORD rop) {
    return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT;
}

inline bool ropKnown(DWORD rop) {
    return ropNeedsSource(rop) || rop == PATCOPY || rop == DSTINVERT || rop == BLACKNESS ||
           rop == WHITENESS;
}

}  // namespace win
