// The functions of FreeType the font half of the stand-in calls. The
// library is loaded when the first face is read or outline drawn: a program
// that draws no text through the stand-in never pays for loading it.
// Internal to the stand-in.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

namespace win::font {

struct FreeTypeCalls {
    decltype(&FT_Init_FreeType) initFreeType;
    decltype(&FT_Done_FreeType) doneFreeType;
    decltype(&FT_New_Face) newFace;
    decltype(&FT_New_Memory_Face) newMemoryFace;
    decltype(&FT_Done_Face) doneFace;
    decltype(&FT_Set_Pixel_Sizes) setPixelSizes;
    decltype(&FT_Set_Charmap) setCharmap;
    decltype(&FT_Get_CMap_Format) getCMapFormat;
    decltype(&FT_Get_Char_Index) getCharIndex;
    decltype(&FT_Get_Name_Index) getNameIndex;
    decltype(&FT_Get_Sfnt_Name_Count) getSfntNameCount;
    decltype(&FT_Get_Sfnt_Name) getSfntName;
    decltype(&FT_Get_Sfnt_Table) getSfntTable;
    decltype(&FT_Get_Advance) getAdvance;
    decltype(&FT_Load_Glyph) loadGlyph;
    decltype(&FT_Outline_Render) outlineRender;
    decltype(&FT_Outline_Get_CBox) outlineGetCBox;
    decltype(&FT_Outline_EmboldenXY) outlineEmboldenXY;
    decltype(&FT_Outline_Decompose) outlineDecompose;
};

// Loaded on the first call; null when the library cannot be loaded, which
// leaves the stand-in without faces.
const FreeTypeCalls* freeTypeCalls();

// The calls, once a face or the library exists (which means they loaded).
inline const FreeTypeCalls& ftCalls() {
    return *freeTypeCalls();
}

}  // namespace win::font
