// The font half of the graphics stand-in: system faces found through
// fontconfig, faces added from files, all read and drawn with FreeType, with
// no display. Font objects live in the same handle table as the other
// drawing objects; a device context holds a default font from its creation.
//
// Faces are TrueType and OpenType (TrueType or CFF outlines) faces only.
// Outlines are rendered unhinted and anti-aliased, and advances are the
// unhinted advances rounded to whole pixels, so results do not depend on
// FreeType's hinting settings.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

namespace win {

using LPARAM = std::intptr_t;
using WPARAM = std::uintptr_t;
using LRESULT = std::intptr_t;

constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
    LONG lfHeight;       // < 0: em size in pixels; > 0: cell height (ascent + descent)
    LONG lfWidth;        // 0: natural proportions; else the average width the glyphs are
                         // scaled to along the baseline (sign ignored)
    LONG lfEscapement;   // baseline angle, tenths of a degree, counter-clockwise
    LONG lfOrientation;  // not used: glyphs turn with the baseline
    LONG lfWeight;       // 0 counts as 400
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;  // family | TMPF_* bits (TMPF_FIXED_PITCH set means variable pitch)
    BYTE tmCharSet;
};

// What the enumeration reports of a face: the text metrics in the face's
// design units (an em of ntmSizeEM), and the design sizes themselves.
struct NEWTEXTMETRICA : TEXTMETRICA {
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;

constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0;
constexpr BYTE FF_ROMAN = 16;
constexpr BYTE FF_SWISS = 32;
constexpr BYTE FF_MODERN = 48;
constexpr BYTE FF_SCRIPT = 64;
constexpr BYTE FF_DECORATIVE = 80;

constexpr BYTE TMPF_FIXED_PITCH = 1;
constexpr BYTE TMPF_VECTOR = 2;
constexpr BYTE TMPF_TRUETYPE = 4;

constexpr DWORD NTM_ITALIC = 0x01;
constexpr DWORD NTM_BOLD = 0x20;
constexpr DWORD NTM_REGULAR = 0x40;

constexpr DWORD TRUETYPE_FONTTYPE = 4;

// Background modes. Text is always drawn over what is there; OPAQUE is only
// remembered.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr HWND HWND_BROADCAST = 0xFFFF;
constexpr UINT WM_FONTCHANGE = 0x001D;

// Answer 0 ends the enumeration.
using FONTENUMPROCA = int (*)(const LOGFONTA* font, const NEWTEXTMETRICA* metrics, DWORD fontType,
                              LPARAM data);

// With a family: one call per style (weight, italic) of the family the name
// stands for, in the ANSI character set only. Without one (null or empty):
// one call per family. Answers the callback's last answer (1 when it was
// never called).
int EnumFontFamiliesA(HDC hdc, const char* family, FONTENUMPROCA proc, LPARAM data);

// Null when no face at all can be found for the request.
HFONT CreateFontIndirectA(const LOGFONTA* font);

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics);
// cx: the sum of the glyphs' advances; cy: the cell height.
BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size);
// Only plain calls: no options and no spacing array (the rectangle is
// ignored). (x, y) is the top left of the text's cell.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text,
                 UINT count, const int* dx);
using WCHAR = char16_t;
constexpr UINT ETO_GLYPH_INDEX = 0x0010;
// As GetTextExtentPoint32A for glyph indices.
BOOL GetTextExtentPointI(HDC hdc, const WORD* glyphs, int count, SIZE* size);
COLORREF SetTextColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);

// Wide text: UTF-16 units, a surrogate pair one character, reaching the
// face through its Unicode map (a character it lacks, or a face without
// such a map, draws the missing glyph). Otherwise as the byte calls.
// With ETO_GLYPH_INDEX (the only option) every unit of the text is a glyph
// index of the selected font's face instead (a glyph the face does not have
// draws nothing and advances by nothing but the synthetic bold). Other
// options or a spacing array: FALSE.
BOOL GetTextExtentPoint32W(HDC hdc, const char16_t* text, int count, SIZE* size);
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, const char16_t* text,
                 UINT count, const int* dx);
// The glyph of each unit of the text (a surrogate pair gives its glyph to
// both units); with GGI_MARK_NONEXISTING_GLYPHS a character the face lacks
// gives 0xFFFF, else 0. Answers the count, GDI_ERROR for a bad context.
constexpr DWORD GGI_MARK_NONEXISTING_GLYPHS = 1;
DWORD GetGlyphIndicesW(HDC hdc, const char16_t* text, int count, WORD* indices, DWORD flags);

// Glyph outlines. A 16.16 fixed-point number: value + fract / 65536.
struct FIXED {
    WORD fract;
    short value;
};
struct POINTFX {
    FIXED x;
    FIXED y;
};
// The transformation applied to an outline: x' = eM11 x + eM21 y,
// y' = eM12 x + eM22 y.
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    short gmCellIncX;
    short gmCellIncY;
};
// An outline is a run of contours, each a header (cb: its size in bytes
// with its records) followed by records of lines or cubic Bezier curves.
struct TTPOLYGONHEADER {
    DWORD cb;
    DWORD dwType;
    POINTFX pfxStart;
};
struct TTPOLYCURVE {
    WORD wType;
    WORD cpfx;
    POINTFX apfx[1];
};
constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_BEZIER = 3;
// Added to the format: the character is a glyph index.
constexpr UINT GGO_GLYPH_INDEX = 0x0080;
constexpr DWORD TT_POLYGON_TYPE = 24;
constexpr WORD TT_PRIM_LINE = 1;
constexpr WORD TT_PRIM_CSPLINE = 3;
constexpr DWORD GDI_ERROR = 0xFFFFFFFF;

// The glyph the selected font draws for a byte of text, as ExtTextOutA
// draws it (its size, styles and turn), in pixels with y upwards from the
// glyph's origin on the baseline, transformed by the matrix. GGO_METRICS
// fills the metrics alone and answers 0; GGO_BEZIER writes the outline as
// contours of lines (TT_PRIM_LINE, points from the current one) and cubic
// curves (TT_PRIM_CSPLINE, three points a curve) and fills the metrics when
// asked: without a buffer (or with size 0) it answers the size needed,
// otherwise the size written. GDI_ERROR for another format, no matrix, a
// bad context or a buffer too small.
DWORD GetGlyphOutlineA(HDC hdc, UINT byte, UINT format, GLYPHMETRICS* metrics, DWORD size,
                       void* buffer, const MAT2* matrix);
// The same for a Unicode character (a code point, beyond 16 bits too)
// through the face's Unicode map, drawn without a world transform; with
// GGO_GLYPH_INDEX added to the format, for the glyph index `character` (a
// glyph the face does not have answers an empty outline, size 0, and the
// metrics of an empty glyph).
DWORD GetGlyphOutlineW(HDC hdc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size,
                       void* buffer, const MAT2* matrix);

// Faces added from a file join the process's own table (not the user's font
// configuration) and are found before the system's faces, by their family
// names and by the file's name without its extension. Answers the number
// of faces added, 0 when the file holds no usable face.
int AddFontResourceA(const char* path);
BOOL RemoveFontResourceA(const char* path);

// The font-change broadcast has nobody to reach: answers 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace win
