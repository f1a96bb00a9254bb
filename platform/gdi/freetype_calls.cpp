#include "platform/gdi/freetype_calls.h"

#include "platform/gdi/library_calls.h"

namespace win::font {

namespace {

const FreeTypeCalls* loadFreeType() {
    void* library = loadLibraryForCalls(VISTREL_FREETYPE_LIBRARY);
    if (!library)
        return nullptr;
    static FreeTypeCalls calls{};
    const bool all = bindCall(library, "FT_Init_FreeType", calls.initFreeType) &&
                     bindCall(library, "FT_Done_FreeType", calls.doneFreeType) &&
                     bindCall(library, "FT_New_Face", calls.newFace) &&
                     bindCall(library, "FT_New_Memory_Face", calls.newMemoryFace) &&
                     bindCall(library, "FT_Done_Face", calls.doneFace) &&
                     bindCall(library, "FT_Set_Pixel_Sizes", calls.setPixelSizes) &&
                     bindCall(library, "FT_Set_Charmap", calls.setCharmap) &&
                     bindCall(library, "FT_Get_CMap_Format", calls.getCMapFormat) &&
                     bindCall(library, "FT_Get_Char_Index", calls.getCharIndex) &&
                     bindCall(library, "FT_Get_Name_Index", calls.getNameIndex) &&
                     bindCall(library, "FT_Get_Sfnt_Name_Count", calls.getSfntNameCount) &&
                     bindCall(library, "FT_Get_Sfnt_Name", calls.getSfntName) &&
                     bindCall(library, "FT_Get_Sfnt_Table", calls.getSfntTable) &&
                     bindCall(library, "FT_Get_Advance", calls.getAdvance) &&
                     bindCall(library, "FT_Load_Glyph", calls.loadGlyph) &&
                     bindCall(library, "FT_Outline_Render", calls.outlineRender) &&
                     bindCall(library, "FT_Outline_Get_CBox", calls.outlineGetCBox) &&
                     bindCall(library, "FT_Outline_EmboldenXY", calls.outlineEmboldenXY) &&
                     bindCall(library, "FT_Outline_Decompose", calls.outlineDecompose);
    return all ? &calls : nullptr;
}

}  // namespace

const FreeTypeCalls* freeTypeCalls() {
    static const FreeTypeCalls* const calls = loadFreeType();
    return calls;
}

}  // namespace win::font
