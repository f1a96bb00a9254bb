/*
 * Draws the text of composite CID fonts that embed no font program, using an installed system face
 * through GDI. Each CID becomes Unicode through a per-collection table, read from disk at most
 * once and kept in a process-wide map until the folder changes. Fonts of any other collection need
 * /ToUnicode and an Identity encoding. loadInstalledCidFont checks the font dictionary, picks the
 * style and family, and builds an InstalledCidFont. That font rebuilds its GDI font lazily
 * whenever the size, the horizontal scale or the matrix's linear part changes. It draws each glyph
 * with ExtTextOutW and builds outlines from GetGlyphOutlineW, placing both at the same rounded
 * cell corner.
 */
#include "engine/font/installed_cid_font.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "engine/constants/name_constants.h"
#include "engine/core/streams.h"
#include "engine/font/cmap.h"
#include "engine/font/font_dict.h"
#include "engine/font/font_program_reader.h"
#include "engine/render/raster/output_device.h"
#include "engine/render/raster/shape.h"
#include "platform/gdi/gdi_font.h"

namespace vistrel {

// --- The CID-to-Unicode tables ---

CidUnicodeTable::CidUnicodeTable(std::span<const std::uint8_t> text) {
    // Line n of the text gives the hex code point of CID n. Parsing stops at the end of the text
    // or after kMaxCids entries.
    std::size_t at = 0;
    while (at < text.size() && chars_.size() < kMaxCids) {
        char32_t value = 0;
        int digits = 0;
        bool readable = true;
        // Carriage returns and spaces are skipped. Any other non-hex byte marks the line
        // unreadable, but the scan still runs to the newline.
        for (; at < text.size() && text[at] != '\n'; ++at) {
            const std::uint8_t c = text[at];
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else if (c != '\r' && c != ' ')
                readable = false;
            // Only the first six digits build the value, so it never exceeds 0xFFFFFF. A seventh
            // digit is still counted, which makes the line rejected below.
            if (d >= 0 && ++digits <= 6)
                value = value * 16 + char32_t(d);
        }
        // Steps past the newline. At the end of the text this goes one past the size, which ends
        // the outer loop.
        ++at;
        // Surrogates and values past Unicode stand for no character.
        const bool character = readable && digits > 0 && digits <= 6 && value <= 0x10FFFF &&
                               !(value >= 0xD800 && value < 0xE000);
        // Every line takes a slot, even an empty or unreadable one, so CIDs keep their positions.
        // For example, "4E00\n\nzz\n" gives CID 0 → 0x4E00, CID 1 → 0, CID 2 → 0.
        chars_.push_back(character ? value : 0);
    }
}

namespace {

// Overrides the default folder once setCidUnicodeFolder has run.
std::optional<std::string> theTableFolder;

// read records that loading was tried. A missing or empty file is then not reopened on later
// calls, and table simply stays null.
struct TableSlot {
    bool read = false;
    std::unique_ptr<CidUnicodeTable> table;
};

// Built on first use. The transparent comparator lets string_view keys be found without building a
// string.
std::map<std::string, TableSlot, std::less<>>& tableSlots() {
    static std::map<std::string, TableSlot, std::less<>> slots;
    return slots;
}

// Only these four collections have tables; any other name yields null without touching the map.
constexpr std::string_view kCollections[] = {"Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1",
                                             "Adobe-Korea1"};

}  // namespace

std::string cidUnicodeFolder() {
    // The tables lie beside the CMaps: <data>/cidToUnicode next to <data>/cMap.
    std::string_view cmaps = CMapFolder::kSystemFolder;
    // Keeps everything before the last slash. Without a slash, rfind gives npos, substr keeps the
    // whole string, and the folder itself gets "/cidToUnicode" appended.
    cmaps = cmaps.substr(0, cmaps.rfind('/'));
    return std::string(cmaps) + "/cidToUnicode";
}

void setCidUnicodeFolder(std::string folder) {
    // Clearing destroys every loaded table, so pointers returned by earlier cidUnicodeTable calls
    // must not outlive this call.
    theTableFolder = std::move(folder);
    tableSlots().clear();
}

// Takes a "<Registry>-<Ordering>" name. It returns null for an unknown collection, or when the
// file cannot be opened, cannot be read within kMaxDataSize, or is empty.
const CidUnicodeTable* cidUnicodeTable(std::string_view collection) {
    if (std::find(std::begin(kCollections), std::end(kCollections), collection) ==
        std::end(kCollections))
        return nullptr;
    auto& slots = tableSlots();
    auto it = slots.find(collection);
    if (it == slots.end())
        it = slots.emplace(std::string(collection), TableSlot{}).first;
    TableSlot& slot = it->second;
    if (!slot.read) {
        // Set before reading, so a failed read is remembered as well.
        slot.read = true;
        const std::string path =
            (theTableFolder ? *theTableFolder : cidUnicodeFolder()) + "/" + std::string(collection);
        FileInputStream file(WString::fromUtf8(path).view(), 16384);
        std::vector<std::uint8_t> data;
        if (file.isOpen() && readAll(file, data, CidUnicodeTable::kMaxDataSize) && !data.empty())
            slot.table = std::make_unique<CidUnicodeTable>(data);
    }
    return slot.table.get();
}

// --- The face ---

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool holdsAny(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

}  // namespace

// Serif is decided by words in the name, falling back to the descriptor's Serif flag (0x2) only
// when no word matches. Bold comes from a bold word, the ForceBold flag (0x40000) or a weight of
// at least 600. Example: "ABCDEF+HeiseiMin-W3" → "heiseimin-w3" → serif, not bold unless the flags
// or weight say so.
CidFaceStyle cidFaceStyle(std::string_view baseFont, std::uint32_t flags, std::int32_t weight) {
    // A subset's tag ("ABCDEF+") says nothing of the style.
    if (baseFont.size() > 7 && baseFont[6] == '+')
        baseFont.remove_prefix(7);
    const std::string name = lowered(baseFont);
    CidFaceStyle style;
    // The serif words first: "HeiseiMin" holds "hei".
    if (holdsAny(name, {"mincho", "ryumin", "heiseimin", "ming", "song", "simsun", "batang",
                        "myeongjo", "myungjo", "serif", "min-", "min,"}))
        style.serif = true;
    else if (holdsAny(name, {"gothic", "goth", "hei", "kai", "gulim", "dotum", "sans"}))
        style.serif = false;
    else
        style.serif = (flags & 0x2) != 0;
    // The "-w7" to "-w9" words catch names carrying a heavy weight number as a suffix.
    style.bold = holdsAny(name, {"bold", "heavy", "black", "-w7", "-w8", "-w9", "demi"}) ||
                 (flags & 0x40000) != 0 || weight >= 600;
    return style;
}

// Chooses serif or sans and a region suffix by ordering; any other ordering, including an empty
// one, gives JP. Example: ("GB1", true) → the serif family ending in " SC".
std::string installedCidFamily(std::string_view ordering, bool serif) {
    std::string_view region = "JP";
    if (ordering == "GB1")
        region = "SC";
    else if (ordering == "CNS1")
        region = "TC";
    else if (ordering == "Korea1" || ordering == "KR")
        region = "KR";
    return std::string(serif ? "Noto Serif CJK " : "Noto Sans CJK ") + std::string(region);
}

namespace {

// Axes whose lengths differ by less than this part count as equal.
constexpr double kScaleTolerance = 1e-6;

// The device handle used as a GDI context; null when there is no device.
win::HDC contextOf(const OutputDevice* device) {
    return device ? win::HDC::fromValue(device->deviceHandle()) : nullptr;
}

// Whether the system has the family (not a substitute for it).
bool familyInstalled(const std::string& family) {
    // A memory context serves only the enumeration and is deleted before returning.
    const win::HDC dc = win::CreateCompatibleDC(nullptr);
    if (!dc)
        return false;
    bool found = false;
    // The callback runs only for families with exactly this name. The first call sets found, and
    // returning 0 stops the enumeration.
    win::EnumFontFamiliesA(
        dc, family.c_str(),
        [](const win::LOGFONTA*, const win::NEWTEXTMETRICA*, win::DWORD, win::LPARAM data) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the enumeration hands the pointer back
            *reinterpret_cast<bool*>(data) = true;
            return 0;
        },
        reinterpret_cast<win::LPARAM>(&found));
    win::DeleteDC(dc);
    return found;
}

// 16.16 fixed point, with fract in 65536ths: value 2, fract 32768 → 2.5.
double fixedValue(win::FIXED f) {
    return f.value + f.fract / 65536.0;
}

// Appends the contours of GetGlyphOutlineW's records (pixels, y upwards
// from the origin) to the shape, the origin at (x, y) on the device (y
// downwards), mapped by the world transform when there is one. Records that
// do not fit their contour end the walk.
void appendRecords(const std::vector<unsigned char>& records, const FontRenderer& font, double x,
                   double y, const win::XFORM* world, Shape& shape) {
    // Record y grows upwards and device y downwards, so v is negated. With a world transform, the
    // vector (u, -v) goes through the XFORM's 2x2 part: x' = u·eM11 + (-v)·eM21.
    const auto point = [&](const win::POINTFX& p) {
        const double u = fixedValue(p.x), v = fixedValue(p.y);
        if (world)
            return font.outlinePoint(x + u * world->eM11 - v * world->eM21,
                                     y + u * world->eM12 - v * world->eM22);
        return font.outlinePoint(x + u, y - v);
    };
    std::size_t at = 0;
    // Each polygon is a header, holding its byte count cb and its start point, followed by curve
    // records filling the rest of cb.
    while (at + sizeof(win::TTPOLYGONHEADER) <= records.size()) {
        win::TTPOLYGONHEADER header;
        std::memcpy(&header, records.data() + at, sizeof header);
        // Rejects a header shorter than itself or one running past the buffer. The subtraction
        // cannot wrap, since the loop guarantees at + sizeof header ≤ size.
        if (header.cb < sizeof header || header.cb > records.size() - at)
            return;
        const std::size_t end = at + header.cb;
        shape.MoveTo(point(header.pfxStart));
        at += sizeof header;
        while (at + 2 * sizeof(win::WORD) <= end) {
            win::WORD kind, count;
            std::memcpy(&kind, records.data() + at, sizeof kind);
            std::memcpy(&count, records.data() + at + sizeof kind, sizeof count);
            at += 2 * sizeof(win::WORD);
            // The point count is checked against the bytes left in this contour before copying, so
            // the memcpy stays inside the records.
            if (count > (end - at) / sizeof(win::POINTFX))
                return;
            std::vector<win::POINTFX> pts(count);
            std::memcpy(pts.data(), records.data() + at, count * sizeof(win::POINTFX));
            at += count * sizeof(win::POINTFX);
            // With GGO_BEZIER, curve records are cubic Béziers of three points each; a trailing
            // group shorter than three is dropped. All other records are treated as polylines.
            if (kind == win::TT_PRIM_CSPLINE) {
                for (std::size_t i = 0; i + 2 < pts.size(); i += 3)
                    shape.CurveTo(point(pts[i]), point(pts[i + 1]), point(pts[i + 2]));
            } else {
                for (const win::POINTFX& p : pts)
                    shape.LineTo(point(p));
            }
        }
        // Closes back to the start point. Jumping to end skips any bytes too short for another
        // record header.
        shape.ClosePath();
        at = end;
    }
}

// The fonts alive that leave their text out, by collection. The registry
// lets go of a document's fonts when it closes: the first such font of a
// collection while none lives tells of it, once per document.
std::map<std::string, std::size_t, std::less<>>& fontsWithoutFamily() {
    static std::map<std::string, std::size_t, std::less<>> alive;
    return alive;
}

void tellMissingFamily(const std::string& collection) {
    // Only a count going from 0 to 1 prints. Later fonts of the collection stay silent until the
    // count falls back to 0.
    if (fontsWithoutFamily()[collection]++ != 0)
        return;
    std::fprintf(stderr,
                 "vistrel: no installed font covers the %s characters (the Noto CJK fonts of "
                 "the package fonts-noto-cjk are missing): their text is left out\n",
                 collection.c_str());
}

void forgetMissingFamily(const std::string& collection) {
    auto& alive = fontsWithoutFamily();
    const auto it = alive.find(collection);
    // Erasing at zero lets the next such font of the collection report again.
    if (it != alive.end() && --it->second == 0)
        alive.erase(it);
}

// Draws CIDs as characters of an installed face, one at the text position
// each. Without a face it draws nothing.
class InstalledCidFont final : public FontRenderer {
public:
    // Without a family the font leaves the collection's text out.
    InstalledCidFont(FontDict& composite, const CidUnicodeTable* table, std::string family,
                     bool bold, std::string collection, OutputDevice* device)
        : FontRenderer(nullptr, nullptr),
          composite_(Ref<FontDict>::share(&composite)),
          table_(table),
          family_(std::move(family)),
          collection_(std::move(collection)) {
        // Counted here and uncounted in the destructor, keeping the count equal to the number of
        // live fonts without a family.
        if (family_.empty())
            tellMissingFamily(collection_);
        logFont_.lfWeight = bold ? win::FW_BOLD : win::FW_NORMAL;
        logFont_.lfCharSet = win::DEFAULT_CHARSET;
        // The copy is bounded to LF_FACESIZE - 1, so the last byte keeps the zero from logFont_'s
        // initializer; longer names are cut.
        std::strncpy(logFont_.lfFaceName, family_.c_str(), win::LF_FACESIZE - 1);
        // Attaching also reads the device's fill colour, through the override below.
        if (device)
            attachDevice(device, nullptr);
    }
    ~InstalledCidFont() override {
        deleteFont();
        if (family_.empty())
            forgetMissingFamily(collection_);
    }
    InstalledCidFont(const InstalledCidFont&) = delete;
    InstalledCidFont& operator=(const InstalledCidFont&) = delete;

    bool attachDevice(OutputDevice* device, ContentInterpreter* interpreter) override {
        if (!FontRenderer::attachDevice(device, interpreter))
            return false;
        // A newly attached device may hold another fill colour.
        fillColorChanged();
        return true;
    }

    bool showGlyph(std::uint16_t cid) override {
        if (!device())
            return false;
        // Render modes 3 (invisible) and 7 (clip only) paint nothing, and neither does a font
        // without a family. The base call runs either way.
        if (renderMode() != 3 && renderMode() != 7 && !family_.empty())
            draw(cid);
        return FontRenderer::showGlyph(cid);
    }

    // The outline of the CID's first character, placed where showGlyph
    // draws it.
    bool appendGlyphOutline(std::uint16_t cid, Shape& shape) override {
        std::u16string text;
        if (family_.empty() || !device() || !textOf(cid, text))
            return false;
        // Only the first character is outlined. A surrogate pair is joined first, e.g. D842 DFB7 →
        // 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7.
        char32_t c = text[0];
        if (c >= 0xD800 && c < 0xDC00 && text.size() > 1)
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[1]) - 0xDC00);
        if (dirty_)
            selectFont();
        const win::HDC dc = contextOf(device());
        if (!font_ || !dc)
            return false;
        const win::HGDIOBJ previous = win::SelectObject(dc, font_);
        // Each FIXED is written {fract, value}, so {0, 1} is 1.0. The identity leaves outlines in
        // font pixels, and placement and transform are applied in appendRecords.
        const win::MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        std::vector<unsigned char> records;
        // A null buffer asks for the size only. Zero means an empty glyph, such as a space, and
        // yields no outline.
        const win::DWORD size =
            win::GetGlyphOutlineW(dc, c, win::GGO_BEZIER, nullptr, 0, nullptr, &identity);
        if (size != win::GDI_ERROR && size != 0) {
            records.resize(size);
            // If the second call returns a different byte count, the data is discarded.
            if (win::GetGlyphOutlineW(dc, c, win::GGO_BEZIER, nullptr, size, records.data(),
                                      &identity) != size)
                records.clear();
        }
        // Puts back the font the device context held before.
        if (previous)
            win::SelectObject(dc, previous);
        if (records.empty())
            return false;
        // showGlyph puts the cell's rounded top left an ascent above the
        // origin, across the baseline.
        const Cell cell = cellAt(renderingMatrix());
        // ax and ay are the ascent vector on the device. Subtracting them from the rounded cell
        // corner returns to the origin as draw rounds it. Untransformed, ay = -ascent, so the
        // origin lies an ascent below the rounded cell top.
        const double ax = transformed_ ? -double(world_.eM21) * ascent_ : 0.0;
        const double ay = transformed_ ? -double(world_.eM22) * ascent_ : -ascent_;
        appendRecords(records, *this, roundToInt32(cell.x) - ax, roundToInt32(cell.y) - ay,
                      transformed_ ? &world_ : nullptr, shape);
        return true;
    }

    void description(WString& text) const override {
        text.assignText(u"CID: ");
        text.append(WString::fromUtf8(family_));
    }

    void setFontSize(double size) override {
        dirty_ = true;
        FontRenderer::setFontSize(size);
    }
    void setHorizontalScale(double tz) override {
        dirty_ = true;
        FontRenderer::setHorizontalScale(tz);
    }
    void setTextMatrix(const Matrix& tm, const Matrix* lm) override {
        FontRenderer::setTextMatrix(tm, lm);
        // Only the linear part chooses the font.
        const Matrix& t = textMatrix();
        // Compared with the matrix the font was built from. A change of translation alone keeps
        // the font.
        if (t.a != fontMatrix_.a || t.b != fontMatrix_.b || t.c != fontMatrix_.c ||
            t.d != fontMatrix_.d)
            dirty_ = true;
    }
    void fillColorChanged() override {
        OutputDevice* dev = device();
        if (!dev)
            return;
        // If any step fails, the previous text colour stays.
        std::unique_ptr<DeviceColor> color = dev->NewColor();
        std::uint32_t value = 0;
        if (color && dev->GetFillColor(*color) && color->getValue(value))
            textColor_ = value;
    }

private:
    // The characters of a CID: from the collection's table, else from the
    // /ToUnicode text of the code that is the CID.
    bool textOf(std::uint16_t cid, std::u16string& text) const {
        text.clear();
        if (table_) {
            const char32_t c = table_->unicode(cid);
            // 0 marks a CID without a character.
            if (c == 0)
                return false;
            // Code points above the BMP become a surrogate pair, e.g. 0x20BB7 → D842 DFB7.
            if (c >= 0x10000) {
                text.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
                text.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                text.push_back(char16_t(c));
            }
            return true;
        }
        // Without a table the CID is used as the code for /ToUnicode; the loader allows this only
        // with an Identity encoding.
        const CMap* toUnicode = composite_->toUnicode();
        if (!toUnicode || !toUnicode->unicode(cid, text))
            return false;
        // Control characters and spaces draw nothing.
        return !std::all_of(text.begin(), text.end(), [](char16_t u) { return u <= 0x20; });
    }

    void deleteFont() {
        if (font_)
            win::DeleteObject(font_);
        font_ = win::HFONT();
    }

    // The system font for the current text matrix and size: as high as the
    // y axis is long; a matrix other than an upright one of equal scales
    // goes through a world transform onto the page.
    void selectFont() {
        const Matrix& t = textMatrix();
        fontMatrix_ = t;
        const double s = fontSize();
        const double tz = horizontalScale() / 100;
        // tz stretches only the x axis. The lengths are those of the matrix's two axes, with the
        // font size applied later.
        const double xLength = std::hypot(t.a * tz, t.b * tz), yLength = std::hypot(t.c, t.d);
        const double height = std::round(s * yLength);
        // Upright means no rotation or skew, x rightwards, y negated for the device, and equal
        // axis lengths; such a matrix needs only a font height. Example: t = (12, 0, 0, -12), size
        // 1 → height 12, no transform.
        const bool upright = std::abs(xLength - yLength) <= kScaleTolerance * yLength &&
                             t.b == 0 && t.c == 0 && t.a > 0 && t.d < 0;
        transformed_ = false;
        // Other matrices become a world transform scaled by s / height, so a font height pixels
        // high comes out at the matrix's size. Example: size 10, t = (0, 10, -10, 0) → height 100,
        // k = 0.1, XFORM (0, 1, 1, 0). A singular or non-finite transform leaves the untransformed
        // path.
        if (!upright && height >= 1 && height <= double(INT32_MAX)) {
            const double k = s / height;
            const win::XFORM w{float(k * tz * t.a), float(k * tz * t.b), float(-k * t.c),
                               float(-k * t.d),     0.0f,                0.0f};
            const double det = double(w.eM11) * w.eM22 - double(w.eM12) * w.eM21;
            if (std::isfinite(det) && det != 0) {
                world_ = w;
                transformed_ = true;
            }
        }
        // A negative lfHeight asks GDI for the character height in pixels. The font is recreated
        // only when this pixel size changes; zero or less leaves no font.
        const std::int32_t pixels = roundToInt32(s * yLength);
        if (!font_ || pixels != -logFont_.lfHeight) {
            deleteFont();
            logFont_.lfHeight = -pixels;
            font_ = pixels > 0 ? win::CreateFontIndirectA(&logFont_) : win::HFONT();
            ascent_ = 0;
            if (font_) {
                // The ascent is measured in a separate memory context, so the device's context is
                // not touched.
                if (const win::HDC dc = win::CreateCompatibleDC(nullptr)) {
                    const win::HGDIOBJ previous = win::SelectObject(dc, font_);
                    win::TEXTMETRICA tm{};
                    if (win::GetTextMetricsA(dc, &tm))
                        ascent_ = tm.tmAscent;
                    win::SelectObject(dc, previous);
                    win::DeleteDC(dc);
                }
            }
        }
        // Cleared even when no font could be made, so a failed build is not retried until the
        // size, scale or matrix changes again.
        dirty_ = false;
    }

    // The top left of the text cell of a glyph whose origin the matrix
    // holds: an ascent above the origin, across the baseline.
    struct Cell {
        double x, y;
    };
    // With a transform, the ascent is taken along the world transform's y axis (eM21, eM22) rather
    // than straight up.
    Cell cellAt(const Matrix& m) const {
        if (transformed_)
            return {m.e - double(world_.eM21) * ascent_, m.f - double(world_.eM22) * ascent_};
        return {m.e, m.f - ascent_};
    }

    void draw(std::uint16_t cid) {
        std::u16string text;
        if (!textOf(cid, text))
            return;
        if (dirty_)
            selectFont();
        const win::HDC dc = contextOf(device());
        if (!font_ || !dc)
            return;
        // The system places text by the top left of its cell, an ascent
        // above the baseline across it.
        const Cell cell = cellAt(renderingMatrix());
        const double x = cell.x, y = cell.y;
        std::optional<ClipRegionScope> clip;
        // Draws through a square clip around the origin whenever the device reports a clip state
        // of 0 or more.
        if (device()->GetClipState() >= 0) {
            // A glyph covers nothing farther from its origin than two ems.
            const double stretch = transformed_ ? std::hypot(world_.eM11, world_.eM12) +
                                                      std::hypot(world_.eM21, world_.eM22)
                                                : 1.0;
            // reach is 4 × pixel height + 2, times the transform's stretch, capped at INT32_MAX.
            // Example: a 12-pixel font untransformed → reach 50, side 101.
            const std::int64_t reach = std::int64_t(std::min(
                std::ceil(stretch * (4.0 * double(-logFont_.lfHeight) + 2)), double(INT32_MAX)));
            const std::int32_t side =
                std::int32_t(std::min<std::int64_t>(2 * reach + 1, INT32_MAX));
            clip.emplace(*device(), IntRect(clampCoord(std::int64_t(std::llround(x)) - reach),
                                            clampCoord(std::int64_t(std::llround(y)) - reach),
                                            side, side));
            // A fully hidden clip means nothing of the glyph can show.
            if (clip->hidden())
                return;
        }
        int previousMode = 0;
        if (transformed_) {
            // World transforms need the advanced graphics mode. If the switch fails, nothing is
            // drawn.
            previousMode = win::SetGraphicsMode(dc, win::GM_ADVANCED);
            if (!previousMode)
                return;
        }
        const win::HGDIOBJ previous = win::SelectObject(dc, font_);
        win::SetBkMode(dc, win::TRANSPARENT);
        win::SetTextColor(dc, textColor_);
        int px = roundToInt32(x), py = roundToInt32(y);
        bool placed = true;
        // The rounded origin moves into the transform's translation and text is drawn at (0, 0),
        // matching how the outline places it.
        if (transformed_) {
            win::XFORM at = world_;
            at.eDx = float(px);
            at.eDy = float(py);
            placed = win::SetWorldTransform(dc, &at) != 0;
            px = py = 0;
        }
        if (placed)
            win::ExtTextOutW(dc, px, py, 0, nullptr, text.data(), win::UINT(text.size()), nullptr);
        // The identity transform is restored before the old graphics mode is set back, as GDI
        // requires for returning to the compatible mode.
        if (transformed_) {
            const win::XFORM identity{1, 0, 0, 1, 0, 0};
            win::SetWorldTransform(dc, &identity);
            win::SetGraphicsMode(dc, previousMode);
        }
        if (previous)
            win::SelectObject(dc, previous);
    }

    Ref<FontDict> composite_;
    const CidUnicodeTable* table_;
    std::string family_;
    std::string collection_;
    win::LOGFONTA logFont_{};
    // Owned by the font and released in deleteFont.
    win::HFONT font_;
    // Starts dirty, so the first draw or outline builds the font.
    bool dirty_ = true;
    // The text matrix the current GDI font was built from; only its a, b, c and d are compared.
    Matrix fontMatrix_{};
    bool transformed_ = false;
    win::XFORM world_{1, 0, 0, 1, 0, 0};
    // The font's ascent in pixels from its text metrics; 0 when there is no font or no metrics.
    double ascent_ = 0;
    std::uint32_t textColor_ = 0;
};

std::string stringText(PdfObject* object) {
    const PdfString* s = asString(object);
    return s ? s->textValue().toUtf8() : std::string();
}

// The descendant's collection: "<Registry>-<Ordering>" and the ordering.
std::pair<std::string, std::string> collectionOf(const PdfDict& descendant) {
    // Without CIDSystemInfo both strings are empty, and cidUnicodeTable then returns null.
    PdfDict* info = asDict(descendant.get(names::CIDSystemInfo));
    if (!info)
        return {};
    const PdfName registryKey(WString(u"/Registry"));
    const std::string ordering = stringText(info->get(names::Ordering));
    return {stringText(info->get(registryKey)) + "-" + ordering, ordering};
}

}  // namespace

const CidUnicodeTable* collectionTable(const FontDict& composite) {
    const PdfDict* descendant = composite.descendant();
    return descendant ? cidUnicodeTable(collectionOf(*descendant).first) : nullptr;
}

std::unique_ptr<FontRenderer> loadInstalledCidFont(FontDict& composite, OutputDevice* device) {
    PdfDict* descendant = composite.descendant();
    if (!descendant)
        return nullptr;
    PdfDict* descriptor = asDict(descendant->get(names::FontDescriptor));
    // Fonts carrying a program of their own are declined here.
    if (descriptor && (descriptor->get(names::FontFile) || descriptor->get(names::FontFile2) ||
                       descriptor->get(names::FontFile3)))
        return nullptr;
    const auto [collection, ordering] = collectionOf(*descendant);
    const CidUnicodeTable* table = cidUnicodeTable(collection);
    // No table means another collection. Such a font is declined unless the composite has a CMap
    // and /ToUnicode and an Identity encoding.
    if (!table) {
        // Another collection: its CIDs reach characters through /ToUnicode
        // only where the codes are the CIDs.
        const CMap* cmap = composite.compositeCMap();
        const PdfName* encoding = asName(composite.get(names::Encoding));
        const std::u16string_view name =
            encoding ? encoding->textValue().view() : std::u16string_view();
        if (!cmap || !composite.toUnicode() ||
            (name != u"/Identity-H" && name != u"/Identity-V"))
            return nullptr;
    }
    std::string baseFont;
    if (const PdfName* name = asName(descendant->get(names::BaseFont)))
        baseFont = name->textValue().toUtf8().substr(1);
    std::uint32_t flags = 0;
    std::int32_t weight = 0;
    if (descriptor) {
        flags = std::uint32_t(asInt(descriptor->get(names::Flags), 0));
        const PdfName fontWeight(WString(u"/FontWeight"));
        weight = asInt(descriptor->get(fontWeight), 0);
    }
    const CidFaceStyle style = cidFaceStyle(baseFont, flags, weight);
    // Another collection gets an empty ordering, so its family carries the JP region.
    std::string family = installedCidFamily(table ? ordering : std::string(), style.serif);
    // For a known collection, a missing family still yields a font, which draws nothing and
    // reports the gap once. Other collections return null here.
    if (!familyInstalled(family)) {
        // Text of another collection is left to the substitute.
        if (!table)
            return nullptr;
        family.clear();
    }
    return std::make_unique<InstalledCidFont>(composite, table, std::move(family), style.bold,
                                              collection, device);
}

}  // namespace vistrel
