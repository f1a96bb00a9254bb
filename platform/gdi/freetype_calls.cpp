/*
 * Resolves the FreeType entry points once, on first use, into one shared table of function
 * pointers. freeTypeCalls keeps the result of loadFreeType in a function-local static, so the
 * library is opened and searched only on the first call. Every later call returns the same
 * pointer, or the same null when loading or any lookup failed.
 */
#include "platform/gdi/freetype_calls.h"

#include "platform/files/win_module.h"

namespace win::font {

namespace {

const FreeTypeCalls* loadFreeType() {
    // The library name comes from the build; when it cannot be opened the null result is cached by
    // freeTypeCalls, so loading is not tried again.
    const HMODULE library = LoadLibraryA(VISTREL_FREETYPE_LIBRARY);
    if (!library)
        return nullptr;
    static FreeTypeCalls calls{};
    // The && chain stops at the first missing symbol, and then null is returned even though
    // earlier fields were filled, so callers never get a partly resolved table; the static storage
    // keeps the returned pointer valid after the call.
    const bool all = GetProcAddressAs(library, "FT_Init_FreeType", calls.initFreeType) &&
                     GetProcAddressAs(library, "FT_Done_FreeType", calls.doneFreeType) &&
                     GetProcAddressAs(library, "FT_New_Face", calls.newFace) &&
                     GetProcAddressAs(library, "FT_New_Memory_Face", calls.newMemoryFace) &&
                     GetProcAddressAs(library, "FT_Done_Face", calls.doneFace) &&
                     GetProcAddressAs(library, "FT_Set_Pixel_Sizes", calls.setPixelSizes) &&
                     GetProcAddressAs(library, "FT_Set_Charmap", calls.setCharmap) &&
                     GetProcAddressAs(library, "FT_Get_CMap_Format", calls.getCMapFormat) &&
                     GetProcAddressAs(library, "FT_Get_Char_Index", calls.getCharIndex) &&
                     GetProcAddressAs(library, "FT_Get_Name_Index", calls.getNameIndex) &&
                     GetProcAddressAs(library, "FT_Get_Sfnt_Name_Count", calls.getSfntNameCount) &&
                     GetProcAddressAs(library, "FT_Get_Sfnt_Name", calls.getSfntName) &&
                     GetProcAddressAs(library, "FT_Get_Sfnt_Table", calls.getSfntTable) &&
                     GetProcAddressAs(library, "FT_Get_Advance", calls.getAdvance) &&
                     GetProcAddressAs(library, "FT_Load_Glyph", calls.loadGlyph) &&
                     GetProcAddressAs(library, "FT_Outline_Render", calls.outlineRender) &&
                     GetProcAddressAs(library, "FT_Outline_Get_CBox", calls.outlineGetCBox) &&
                     GetProcAddressAs(library, "FT_Outline_EmboldenXY", calls.outlineEmboldenXY) &&
                     GetProcAddressAs(library, "FT_Outline_Decompose", calls.outlineDecompose);
    return all ? &calls : nullptr;
}

}  // namespace

const FreeTypeCalls* freeTypeCalls() {
    // A function-local static is initialised once, even with concurrent first calls, so
    // loadFreeType runs at most once.
    static const FreeTypeCalls* const calls = loadFreeType();
    return calls;
}

}  // namespace win::font
