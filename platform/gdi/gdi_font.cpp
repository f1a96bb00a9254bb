// Font objects, enumeration, text metrics, text output and the process's
// own font table.
#include "platform/gdi/gdi_font.h"

#include <cstring>
#include <set>
#include <vector>
#include <utility>

#include "platform/gdi/font_catalog.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/scaled_font.h"

namespace win {

namespace {

// The font of a device context, made real on first use; null when no face
// can be found.
font::ScaledFont* scaledFont(const DcObject& dc) {
    // The scaled font is cached in the font object itself, so every context that selects the same
    // handle shares one; if create returns null nothing is stored, and the next call tries again.
    FontObject* f = findFont(dc.font);
    if (!f)
        return nullptr;
    if (!f->scaled)
        f->scaled = font::ScaledFont::create(f->logfont);
    return f->scaled.get();
}

}  // namespace

font::ScaledFont* selectedScaledFont(const DcObject& dc) {
    return scaledFont(dc);
}

namespace {

// Clears all LF_FACESIZE bytes and copies at most LF_FACESIZE - 1, so the name always ends in a
// zero byte and a longer name is cut short.
void copyFaceName(char (&dst)[LF_FACESIZE], std::string_view name) {
    std::memset(dst, 0, LF_FACESIZE);
    std::memcpy(dst, name.data(), std::min<std::size_t>(name.size(), LF_FACESIZE - 1));
}

// What the enumeration reports of a face: its logical font and its metrics
// in design units.
std::pair<LOGFONTA, NEWTEXTMETRICA> describe(const font::FaceEntry& e) {
    const font::FaceInfo& in = e.info;
    NEWTEXTMETRICA tm{};
    tm.tmAscent = in.ascent;
    tm.tmDescent = in.descent;
    // Everything stays in design units. For example, ascent 1900, descent 500 and 2048 units per
    // em give height 2400 and internal leading 352.
    tm.tmHeight = in.ascent + in.descent;
    tm.tmInternalLeading = tm.tmHeight - in.unitsPerEm;
    tm.tmExternalLeading = in.externalLeading;
    tm.tmAveCharWidth = in.averageWidth;
    tm.tmMaxCharWidth = in.maximumWidth;
    tm.tmWeight = in.weight;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = in.italic;
    // Following the TEXTMETRIC convention, the TMPF_FIXED_PITCH bit is set for variable-pitch
    // faces, which is why it tests the opposite of fixedPitch.
    tm.tmPitchAndFamily =
        BYTE(in.familyClass | (in.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE);
    tm.tmCharSet = in.coversLatin1 ? ANSI_CHARSET : SYMBOL_CHARSET;
    tm.ntmFlags = (in.italic ? NTM_ITALIC : 0) | (in.weight >= FW_BOLD ? NTM_BOLD : 0);
    // NTM_REGULAR is reported only when the face is neither italic nor at least FW_BOLD.
    if (tm.ntmFlags == 0)
        tm.ntmFlags = NTM_REGULAR;
    tm.ntmSizeEM = UINT(in.unitsPerEm);
    tm.ntmCellHeight = UINT(tm.tmHeight);
    tm.ntmAvgWidth = UINT(in.averageWidth);

    LOGFONTA lf{};
    lf.lfHeight = tm.tmHeight;
    lf.lfWidth = tm.tmAveCharWidth;
    lf.lfWeight = in.weight;
    lf.lfItalic = in.italic;
    lf.lfCharSet = tm.tmCharSet;
    // The LOGFONT field uses FIXED_PITCH or VARIABLE_PITCH directly, unlike the inverted TMPF bit
    // above.
    lf.lfPitchAndFamily = BYTE(in.familyClass | (in.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH));
    copyFaceName(lf.lfFaceName, e.info.family);
    return {lf, tm};
}

}  // namespace

// A positive lfHeight asks for a cell height of 16 in LOGFONT terms.
LOGFONTA defaultLogFont() {
    LOGFONTA lf{};
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    return lf;
}

FontObject::FontObject(const LOGFONTA& lf) : GdiObject(HandleKind::Font), logfont(lf) {
    // Forces a terminator, so a caller's unterminated face name is still read as at most
    // LF_FACESIZE - 1 characters.
    logfont.lfFaceName[LF_FACESIZE - 1] = 0;
}

FontObject::~FontObject() = default;

// With a family name, reports each distinct (italic, weight) style of that family once. Without
// one, it reports one face per family, chosen nearest normal weight and upright. A zero from the
// callback stops at once and returns 0; otherwise the last callback value is returned, or 1 when
// nothing was reported.
int EnumFontFamiliesA(HDC hdc, const char* family, FONTENUMPROCA proc, LPARAM data) {
    if (!findDc(hdc) || !proc)
        return 0;
    font::Catalog& catalog = font::Catalog::instance();
    std::vector<font::FaceList> families;
    if (family && *family) {
        // strnlen bounds the read, so a name without a terminator is taken to at most LF_FACESIZE
        // - 1 characters.
        families.push_back(
            catalog.family(std::string_view(family, strnlen(family, LF_FACESIZE - 1))));
    } else {
        families = catalog.families();
    }
    int answer = 1;
    for (const font::FaceList& faces : families) {
        // An unknown name yields an empty list and is skipped, so answer stays 1.
        if (faces.empty())
            continue;
        font::FaceList chosen;
        if (family && *family) {
            // Each style once.
            std::set<std::pair<bool, int>> seen;
            for (const auto& e : faces) {
                // The first face in catalog order wins for each style; later duplicates are
                // dropped.
                if (seen.insert({e->info.italic, e->info.weight}).second)
                    chosen.push_back(e);
            }
        } else {
            chosen.push_back(font::chooseStyle(faces, FW_NORMAL, false));
        }
        for (const auto& e : chosen) {
            auto [lf, tm] = describe(*e);
            answer = proc(&lf, &tm, TRUETYPE_FONTTYPE, data);
            if (answer == 0)
                return 0;
        }
    }
    return answer;
}

// The scaled font is built at once, so a face that cannot be made fails here with null rather than
// at first use.
HFONT CreateFontIndirectA(const LOGFONTA* lf) {
    if (!lf)
        return nullptr;
    auto f = std::make_unique<FontObject>(*lf);
    f->scaled = font::ScaledFont::create(f->logfont);
    if (!f->scaled)
        return nullptr;
    return HFONT::fromValue(HandleTable::instance().add(std::move(f)));
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics) {
    DcObject* dc = findDc(hdc);
    font::ScaledFont* f = dc ? scaledFont(*dc) : nullptr;
    if (!f || !metrics)
        return FALSE;
    *metrics = f->metrics();
    return TRUE;
}

// Each byte is read as unsigned and summed in long long, then clamped to the LONG range. For
// example, three characters of advance 7 give cx 21. The height is tmHeight whatever the text,
// even for count 0.
BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size) {
    DcObject* dc = findDc(hdc);
    font::ScaledFont* f = dc ? scaledFont(*dc) : nullptr;
    if (!f || !size || count < 0 || (count > 0 && !text))
        return FALSE;
    long long cx = 0;
    for (int i = 0; i < count; ++i)
        cx += f->advance(std::uint8_t(text[i]));
    size->cx = LONG(std::min<long long>(cx, 0x7FFFFFFF));
    size->cy = f->metrics().tmHeight;
    return TRUE;
}

// Only plain drawing is accepted: any option or a dx array fails, and the rectangle is ignored.
// Glyphs go into the context's bitmap in its text colour.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* /*rect*/, const char* text,
                 UINT count, const int* dx) {
    DcObject* dc = findDc(hdc);
    if (!dc || options != 0 || dx || (count > 0 && !text))
        return FALSE;
    font::ScaledFont* f = scaledFont(*dc);
    BitmapObject* bm = findBitmap(dc->bitmap);
    if (!f || !bm)
        return FALSE;
    const RECT touched =
        f->draw(*dc, *bm, x, y, reinterpret_cast<const std::uint8_t*>(text), count, dc->textColor);
    // When bounds collection is on, the drawn area is added to the context's running bounds.
    if (dc->boundsEnabled)
        dc->bounds = unionRect(dc->bounds, touched);
    return TRUE;
}

namespace {

// The characters of UTF-16 text, each with the number of units it takes
// (a lone surrogate stands for itself).
template <class Each>
void forEachChar(const char16_t* text, std::size_t count, Each each) {
    // A high surrogate followed by a low one becomes one code point. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate, including a high one at the end,
    // passes through as itself with one unit.
    for (std::size_t i = 0; i < count;) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            each(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00), 2);
            i += 2;
        } else {
            each(char32_t(u), 1);
            ++i;
        }
    }
}

}  // namespace

// Measures through the glyph map, so a surrogate pair adds one advance, not two.
BOOL GetTextExtentPoint32W(HDC hdc, const char16_t* text, int count, SIZE* size) {
    DcObject* dc = findDc(hdc);
    font::ScaledFont* f = dc ? scaledFont(*dc) : nullptr;
    if (!f || !size || count < 0 || (count > 0 && !text))
        return FALSE;
    long long cx = 0;
    forEachChar(text, std::size_t(count),
                [&](char32_t c, int) { cx += f->glyphAdvance(f->glyphOfChar(c)); });
    size->cx = LONG(std::min<long long>(cx, 0x7FFFFFFF));
    size->cy = f->metrics().tmHeight;
    return TRUE;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* /*rect*/, const char16_t* text,
                 UINT count, const int* dx) {
    DcObject* dc = findDc(hdc);
    if (!dc || (options != 0 && options != ETO_GLYPH_INDEX) || dx || (count > 0 && !text))
        return FALSE;
    font::ScaledFont* f = scaledFont(*dc);
    BitmapObject* bm = findBitmap(dc->bitmap);
    if (!f || !bm)
        return FALSE;
    std::vector<unsigned> glyphs;
    std::vector<LONG> advances;
    glyphs.reserve(count);
    advances.reserve(count);
    // With ETO_GLYPH_INDEX each 16-bit unit is already a glyph index, and no surrogate pairing is
    // done.
    if (options == ETO_GLYPH_INDEX) {
        for (UINT i = 0; i < count; ++i)
            glyphs.push_back(text[i]);
    } else {
        forEachChar(text, count, [&](char32_t c, int) { glyphs.push_back(f->glyphOfChar(c)); });
    }
    for (const unsigned glyph : glyphs)
        advances.push_back(f->glyphAdvance(glyph));
    const RECT touched = f->drawGlyphs(*dc, *bm, x, y, glyphs.data(), advances.data(),
                                       glyphs.size(), dc->textColor);
    if (dc->boundsEnabled)
        dc->bounds = unionRect(dc->bounds, touched);
    return TRUE;
}

// Writes one index per UTF-16 unit, so a surrogate pair fills two slots with the same index and
// the output stays aligned with the text. It returns count. A missing glyph (0) is written as
// 0xFFFF under GGI_MARK_NONEXISTING_GLYPHS, and as 0 otherwise.
DWORD GetGlyphIndicesW(HDC hdc, const char16_t* text, int count, WORD* indices, DWORD flags) {
    DcObject* dc = findDc(hdc);
    font::ScaledFont* f = dc ? scaledFont(*dc) : nullptr;
    if (!f || count < 0 || (count > 0 && (!text || !indices)))
        return GDI_ERROR;
    std::size_t at = 0;
    forEachChar(text, std::size_t(count), [&](char32_t c, int units) {
        const unsigned g = f->glyphOfChar(c);
        const WORD index =
            g == 0 ? WORD((flags & GGI_MARK_NONEXISTING_GLYPHS) ? 0xFFFF : 0) : WORD(g);
        for (int k = 0; k < units; ++k)
            indices[at++] = index;
    });
    return DWORD(count);
}

// Sums the advances of the given glyph indices, clamped like the character versions.
BOOL GetTextExtentPointI(HDC hdc, const WORD* glyphs, int count, SIZE* size) {
    DcObject* dc = findDc(hdc);
    font::ScaledFont* f = dc ? scaledFont(*dc) : nullptr;
    if (!f || !size || count < 0 || (count > 0 && !glyphs))
        return FALSE;
    long long cx = 0;
    for (int i = 0; i < count; ++i)
        cx += f->glyphAdvance(glyphs[i]);
    size->cx = LONG(std::min<long long>(cx, 0x7FFFFFFF));
    size->cy = f->metrics().tmHeight;
    return TRUE;
}

// The top byte of the colour is dropped. The previous colour is returned, or CLR_INVALID for an
// unknown context.
COLORREF SetTextColor(HDC hdc, COLORREF color) {
    DcObject* dc = findDc(hdc);
    if (!dc)
        return CLR_INVALID;
    return std::exchange(dc->textColor, color & 0xFFFFFF);
}

// Returns the previous mode, or 0 for an unknown context or any mode other than TRANSPARENT or
// OPAQUE, leaving the mode unchanged.
int SetBkMode(HDC hdc, int mode) {
    DcObject* dc = findDc(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(dc->bkMode, mode);
}

// Returns whatever the catalog reports for the path, or 0 for a null path.
int AddFontResourceA(const char* path) {
    return path ? font::Catalog::instance().add(path) : 0;
}

BOOL RemoveFontResourceA(const char* path) {
    return path && font::Catalog::instance().remove(path) ? TRUE : FALSE;
}

// Ignores its arguments and always returns 0.
LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

}  // namespace win
