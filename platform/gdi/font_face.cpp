/*
 * Reads TrueType and OpenType faces through FreeType and turns their tables into the facts,
 * byte-to-glyph map, advances and outlines that the font calls use. open() and the other open
 * overload hand a freshly made face to finish(), which checks it, sizes it to one pixel per font
 * unit, picks its character map and fills the byte map, reads its tables, then checks Latin-1
 * coverage in that order. readInfo() runs the same table reading and coverage check without the
 * sizing or the full byte map. Every face holds the shared FreeType library, so the library is
 * released only after its last face.
 */
#include "platform/gdi/font_face.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>

#include "platform/gdi/freetype_calls.h"
#include "platform/gdi/gdi_font.h"

namespace win::font {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 marks the undefined ones.
constexpr char16_t kHighCodes[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A UTF-16 unit as a Windows-1252 byte, or '?' when it has none.
char narrow(char32_t c) {
    // Bytes below 0x80 and from 0xA0 to 0xFF share their code with Unicode, so they narrow to
    // themselves; only the 0x80 to 0x9F block needs the table search.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // A linear search of the 32 entries; the nonzero test keeps the undefined slots from matching.
    for (int i = 0; i < 32; ++i) {
        if (kHighCodes[i] != 0 && kHighCodes[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

// One less than LF_FACESIZE, leaving room for the terminator a Windows face name carries; this is
// the 31-character limit FaceInfo::family states.
constexpr std::size_t kMaxFaceName = LF_FACESIZE - 1;

// A name-table string as narrow text (controls dropped), at most the length
// a face name can have.
std::string decodeName(const FT_SfntName& name) {
    std::string s;
    bool wide =
        name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE;
    if (wide) {
        // Microsoft and Unicode-platform strings are big-endian 16-bit units, read two bytes at a
        // time; an odd trailing byte is ignored, and a surrogate unit has no Windows-1252 byte, so
        // it becomes '?'.
        for (FT_UInt i = 0; i + 1 < name.string_len && s.size() < kMaxFaceName; i += 2) {
            char32_t c = char32_t(name.string[i]) << 8 | name.string[i + 1];
            if (c >= 0x20)
                s += narrow(c);
        }
    } else {
        // Other platforms are taken one byte per character, with bytes from 0x80 up replaced by
        // '?' since their encoding is not known here.
        for (FT_UInt i = 0; i < name.string_len && s.size() < kMaxFaceName; ++i) {
            FT_Byte c = name.string[i];
            if (c >= 0x20)
                s += c < 0x80 ? char(c) : '?';
        }
    }
    return s;
}

// The best entry for a name id: Windows English, other Windows, Unicode,
// then Macintosh Roman English.
std::string readName(FT_Face face, FT_UShort id) {
    std::string best;
    int bestRank = 0;
    FT_UInt count = ftCalls().getSfntNameCount(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (ftCalls().getSfntName(face, i, &name) != 0 || name.name_id != id)
            continue;
        // Ranks run 4 (Windows, US English), 3 (other Windows), 2 (Unicode), 1 (Macintosh Roman
        // English), 0 (anything else, never taken); a record replaces the best only at a strictly
        // higher rank and only when it decodes to a nonempty string.
        int rank = 0;
        if (name.platform_id == TT_PLATFORM_MICROSOFT) {
            rank = name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 4 : 3;
        } else if (name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
            rank = 2;
        } else if (name.platform_id == TT_PLATFORM_MACINTOSH &&
                   name.encoding_id == TT_MAC_ID_ROMAN &&
                   name.language_id == TT_MAC_LANGID_ENGLISH) {
            rank = 1;
        }
        // On equal rank the first record wins, and rank 0 records are skipped because bestRank
        // starts at 0.
        if (rank <= bestRank)
            continue;
        std::string s = decodeName(name);
        if (!s.empty()) {
            best = std::move(s);
            bestRank = rank;
        }
    }
    return best;
}

// Family class from the PANOSE classification, else from the IBM class.
std::uint8_t familyClassOf(const TT_OS2* os2, bool fixedPitch) {
    // A fixed-pitch face is FF_MODERN whatever its classification says; without an OS/2 table
    // nothing else is known.
    if (fixedPitch)
        return FF_MODERN;
    if (!os2)
        return FF_DONTCARE;
    const FT_Byte* panose = os2->panose;
    // Only a Latin-text PANOSE whose bytes fall in none of the tested ranges falls through to the
    // IBM class below; other kinds not listed fall through as well.
    switch (panose[0]) {
        case 2:  // Latin text
            if (panose[3] == 9)
                return FF_MODERN;
            if (panose[1] >= 11 && panose[1] <= 15)
                return FF_SWISS;
            if (panose[1] >= 2 && panose[1] <= 10)
                return FF_ROMAN;
            break;
        case 3:
            return FF_SCRIPT;
        case 4:
        case 5:
            return FF_DECORATIVE;
    }
    // The high byte of sFamilyClass is the class, the low byte the subclass; unlisted classes give
    // FF_DONTCARE.
    switch (os2->sFamilyClass >> 8) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
            return FF_ROMAN;
        case 8:
            return FF_SWISS;
        case 9:
        case 12:
            return FF_DECORATIVE;
        case 10:
            return FF_SCRIPT;
    }
    return FF_DONTCARE;
}

// The Macintosh Roman names of the bytes 0x20 to 0xFF (empty: none), as the
// standard Macintosh glyph order spells them.
constexpr const char* kMacRomanNames[224] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
    "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
    "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E",
    "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
    "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s",
    "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "",
    // 0x80
    "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute",
    "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave",
    "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde",
    "oacute", "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex",
    "udieresis",
    // 0xA0
    "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls",
    "registered", "copyright", "trademark", "acute", "dieresis", "notequal", "AE", "Oslash",
    "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff",
    "summation", "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae",
    "oslash",
    // 0xC0
    "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal", "Delta",
    "guillemotleft", "guillemotright", "ellipsis", "nonbreakingspace", "Agrave", "Atilde",
    "Otilde", "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft",
    "quoteright", "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency",
    "guilsinglleft", "guilsinglright", "fi", "fl",
    // 0xE0
    "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand",
    "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Oacute", "Ocircumflex", "apple", "Ograve", "Uacute", "Ucircumflex",
    "Ugrave", "dotlessi", "circumflex", "tilde", "macron", "breve", "dotaccent", "ring",
    "cedilla", "hungarumlaut", "ogonek", "caron"};

// The character maps a byte of text goes through (see glyphForByte).
struct ByteMaps {
    FT_CharMap unicode = nullptr;
    FT_CharMap symbol = nullptr;
    FT_CharMap mac = nullptr;
};

// The face's byte maps; the one bytes go through becomes its current map.
// FreeType makes up a Unicode map from the glyph names of a face that has
// none of its own (a map without a table format): it stands for a Unicode
// map, except in a face whose only table is a Macintosh Roman one, read
// through that table as its bytes were written for.
ByteMaps selectByteMaps(FT_Face face) {
    // Each slot keeps the first charmap of its kind; a Unicode map for which getCMapFormat is
    // negative is treated as one FreeType synthesized, and only the first such map is kept as
    // madeUp.
    ByteMaps m;
    FT_CharMap madeUp = nullptr;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap cm = face->charmaps[i];
        if (cm->encoding == FT_ENCODING_UNICODE && ftCalls().getCMapFormat(cm) < 0 && !madeUp)
            madeUp = cm;
        else if (cm->encoding == FT_ENCODING_UNICODE && !m.unicode)
            m.unicode = cm;
        else if (cm->encoding == FT_ENCODING_MS_SYMBOL && !m.symbol)
            m.symbol = cm;
        else if (cm->platform_id == TT_PLATFORM_MACINTOSH && cm->encoding_id == TT_MAC_ID_ROMAN &&
                 !m.mac)
            m.mac = cm;
    }
    // The made-up map is used when the face has no real Unicode map, unless a Macintosh Roman map
    // is present and no symbol map is. For example, a face with only a symbol map and a
    // synthesized one gets unicode set, so bytes go through Windows-1252 instead of 0xF000 + byte.
    if (!m.unicode && (m.symbol || !m.mac))
        m.unicode = madeUp;
    // Setting the current map matters beyond this function: getCharIndex looks up through the
    // current map, and glyphForChar answers only when that map is a Unicode one.
    if (FT_CharMap chosen = m.unicode ? m.unicode : m.symbol ? m.symbol : m.mac)
        ftCalls().setCharmap(face, chosen);
    return m;
}

// The glyph for one byte through whichever map selectByteMaps made current, trying Unicode, then
// symbol, then Macintosh Roman; it returns 0 when none is set.
unsigned byteGlyph(FT_Face face, const ByteMaps& m, unsigned b) {
    FT_UInt g = 0;
    if (m.unicode) {
        g = ftCalls().getCharIndex(face, windows1252(std::uint8_t(b)));
        // Symbol sets laid out in Unicode keep their codes 0x80 to 0x9F.
        if (g == 0 && b >= 0x80 && b < 0xA0)
            g = ftCalls().getCharIndex(face, b);
    } else if (m.symbol) {
        // A symbol face usually places its glyphs at 0xF000 plus the byte; the plain byte is the
        // second try.
        g = ftCalls().getCharIndex(face, 0xF000 + b);
        if (g == 0)
            g = ftCalls().getCharIndex(face, b);
    } else if (m.mac) {
        g = ftCalls().getCharIndex(face, b);
        // A byte the table leaves out: the glyph the face names as the
        // byte's Macintosh Roman character.
        if (g == 0 && b >= 0x20 && FT_HAS_GLYPH_NAMES(face) && *kMacRomanNames[b - 0x20])
            g = ftCalls().getNameIndex(face, kMacRomanNames[b - 0x20]);
    }
    // An index beyond the glyph count is turned into 0, the missing glyph, so callers never get an
    // out-of-range glyph.
    return FT_Long(g) < face->num_glyphs ? g : 0;
}

// Whether printable ASCII and the Latin-1 letters all have glyphs;
// `glyphOf` is asked for one byte after the other until one has none.
template <class GlyphOf>
bool coversLatin1(GlyphOf glyphOf) {
    // Checks 0x21 to 0x7E and 0xC0 to 0xFF; space, DEL and 0x80 to 0xBF are not required. It stops
    // at the first byte without a glyph.
    for (unsigned b = 0x21; b < 0x100; ++b) {
        if ((b < 0x7F || b >= 0xC0) && glyphOf(b) == 0)
            return false;
    }
    return true;
}

// A face the font calls can use: a scalable TrueType or OpenType one.
bool usable(FT_Face face) {
    // A zero units-per-em would make the pixel sizing and every metric scaled by em meaningless,
    // and a face without glyphs has nothing to draw.
    return FT_IS_SFNT(face) && FT_IS_SCALABLE(face) && face->units_per_EM != 0 &&
           face->num_glyphs > 0;
}

}  // namespace

char32_t windows1252(std::uint8_t byte) {
    // Undefined bytes of the 0x80 to 0x9F block come back unchanged as their own code point.
    if (byte >= 0x80 && byte < 0xA0 && kHighCodes[byte - 0x80] != 0)
        return kHighCodes[byte - 0x80];
    return byte;
}

std::shared_ptr<FreeType> FreeType::get() {
    // Created once on first call; the static copy plus the copies faces hold keep the library
    // alive until the last holder is gone.
    static const std::shared_ptr<FreeType> instance = create();
    return instance;
}

std::shared_ptr<FreeType> FreeType::create() {
    std::shared_ptr<FreeType> ft(new FreeType);
    const FreeTypeCalls* calls = freeTypeCalls();
    // On a failed init, or when freeTypeCalls() returns null, library_ stays null; every user
    // tests library() before calling FreeType.
    if (!calls || calls->initFreeType(&ft->library_) != 0)
        ft->library_ = nullptr;
    return ft;
}

FreeType::~FreeType() {
    if (library_)
        ftCalls().doneFreeType(library_);
}

long Face::countFaces(const std::string& path) {
    std::shared_ptr<FreeType> ft = FreeType::get();
    FT_Face face = nullptr;
    // A negative face index asks FreeType only to probe the file, so num_faces is valid without
    // loading a real face.
    if (!ft->library() || ftCalls().newFace(ft->library(), path.c_str(), -1, &face) != 0)
        return 0;
    long n = face->num_faces;
    ftCalls().doneFace(face);
    return n;
}

long Face::countFaces(const Bytes& bytes) {
    std::shared_ptr<FreeType> ft = FreeType::get();
    FT_Face face = nullptr;
    if (!ft->library() || !bytes || bytes->empty() ||
        ftCalls().newMemoryFace(ft->library(), bytes->data(), FT_Long(bytes->size()), -1, &face) != 0) {
        return 0;
    }
    long n = face->num_faces;
    ftCalls().doneFace(face);
    return n;
}

std::shared_ptr<Face> Face::open(const std::string& path, long index) {
    std::unique_ptr<Face> f(new Face);
    f->freetype_ = FreeType::get();
    if (!f->freetype_->library())
        return nullptr;
    FT_Error error = ftCalls().newFace(f->freetype_->library(), path.c_str(), index, &f->face_);
    // The unique_ptr owns the face until finish() accepts it, so each early null return releases
    // the FT_Face through ~Face.
    return finish(std::move(f), error);
}

std::shared_ptr<Face> Face::open(const Bytes& bytes, long index) {
    if (!bytes || bytes->empty())
        return nullptr;
    std::unique_ptr<Face> f(new Face);
    f->freetype_ = FreeType::get();
    // The bytes are kept with the face because a memory face reads from that buffer for as long as
    // it is open.
    f->bytes_ = bytes;
    if (!f->freetype_->library())
        return nullptr;
    FT_Error error = ftCalls().newMemoryFace(f->freetype_->library(), bytes->data(),
                                        FT_Long(bytes->size()), index, &f->face_);
    return finish(std::move(f), error);
}

std::shared_ptr<Face> Face::finish(std::unique_ptr<Face> f, FT_Error error) {
    if (error != 0) {
        // On a failed open the handle is cleared so that ~Face does not call doneFace on it.
        f->face_ = nullptr;
        return nullptr;
    }
    FT_Face face = f->face_;
    if (!usable(face))
        return nullptr;
    // One pixel per font unit: unhinted outlines then come out in 1/64
    // font units, keeping the fractions of CFF coordinates.
    if (ftCalls().setPixelSizes(face, face->units_per_EM, face->units_per_EM) != 0)
        return nullptr;
    // Must come before the coverage check below, which reads byteGlyphs_, and it also sets the
    // charmap that glyphForChar depends on.
    f->buildByteMap();
    if (!f->readTables())
        return nullptr;
    // Coverage is read from the finished byte map, giving the same answer readInfo() gets by
    // looking the bytes up directly.
    f->info_.coversLatin1 = coversLatin1([&f](unsigned b) { return f->byteGlyphs_[b]; });
    return std::shared_ptr<Face>(f.release());
}

std::optional<FaceInfo> Face::readInfo(const std::string& path, long index,
                                       std::shared_ptr<FreeType> library) {
    std::unique_ptr<Face> f(new Face);
    f->freetype_ = std::move(library);
    if (!f->freetype_->library() ||
        ftCalls().newFace(f->freetype_->library(), path.c_str(), index, &f->face_) != 0) {
        // As in finish(), the handle is cleared on failure so the destructor leaves it alone.
        f->face_ = nullptr;
        return std::nullopt;
    }
    // What open() does besides reads nothing the facts depend on: the tables
    // are read in font units whatever the size (and sizing a usable face to
    // its units per em cannot fail), and the coverage needs the glyphs of
    // the bytes it checks only, up to the first one missing.
    FT_Face face = f->face_;
    if (!usable(face) || !f->readTables())
        return std::nullopt;
    const ByteMaps maps = selectByteMaps(face);
    f->info_.coversLatin1 = coversLatin1([&](unsigned b) { return byteGlyph(face, maps, b); });
    // The Face and its FT_Face are released on return; only the facts are kept.
    return std::move(f->info_);
}

Face::~Face() {
    if (face_)
        ftCalls().doneFace(face_);
}

void Face::buildByteMap() {
    // Fills all 256 entries, 0 for bytes without a glyph, so glyphForByte can index with any byte.
    const ByteMaps maps = selectByteMaps(face_);
    for (unsigned b = 0; b < 256; ++b)
        byteGlyphs_[b] = byteGlyph(face_, maps, b);
}

bool Face::readTables() {
    FaceInfo& in = info_;
    in.unitsPerEm = face_->units_per_EM;
    in.family = readName(face_, TT_NAME_ID_FONT_FAMILY);
    in.typographicFamily = readName(face_, TT_NAME_ID_TYPOGRAPHIC_FAMILY);
    // FreeType's own family name is the fallback when the name table has no usable record, cut to
    // the same 31 characters.
    if (in.family.empty() && face_->family_name)
        in.family = std::string(face_->family_name).substr(0, kMaxFaceName);
    // A typographic family equal to the legacy one is dropped, so a nonempty value always differs
    // from family.
    if (in.typographicFamily == in.family)
        in.typographicFamily.clear();

    auto* os2 = static_cast<TT_OS2*>(ftCalls().getSfntTable(face_, FT_SFNT_OS2));
    auto* head = static_cast<TT_Header*>(ftCalls().getSfntTable(face_, FT_SFNT_HEAD));
    auto* hhea = static_cast<TT_HoriHeader*>(ftCalls().getSfntTable(face_, FT_SFNT_HHEA));
    auto* post = static_cast<TT_Postscript*>(ftCalls().getSfntTable(face_, FT_SFNT_POST));
    // FreeType reports version 0xFFFF for a face without a real OS/2 table; treating it as absent
    // keeps its zeroed fields out of the metrics.
    if (os2 && os2->version == 0xFFFF)
        os2 = nullptr;
    // Both tables are required; a face lacking either is refused by open() and readInfo() alike.
    if (!head || !hhea)
        return false;

    // Mac_Style bit 0 or fsSelection bit 5 marks bold; this only sets 700 or 400 as the default
    // weight.
    bool boldFlag = (head->Mac_Style & 1) || (os2 && (os2->fsSelection & 0x20));
    in.weight = boldFlag ? FW_BOLD : FW_NORMAL;
    // A usWeightClass from 1 to 1000 overrides the flag; 0 or an out-of-range value leaves the
    // flag's choice.
    if (os2 && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000)
        in.weight = os2->usWeightClass;
    // Mac_Style bit 1, or fsSelection bit 0 (italic) or bit 9 (oblique), makes the face italic.
    in.italic = (head->Mac_Style & 2) || (os2 && (os2->fsSelection & 0x201));
    in.fixedPitch = post && post->isFixedPitch != 0;
    in.familyClass = familyClassOf(os2, in.fixedPitch);

    const int em = in.unitsPerEm;
    if (os2) {
        in.ascent = os2->usWinAscent;
        in.descent = os2->usWinDescent;
    }
    // Falls back from the Windows ascent and descent to the hhea ones, negative ascender and
    // positive descender clamped to 0, and finally to a 4:1 split of the em: em 2048 gives ascent
    // 1638 and descent 410.
    if (in.ascent + in.descent == 0) {
        in.ascent = std::max<int>(hhea->Ascender, 0);
        in.descent = std::max<int>(-hhea->Descender, 0);
    }
    if (in.ascent + in.descent == 0) {
        in.ascent = em * 4 / 5;
        in.descent = em - in.ascent;
    }
    int hheaCell = int(hhea->Ascender) - int(hhea->Descender);
    // The line gap is reduced by how far the Windows cell exceeds the hhea cell. Example: win 1900
    // + 500 = 2400, hhea 1800 - (-400) = 2200, gap 200 gives 200 - 200 = 0 external leading.
    in.externalLeading = std::max(0, int(hhea->Line_Gap) - (in.ascent + in.descent - hheaCell));

    in.maximumWidth = hhea->advance_Width_Max;
    if (os2 && os2->xAvgCharWidth > 0) {
        in.averageWidth = os2->xAvgCharWidth;
    } else {
        // Mean of the advances that are not zero.
        long long sum = 0, n = 0;
        // Visits every glyph, so it is slow on large faces; it runs only when the OS/2 average
        // width is missing or not positive.
        for (FT_Long g = 0; g < face_->num_glyphs; ++g) {
            long a = advance(unsigned(g));
            if (a > 0)
                sum += a, ++n;
        }
        // A face with no positive advance gets half an em.
        in.averageWidth = n ? int(sum / n) : em / 2;
    }

    in.underlinePosition = post ? post->underlinePosition : 0;
    in.underlineThickness = post ? post->underlineThickness : 0;
    // A thickness of 0 or less replaces both values: em 1000 gives thickness 50 and position -100.
    if (in.underlineThickness <= 0) {
        in.underlineThickness = std::max(1, em / 20);
        in.underlinePosition = -em / 10;
    }
    in.strikeoutPosition = os2 ? os2->yStrikeoutPosition : 0;
    in.strikeoutThickness = os2 ? os2->yStrikeoutSize : 0;
    // Either value missing or not positive replaces both: em 1000 gives position 300 with the
    // underline's thickness.
    if (in.strikeoutThickness <= 0 || in.strikeoutPosition <= 0) {
        in.strikeoutThickness = in.underlineThickness;
        in.strikeoutPosition = em * 3 / 10;
    }
    return true;
}

unsigned Face::glyphForChar(char32_t c) const {
    // The lookup goes through the current charmap, so a face whose map is symbol or Macintosh
    // Roman answers 0 for every character.
    if (!face_->charmap || face_->charmap->encoding != FT_ENCODING_UNICODE)
        return 0;
    const FT_UInt g = ftCalls().getCharIndex(face_, FT_ULong(c));
    return FT_Long(g) < face_->num_glyphs ? g : 0;
}

long Face::advance(unsigned glyph) const {
    FT_Fixed a = 0;
    // FT_LOAD_NO_SCALE yields the advance in font units; an out-of-range glyph or a FreeType error
    // gives 0, as does a negative advance.
    if (FT_Long(glyph) >= face_->num_glyphs || ftCalls().getAdvance(face_, glyph, FT_LOAD_NO_SCALE, &a))
        return 0;
    return a > 0 ? long(a) : 0;
}

long Face::byteAdvance(std::uint8_t byte) const {
    // The 256 advances are computed together on the first call and kept; the mutable members let
    // this happen in a const method.
    if (!byteAdvancesRead_) {
        for (unsigned b = 0; b < 256; ++b)
            byteAdvances_[b] = advance(byteGlyphs_[b]);
        byteAdvancesRead_ = true;
    }
    return byteAdvances_[byte];
}

bool Face::outline(unsigned glyph, Outline& out) const {
    // A hit copies the kept outline; an empty kept outline stands for a glyph that failed to load,
    // so it returns false without asking FreeType again.
    if (auto it = outlines_.find(glyph); it != outlines_.end()) {
        out = it->second;
        return !out.points.empty();
    }
    const bool loaded = loadOutline(glyph, out);
    // Each kept glyph costs its points plus one, so failed glyphs also use the budget of 2^18;
    // once it would be exceeded, new glyphs are loaded on every call and not kept. The subtraction
    // cannot wrap because keptPoints_ never exceeds the limit.
    if (out.points.size() + 1 <= kMaxKeptPoints - keptPoints_) {
        keptPoints_ += out.points.size() + 1;
        outlines_.emplace(glyph, out);
    }
    return loaded;
}

bool Face::loadOutline(unsigned glyph, Outline& out) const {
    // Cleared first so that every false return leaves an empty outline, which the cache in
    // outline() relies on.
    out.points.clear();
    out.tags.clear();
    out.contours.clear();
    out.flags = 0;
    if (FT_Long(glyph) >= face_->num_glyphs)
        return false;
    // Unhinted and untransformed, with the face sized to one pixel per font unit, the points
    // arrive in 1/64 font units.
    if (ftCalls().loadGlyph(face_, glyph,
                      FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) != 0) {
        return false;
    }
    FT_GlyphSlot slot = face_->glyph;
    // Bitmap or other glyph formats, and outlines without points or contours, count as having no
    // outline.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points <= 0 ||
        slot->outline.n_contours <= 0) {
        return false;
    }
    const FT_Outline& o = slot->outline;
    out.points.assign(o.points, o.points + o.n_points);
    out.tags.assign(o.tags, o.tags + o.n_points);
    out.contours.assign(o.contours, o.contours + o.n_contours);
    // Only the even-odd fill flag is carried over; the other outline flags are dropped.
    out.flags = o.flags & FT_OUTLINE_EVEN_ODD_FILL;
    return true;
}

}  // namespace win::font
