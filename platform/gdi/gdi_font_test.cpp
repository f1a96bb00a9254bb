/*
 * Checks the font calls against the values in the generated expectation tables: enumeration and
 * name lookup, metrics and extents, where ink lands for turned, stretched, bold and italic fonts
 * and under world transforms, Bezier outlines, clipping and bounds, coverage on every bitmap kind,
 * wide and glyph-index text, and faces added from files. Most tests follow one path: make a
 * Canvas, build a request with logFont, select it for a scope with Selected, draw with draw, then
 * compare inkBox with a box worked out from the expected glyph data scaled by em / unitsPerEm.
 * Fixture files are copied into a TempDir before AddFontResourceA, so a test can add, remove and
 * even delete its own path.
 */
#include "platform/gdi/gdi_font.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/font_face.h"
#include "platform/gdi/gdi_test_util.h"
#include "platform/gdi/scaled_font.h"
#include "tests/support/pinned_fonts.h"

namespace win {
namespace {

// Values read from the font files with fontTools (font_expectations.inc).
struct ExpectedMetrics {
    // The request the row describes: face name, weight, italic flag and the lfHeight handed to
    // logFont.
    const char* face;
    int weight, italic, height;
    // ascent, descent, cell height, internal and external leading, average
    // and maximum width
    LONG values[7];
};
// One row of kExpectedExtents: a request as in ExpectedMetrics and a text whose
// GetTextExtentPoint32A width must equal cx exactly, not within a pixel.
struct ExpectedExtent {
    const char* face;
    int weight, italic, height;
    const char* text;
    LONG cx;
};
// One glyph in design units: the byte that draws it, the em size and win ascent and descent that
// place the baseline, its outline box and advance, and the underline and strike-out strokes as a
// position above the baseline and a thickness.
struct ExpectedGlyph {
    const char* face;
    int weight, italic;
    char byte;
    int unitsPerEm, winAscent, winDescent;
    double box[4];  // xMin, yMin, xMax, yMax
    int advance;
    int underline[2];  // position, thickness
    int strikeout[2];
};
// One style of a family as the enumeration should report it. The test pairs rows with callbacks by
// position, so the rows of one family must be in the order the enumeration gives its styles.
struct ExpectedStyle {
    const char* family;
    int weight, italic, averageWidth, unitsPerEm;
};
#include "font_expectations.inc"
#include "mac_named_glyphs.inc"

// Folder of the test fonts, taken from a macro that must be defined when this file is compiled.
const std::filesystem::path kFixtures = VISTREL_FONT_FIXTURES;

class GdiFontTest : public testing::Test {
protected:
    // Called once, before the suite's first test, not before each test.
    static void SetUpTestSuite() { usePinnedFonts(); }
};

// Every other field stays zero: natural width, ANSI_CHARSET, DEFAULT_PITCH. The escapement is
// copied into the orientation too, although the layer turns glyphs with the baseline either way.
// strncpy copies at most LF_FACESIZE - 1 bytes, so the zeroed last byte keeps even a long name
// terminated.
LOGFONTA logFont(const char* face, LONG height, LONG weight = FW_NORMAL, bool italic = false,
                 LONG escapement = 0) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfEscapement = lf.lfOrientation = escapement;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// A font made and selected into a device context for a scope.
struct Selected {
    HDC dc;
    HFONT font;
    HGDIOBJ old;
    // Members are initialised in declaration order, so font already exists when the body selects
    // it and keeps the previous object in old for the destructor.
    Selected(HDC d, const LOGFONTA& lf) : dc(d), font(CreateFontIndirectA(&lf)) {
        old = SelectObject(dc, font);
    }
    // The previous object goes back in before the font is deleted: a font that is still selected
    // is not deleted (FreshDeviceContextHasADefaultFont checks this), so the reverse order would
    // leave it alive.
    ~Selected() {
        SelectObject(dc, old);
        DeleteObject(font);
    }
    // If GetTextMetricsA fails, EXPECT_TRUE marks the test failed without stopping it, and the
    // zeroed struct is answered.
    TEXTMETRICA metrics() const {
        TEXTMETRICA tm{};
        EXPECT_TRUE(GetTextMetricsA(dc, &tm));
        return tm;
    }
};

// A copy of one callback's arguments, taken inside the callback, so nothing later depends on how
// long the structs the pointers point to live.
struct Enumerated {
    LOGFONTA lf;
    NEWTEXTMETRICA tm;
    DWORD type;
};

// Collects the callbacks in the order they come. The lambda captures nothing, so it converts to
// the plain FONTENUMPROCA pointer, and the vector travels through the LPARAM. Answering 1 keeps
// the enumeration going; a null family lists one entry per family.
std::vector<Enumerated> enumerate(HDC dc, const char* family) {
    std::vector<Enumerated> r;
    EnumFontFamiliesA(
        dc, family,
        [](const LOGFONTA* lf, const NEWTEXTMETRICA* tm, DWORD type, LPARAM data) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the enumeration hands the pointer back as a number
            reinterpret_cast<std::vector<Enumerated>*>(data)->push_back({*lf, *tm, type});
            return 1;
        },
        reinterpret_cast<LPARAM>(&r));
    return r;
}

// Bounds of the pixels that differ from `background`; right and bottom
// exclusive.
struct Box {
    // The box starts inside out (left above right), so the first pixel sets all four edges, and
    // empty() stays true until a pixel has been added.
    long left = LONG_MAX, top = LONG_MAX, right = LONG_MIN, bottom = LONG_MIN;
    bool empty() const { return left > right; }
};

// Grows the box by every pixel that differs from the background, white by default. x + 1 and y + 1
// keep right and bottom exclusive: a single ink pixel at (3, 4) gives {3, 4, 4, 5}.
Box inkBox(const Canvas& cv, COLORREF background = 0xFFFFFF) {
    Box b;
    for (int y = 0; y < cv.height; ++y) {
        for (int x = 0; x < cv.width; ++x) {
            if (cv.pixel(x, y) != background) {
                b.left = std::min<long>(b.left, x);
                b.top = std::min<long>(b.top, y);
                b.right = std::max<long>(b.right, x + 1);
                b.bottom = std::max<long>(b.bottom, y + 1);
            }
        }
    }
    return b;
}

// True when no pixel differs from white.
bool blank(const Canvas& cv) {
    return inkBox(cv).empty();
}

// Sets the transparent mode before each draw, then draws the bytes with their cell's top left at
// (x, y), with no options and no spacing array.
void draw(HDC dc, int x, int y, const std::string& text) {
    SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(ExtTextOutA(dc, x, y, 0, nullptr, text.data(), UINT(text.size()), nullptr));
}

// A scratch folder removed at the end of the test.
struct TempDir {
    std::filesystem::path path;
    // The name joins the process id and the running test's name, so parallel test processes and
    // different tests never share a folder. It must be built inside a test, while
    // current_test_info() is set.
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("vistrel-fonts-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path);
    }
    // remove_all deletes the folder and everything the test copied into it, also when a failed
    // ASSERT returned from the test early.
    ~TempDir() { std::filesystem::remove_all(path); }
};

// For each family, picks the table rows of that family and pairs them with the enumerated styles
// by index, so the number of styles and their order must both match.
TEST_F(GdiFontTest, EnumeratesTheStylesOfAFamily) {
    const struct {
        const char* family;
        BYTE pitchAndFamily;
    } families[] = {
        {"Liberation Sans", FF_SWISS | VARIABLE_PITCH},
        {"Liberation Serif", FF_ROMAN | VARIABLE_PITCH},
        {"Liberation Mono", FF_MODERN | FIXED_PITCH},
    };
    Canvas cv(1, 1);
    for (const auto& f : families) {
        std::vector<const ExpectedStyle*> styles;
        for (const ExpectedStyle& s : kLiberationStyles) {
            if (std::strcmp(s.family, f.family) == 0)
                styles.push_back(&s);
        }
        std::vector<Enumerated> got = enumerate(cv.dc, f.family);
        // Stops the test before styles[i] is indexed out of range when the counts differ.
        ASSERT_EQ(got.size(), styles.size()) << f.family;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const Enumerated& e = got[i];
            const ExpectedStyle& s = *styles[i];
            EXPECT_STREQ(e.lf.lfFaceName, f.family);
            EXPECT_EQ(e.lf.lfWeight, s.weight) << f.family << " " << i;
            EXPECT_EQ(e.lf.lfItalic, s.italic) << f.family << " " << i;
            // The family class and the pitch are ORed into one byte, for example FF_SWISS |
            // VARIABLE_PITCH = 32 | 2 = 34.
            EXPECT_EQ(e.lf.lfPitchAndFamily, f.pitchAndFamily) << f.family;
            EXPECT_EQ(e.lf.lfCharSet, ANSI_CHARSET);
            EXPECT_EQ(e.type, TRUETYPE_FONTTYPE);
            // The enumerated metrics are in design units, so the em and the average width are the
            // face's own numbers, whatever pixel size is later asked for.
            EXPECT_EQ(e.tm.ntmSizeEM, UINT(s.unitsPerEm));
            EXPECT_EQ(e.tm.ntmAvgWidth, UINT(s.averageWidth)) << f.family << " " << i;
            EXPECT_EQ(e.tm.tmWeight, s.weight);
        }
    }
}

// Listing without a family must give exactly kSystemFamilies, in that order, each family once.
TEST_F(GdiFontTest, EnumeratesEveryFamilyOnce) {
    Canvas cv(1, 1);
    std::vector<std::string> names;
    for (const Enumerated& e : enumerate(cv.dc, nullptr))
        names.push_back(e.lf.lfFaceName);
    EXPECT_EQ(names,
              std::vector<std::string>(std::begin(kSystemFamilies), std::end(kSystemFamilies)));

    // The callback's answer 0 ends the enumeration.
    int calls = 0;
    // The callback answers 0 on its first call, so the enumeration stops after one call, and
    // EnumFontFamiliesA answers that last answer, 0.
    int answer = EnumFontFamiliesA(
        cv.dc, nullptr,
        [](const LOGFONTA*, const NEWTEXTMETRICA*, DWORD, LPARAM data) {
            ++*reinterpret_cast<int*>(data);  // NOLINT(performance-no-int-to-ptr)
            return 0;
        },
        reinterpret_cast<LPARAM>(&calls));
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(calls, 1);
}

// Names resolve without case and through aliases. A name that resolves must give the same complete
// TEXTMETRICA as the family it resolves to, at the same size.
TEST_F(GdiFontTest, ResolvesNamesWithoutCaseAndThroughAliases) {
    const struct {
        const char* asked;
        const char* family;  // null: no face of that name
    } cases[] = {
        {"liberation SANS", "Liberation Sans"},
        {"Arial", "Liberation Sans"},
        {"TIMES NEW ROMAN", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Wingdings", "D050000L"},
        {"No Such Face", nullptr},
    };
    Canvas cv(1, 1);
    for (const auto& c : cases) {
        std::vector<Enumerated> got = enumerate(cv.dc, c.asked);
        if (!c.family) {
            EXPECT_TRUE(got.empty()) << c.asked;
            // A font is still made, from another face.
            LOGFONTA lf = logFont(c.asked, -20);
            HFONT f = CreateFontIndirectA(&lf);
            EXPECT_TRUE(f);
            DeleteObject(f);
            continue;
        }
        ASSERT_FALSE(got.empty()) << c.asked;
        EXPECT_STREQ(got[0].lf.lfFaceName, c.family);
        // Each Selected is a temporary: it selects its font, reads the metrics, and restores and
        // deletes at the end of the full expression, so the two fonts are never selected at the
        // same time.
        TEXTMETRICA asked = Selected(cv.dc, logFont(c.asked, -33)).metrics();
        TEXTMETRICA real = Selected(cv.dc, logFont(c.family, -33)).metrics();
        // std::tie builds tuples of references, so a single == compares every field and a
        // difference in any one of them fails the case.
        auto fields = [](const TEXTMETRICA& m) {
            return std::tie(m.tmHeight, m.tmAscent, m.tmDescent, m.tmInternalLeading, m.tmExternalLeading,
                            m.tmAveCharWidth, m.tmMaxCharWidth, m.tmWeight, m.tmOverhang, m.tmDigitizedAspectX,
                            m.tmDigitizedAspectY, m.tmFirstChar, m.tmLastChar, m.tmDefaultChar, m.tmBreakChar,
                            m.tmItalic, m.tmUnderlined, m.tmStruckOut, m.tmPitchAndFamily, m.tmCharSet);
        };
        EXPECT_TRUE(fields(asked) == fields(real)) << c.asked;
    }
}

// Every metrics row must match exactly, with the italic flag and weight as asked and tmOverhang 0
// for every row, bold ones included. Each extent row must match its width exactly and have the
// font's cell height.
TEST_F(GdiFontTest, TextMetricsAndExtentsMatchTheFontFiles) {
    Canvas cv(1, 1);
    for (const ExpectedMetrics& m : kExpectedMetrics) {
        Selected s(cv.dc, logFont(m.face, m.height, m.weight, m.italic));
        TEXTMETRICA tm = s.metrics();
        LONG got[7] = {tm.tmAscent,          tm.tmDescent,         tm.tmHeight,
                       tm.tmInternalLeading, tm.tmExternalLeading, tm.tmAveCharWidth,
                       tm.tmMaxCharWidth};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(got[i], m.values[i]) << m.face << " " << m.height << " value " << i;
        EXPECT_EQ(tm.tmItalic, m.italic);
        EXPECT_EQ(tm.tmWeight, m.weight);
        EXPECT_EQ(tm.tmOverhang, 0);
    }
    for (const ExpectedExtent& e : kExpectedExtents) {
        Selected s(cv.dc, logFont(e.face, e.height, e.weight, e.italic));
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32A(cv.dc, e.text, int(std::strlen(e.text)), &size));
        EXPECT_EQ(size.cx, e.cx) << e.face << " " << e.height << " " << e.text;
        EXPECT_EQ(size.cy, s.metrics().tmHeight);
    }
}

// A width (lfWidth) stretches the glyphs along the baseline by its ratio to
// the average width the font has without one, whatever its sign; the
// emboldening and the slant stay as they are.
TEST_F(GdiFontTest, InkStaysInTheOutlineBox) {
    // A 100-pixel em drawn at (150, 150) on a 300 by 300 canvas leaves room on every side for the
    // turned cases.
    const int em = 100, x = 150, y = 150;
    const struct {
        int glyph;  // in kExpectedGlyphs
        LONG escapement;
        LONG weight;
        bool italic;
        double stretch = 1;  // 1: no width; below 0: a negative width
    } cases[] = {
        {0, 0, FW_NORMAL, false},
        {0, 900, FW_NORMAL, false},
        {0, 2700, FW_NORMAL, false},
        {1, 0, FW_NORMAL, false},
        {2, 0, FW_NORMAL, false},
        // The light face has no bold and no italic of its own, nor has the
        // symbol face (CFF outlines) a bold.
        {3, 0, FW_BOLD, false},
        {3, 0, 200, true},
        {4, 0, FW_BOLD, false},
        {0, 0, FW_NORMAL, false, 0.5},
        {0, 0, FW_NORMAL, false, 1.5},
        {0, 0, FW_NORMAL, false, -1.5},
        {0, 900, FW_NORMAL, false, 1.5},
        {2, 0, FW_NORMAL, false, 0.8},
        {3, 0, FW_BOLD, false, 1.5},
        {3, 0, 200, true, 0.6},
    };
    for (const auto& c : cases) {
        const ExpectedGlyph& g = kExpectedGlyphs[c.glyph];
        Canvas cv(300, 300);
        LOGFONTA lf = logFont(g.face, -em, c.weight, c.italic, c.escapement);
        // ratio is the stretch actually applied once the width is rounded. With a natural average
        // width of 45, stretch 1.5 asks lround(67.5) = 68, so ratio = 68 / 45 ≈ 1.511. Stretch
        // -1.5 asks -68, and abs gives the same ratio.
        double ratio = 1;
        if (c.stretch != 1) {
            // The natural width comes from a temporary font with no lfWidth; the font that draws
            // is made only after lfWidth is set.
            const LONG natural = Selected(cv.dc, lf).metrics().tmAveCharWidth;
            lf.lfWidth = LONG(std::lround(c.stretch * natural));
            ratio = std::abs(double(lf.lfWidth)) / natural;
        }
        Selected s(cv.dc, lf);
        if (c.stretch != 1) {
            // The average width is the width asked for, the emboldening
            // aside; advances stretch with the glyphs.
            const LONG bold = c.weight == FW_BOLD ? LONG(std::lround(em * font::kBoldStrength)) : 0;
            EXPECT_NEAR(s.metrics().tmAveCharWidth, std::abs(lf.lfWidth) + bold * (1 - ratio), 1)
                << c.stretch;
            SIZE size{};
            // &g.byte with a count of 1 measures the single byte without needing a terminator.
            ASSERT_TRUE(GetTextExtentPoint32A(cv.dc, &g.byte, 1, &size));
            // The one-byte advance is the design advance in pixels times the ratio, plus the bold
            // width, within a pixel for rounding.
            EXPECT_NEAR(size.cx, g.advance * double(em) / g.unitsPerEm * ratio + bold, 1)
                << c.stretch;
        }
        draw(cv.dc, x, y, std::string(1, g.byte));

        // Converts the design box to pixels with y up from the baseline; only x takes the width
        // ratio.
        const double scale = double(em) / g.unitsPerEm;
        double x0 = g.box[0] * scale * ratio, y0 = g.box[1] * scale;
        double x1 = g.box[2] * scale * ratio, y1 = g.box[3] * scale;
        // The emboldening is expected to widen the box to the right and raise its top by the bold
        // width, leaving the left and bottom edges where they were.
        if (c.weight == FW_BOLD) {
            x1 += em * font::kBoldStrength;
            y1 += em * font::kBoldStrength;
        }
        if (c.italic) {  // the glyph's corners lie at its lowest and highest points
            // The slant moves each x by its y times kObliqueSlant: the left edge by y0, which is
            // negative below the baseline, and the right edge by y1.
            x0 += y0 * font::kObliqueSlant;
            x1 += y1 * font::kObliqueSlant;
        }
        // The baseline lies round(winAscent * scale) pixels from the cell's top edge along the
        // cell's downward direction.
        const double ascent = std::round(g.winAscent * scale);
        double left, top, right, bottom;
        // Maps the box onto the bitmap, where y runs down. Unturned, the glyph's up becomes -y. At
        // 900 the baseline runs up the bitmap: glyph x goes to -y, glyph up goes to -x, and the
        // ascent offset moves to x. At 2700 both directions reverse.
        if (c.escapement == 0) {
            left = x + x0, right = x + x1, top = y + ascent - y1, bottom = y + ascent - y0;
        } else if (c.escapement == 900) {
            left = x + ascent - y1, right = x + ascent - y0, top = y - x1, bottom = y - x0;
        } else {
            left = x - ascent + y0, right = x - ascent + y1, top = y + x0, bottom = y + x1;
        }
        // Ink edges are compared with the floored or ceiled expected edges, allowing one pixel
        // either way for coverage at the edges and rounding.
        Box ink = inkBox(cv);
        std::string what = std::string(g.face) + " " + g.byte + " " + std::to_string(c.escapement) +
                           " " + std::to_string(c.stretch);
        EXPECT_NEAR(ink.left, std::floor(left), 1) << what;
        EXPECT_NEAR(ink.right, std::ceil(right), 1) << what;
        EXPECT_NEAR(ink.top, std::floor(top), 1) << what;
        EXPECT_NEAR(ink.bottom, std::ceil(bottom), 1) << what;
    }
}

// In the advanced graphics mode the world transform maps text onto the
// bitmap: the reference point, the glyphs and the underline. The H's stems
// reach its outline box's corners, so its ink covers the box as the
// transform maps it (with the underline, from the pen's start to its
// advance); extents stay in the text's own units, the bounds gather the
// pixels on the bitmap.
TEST_F(GdiFontTest, WorldTransformMapsTheText) {
    // Uses the first expected glyph at a 60-pixel em. plain is measured before any transform, so
    // the extent measured under the transform can be compared with it.
    const ExpectedGlyph& g = kExpectedGlyphs[0];
    const int em = 60;
    const double scale = double(em) / g.unitsPerEm;
    const double ascent = std::round(g.winAscent * scale);
    // Cosine and sine of 30 degrees for the turned cases.
    const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
    // Each XFORM lists eM11, eM12, eM21, eM22, eDx, eDy. The mirrored and upside-down cases add
    // 300 so the flipped text lands back on the 300-pixel canvas: x' = -x + 300.
    const struct {
        const char* what;
        XFORM xform;
        bool underline;
    } cases[] = {
        {"moved", {1, 0, 0, 1, 40.5f, -20}, false},
        {"stretched", {1.5f, 0, 0, 1, 10, 0}, false},
        {"squeezed and higher", {0.5f, 0, 0, 1.8f, 0, -60}, false},
        {"turned by 30 degrees", {float(c30), -float(s30), float(s30), float(c30), -20, 60}, false},
        {"skewed", {1, 0, -0.3f, 1, 30, 0}, false},
        {"mirrored", {-1, 0, 0, 1, 300, 0}, false},
        {"upside down", {1, 0, 0, -1, 0, 300}, false},
        {"stretched, underlined", {2, 0, 0, 1, -100, 0}, true},
        {"turned, underlined", {float(c30), -float(s30), float(s30), float(c30), -20, 60}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas cv(300, 300);
        LOGFONTA lf = logFont(g.face, -em);
        lf.lfUnderline = c.underline;
        Selected s(cv.dc, lf);
        SIZE plain{};
        ASSERT_TRUE(GetTextExtentPoint32A(cv.dc, &g.byte, 1, &plain));
        // Switching to the advanced mode answers the previous mode, which is the compatible mode
        // in a fresh context; the transform is set only after the switch.
        ASSERT_EQ(SetGraphicsMode(cv.dc, GM_ADVANCED), GM_COMPATIBLE);
        ASSERT_TRUE(SetWorldTransform(cv.dc, &c.xform));
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32A(cv.dc, &g.byte, 1, &size));
        // Extents stay in the text's own units, so the transform leaves the width as it was.
        EXPECT_EQ(size.cx, plain.cx);
        // Resets and enables the bounds, so they hold only what this one draw changes.
        SetBoundsRect(cv.dc, nullptr, DCB_RESET | DCB_ENABLE);
        const int x = 100, y = 100;
        draw(cv.dc, x, y, std::string(1, g.byte));

        // The glyph's box and the underline's in the text's coordinates
        // (left, top, right, bottom; y down from the baseline), then on the
        // bitmap.
        std::vector<std::array<double, 4>> boxes = {
            {g.box[0] * scale, -g.box[3] * scale, g.box[2] * scale, -g.box[1] * scale}};
        if (c.underline) {
            // The stroke's position above the baseline is negated for y down. Its thickness is at
            // least one pixel, so a stroke scaled to 0.4 pixels still covers one row.
            const double top = -std::round(g.underline[0] * scale);
            boxes.push_back({0, top, std::round(g.advance * scale),
                             top + std::max(1.0, std::round(g.underline[1] * scale))});
        }
        const double inf = std::numeric_limits<double>::infinity();
        double x0 = inf, x1 = -inf, y0 = inf, y1 = -inf;
        // Moves every corner of each box into the cell at (x, y), with the baseline at y + ascent,
        // and maps it as the layer does: px = x eM11 + y eM21 + eDx. Under a turn or a skew only
        // the mapped corners give the bounding box.
        for (const auto& b : boxes) {
            for (const double lx : {x + b[0], x + b[2]}) {
                for (const double ly : {y + ascent + b[1], y + ascent + b[3]}) {
                    const XFORM& w = c.xform;
                    const double px = lx * w.eM11 + ly * w.eM21 + w.eDx;
                    const double py = lx * w.eM12 + ly * w.eM22 + w.eDy;
                    x0 = std::min(x0, px), x1 = std::max(x1, px);
                    y0 = std::min(y0, py), y1 = std::max(y1, py);
                }
            }
        }
        // The identity transform goes back on before the result is inspected.
        const XFORM identity{1, 0, 0, 1, 0, 0};
        ASSERT_TRUE(SetWorldTransform(cv.dc, &identity));
        const Box ink = inkBox(cv);
        ASSERT_FALSE(ink.empty());
        EXPECT_NEAR(ink.left, std::floor(x0), 1);
        EXPECT_NEAR(ink.right, std::ceil(x1), 1);
        EXPECT_NEAR(ink.top, std::floor(y0), 1);
        EXPECT_NEAR(ink.bottom, std::ceil(y1), 1);
        RECT bounds{};
        GetBoundsRect(cv.dc, &bounds, 0);
        // The bounds may be larger than the ink, but they must contain every pixel of it.
        EXPECT_LE(bounds.left, ink.left);
        EXPECT_LE(bounds.top, ink.top);
        EXPECT_GE(bounds.right, ink.right);
        EXPECT_GE(bounds.bottom, ink.bottom);
    }
}

// The Bezier outline of a glyph: records that fill their contours, points
// spanning the glyph's box (TrueType and CFF faces), scaled by the matrix,
// the advance in the metrics; formats, buffers and matrices it refuses.
TEST_F(GdiFontTest, GlyphOutlinesSpanTheGlyphBox) {
    const int em = 100;
    // Converts to 16.16: 1.0 is 65536, whole >> 16 is the integer part and the low 16 bits are the
    // fraction, so 2.0 gives {0, 2}. For a negative value the shift rounds down, so -0.5 gives
    // value -1 and fract 32768, which value() reads back as -1 + 0.5.
    auto fixed = [](double v) {
        const long whole = std::lround(v * 65536);
        return FIXED{WORD(whole & 0xFFFF), short(whole >> 16)};
    };
    // Reads a FIXED back as a double, the inverse of fixed.
    auto value = [](FIXED f) { return f.value + f.fract / 65536.0; };
    for (const ExpectedGlyph& g : kExpectedGlyphs) {
        for (const double zoom : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(g.face) + " " + g.byte + " x" + std::to_string(zoom));
            Canvas cv(10, 10);
            Selected s(cv.dc, logFont(g.face, -em));
            const MAT2 m{fixed(zoom), fixed(0), fixed(0), fixed(zoom)};
            const UINT byte = std::uint8_t(g.byte);
            GLYPHMETRICS gm{};
            // A query for the size: no buffer and size 0 answer the bytes needed, which must be
            // more than one header because the test expects at least one contour for every glyph
            // in the table.
            const DWORD size = GetGlyphOutlineA(cv.dc, byte, GGO_BEZIER, &gm, 0, nullptr, &m);
            ASSERT_NE(size, GDI_ERROR);
            ASSERT_GT(size, sizeof(TTPOLYGONHEADER));
            SIZE extent{};
            // Even at zoom 2 the cell increment equals the one-byte extent, so the matrix does not
            // scale the increment.
            GetTextExtentPoint32A(cv.dc, &g.byte, 1, &extent);
            EXPECT_EQ(gm.gmCellIncX, extent.cx);

            std::vector<unsigned char> data(size);
            // One byte less than the needed size must answer GDI_ERROR; the exact size answers the
            // number of bytes written.
            EXPECT_EQ(GetGlyphOutlineA(cv.dc, byte, GGO_BEZIER, nullptr, size - 1, data.data(), &m),
                      GDI_ERROR);
            ASSERT_EQ(GetGlyphOutlineA(cv.dc, byte, GGO_BEZIER, nullptr, size, data.data(), &m),
                      size);
            double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
            auto grow = [&](const POINTFX& p) {
                x0 = std::min(x0, value(p.x));
                x1 = std::max(x1, value(p.x));
                y0 = std::min(y0, value(p.y));
                y1 = std::max(y1, value(p.y));
            };
            // Walks the buffer one contour at a time. Each header's cb covers the header and all
            // its records, and each record is a type and a count followed by that many POINTFX.
            // The walk must land exactly on each contour's end and finally on size. memcpy copies
            // each struct out of the byte buffer instead of casting its bytes.
            std::size_t at = 0;
            while (at < size) {
                TTPOLYGONHEADER h;
                std::memcpy(&h, data.data() + at, sizeof h);
                ASSERT_EQ(h.dwType, TT_POLYGON_TYPE);
                ASSERT_LE(at + h.cb, size);
                grow(h.pfxStart);
                std::size_t r = at + sizeof h;
                while (r < at + h.cb) {
                    WORD fields[2];
                    std::memcpy(fields, data.data() + r, sizeof fields);
                    // Only the two kinds of record may appear, and a curve record must hold whole
                    // cubic segments of three points each.
                    ASSERT_TRUE(fields[0] == TT_PRIM_LINE ||
                                (fields[0] == TT_PRIM_CSPLINE && fields[1] % 3 == 0));
                    r += sizeof fields;
                    for (WORD i = 0; i < fields[1]; ++i, r += sizeof(POINTFX)) {
                        POINTFX p;
                        std::memcpy(&p, data.data() + r, sizeof p);
                        grow(p);
                    }
                }
                ASSERT_EQ(r, at + h.cb);
                at = r;
            }
            // Points are in pixels scaled by the matrix, so the expected box is the design box
            // times zoom * em / unitsPerEm, and the tolerance grows with the zoom. With unitsPerEm
            // 2048 and zoom 2, a yMax of 1409 is expected near 1409 * 200 / 2048 = 137.6.
            const double scale = zoom * em / g.unitsPerEm;
            EXPECT_NEAR(x0, g.box[0] * scale, 1.5 * zoom);
            EXPECT_NEAR(y0, g.box[1] * scale, 1.5 * zoom);
            EXPECT_NEAR(x1, g.box[2] * scale, 1.5 * zoom);
            EXPECT_NEAR(y1, g.box[3] * scale, 1.5 * zoom);

            // GGO_METRICS fills gm and answers 0. Format 1 is neither format the call supports,
            // and a null matrix is refused.
            EXPECT_EQ(GetGlyphOutlineA(cv.dc, byte, GGO_METRICS, &gm, 0, nullptr, &m), 0u);
            EXPECT_EQ(GetGlyphOutlineA(cv.dc, byte, 1, &gm, 0, nullptr, &m), GDI_ERROR);
            EXPECT_EQ(GetGlyphOutlineA(cv.dc, byte, GGO_BEZIER, &gm, 0, nullptr, nullptr),
                      GDI_ERROR);
        }
    }
}

// Draws the glyph once underlined and once struck out. The stroke must fill exactly its thickness
// in rows at x + 2, left of the glyph's ink, and cover exactly [x, x + advance) along its top row.
TEST_F(GdiFontTest, UnderlineAndStrikeOutRunAlongTheAdvance) {
    const ExpectedGlyph& g = kExpectedGlyphs[0];
    const int em = 100, x = 20, y = 20;
    const double scale = double(em) / g.unitsPerEm;
    // The baseline and the advance in whole pixels, rounded from the scaled design values.
    const int baseline = y + int(std::round(g.winAscent * scale));
    const int advance = int(std::round(g.advance * scale));
    for (bool strike : {false, true}) {
        const int* stroke = strike ? g.strikeout : g.underline;
        // A stroke's position is its top edge above the baseline, so its top row is the baseline
        // minus the scaled position: with the baseline at row 111 and a scaled position of 20,
        // that is row 91.
        const int top = baseline - int(std::round(stroke[0] * scale));
        const int thickness = std::max(1, int(std::round(stroke[1] * scale)));
        Canvas cv(160, 160);
        LOGFONTA lf = logFont(g.face, -em);
        (strike ? lf.lfStrikeOut : lf.lfUnderline) = 1;
        Selected s(cv.dc, lf);
        EXPECT_EQ(strike ? s.metrics().tmStruckOut : s.metrics().tmUnderlined, 1);
        draw(cv.dc, x, y, std::string(1, g.byte));
        // Left of the glyph's ink only the stroke is drawn.
        for (int row = top - 2; row < top + thickness + 2; ++row) {
            // Rows inside the stroke must be pure black (0) and the rows just outside it untouched
            // white, so at this size the stroke has no partly covered rows.
            bool inStroke = row >= top && row < top + thickness;
            EXPECT_EQ(cv.pixel(x + 2, row), inStroke ? 0u : 0xFFFFFFu) << strike << " row " << row;
        }
        // Every column from the pen's start up to the advance is black on the stroke's top row.
        for (int col = x; col < x + advance; ++col)
            EXPECT_EQ(cv.pixel(col, top), 0u) << strike << " column " << col;
        // The column at x + advance and the one just left of x stay white.
        EXPECT_EQ(cv.pixel(x + advance, top), 0xFFFFFFu);
        EXPECT_EQ(cv.pixel(x - 1, top), 0xFFFFFFu);
    }
}

// Bold 120-pixel text drawn at y = -20 covers the whole clip rectangle, so any ink past the clip's
// edges would show in inkBox.
TEST_F(GdiFontTest, DrawsOnlyInsideTheClipRegion) {
    Canvas cv(200, 100);
    Selected s(cv.dc, logFont("Liberation Sans", -120, FW_BOLD));
    HRGN clip = CreateRectRgn(50, 20, 150, 80);
    // The region handle is deleted right after it is selected, and the clip is still expected to
    // hold for the draw.
    SelectClipRgn(cv.dc, clip);
    DeleteObject(clip);
    draw(cv.dc, 0, -20, "HHHH");
    Box ink = inkBox(cv);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, 50);
    EXPECT_GE(ink.top, 20);
    EXPECT_LE(ink.right, 150);
    EXPECT_LE(ink.bottom, 80);
}

// While enabled, a device context's bounding rectangle gathers every pixel
// text changed (plain, turned, underlined, beyond the coverage kept per
// glyph, clipped), within the bitmap and the clip; disabled, it gathers
// nothing.
TEST_F(GdiFontTest, BoundsGatherThePixelsTextChanged) {
    // The turned case is drawn near the bottom so it rises onto the canvas. The 400-pixel case at
    // (-30, -60) runs past the bitmap's edges, and the clipped case must keep the bounds inside
    // the clip.
    const struct {
        LONG em, escapement;
        bool underline, clip;
        int x, y;
    } cases[] = {
        {40, 0, false, false, 10, 10},   {40, 900, false, false, 60, 150},
        {40, 0, true, false, 10, 10},    {400, 0, false, false, -30, -60},
        {120, 0, false, true, -10, -20},
    };
    for (const auto& c : cases) {
        Canvas cv(200, 160);
        LOGFONTA lf = logFont("Liberation Sans", -c.em, FW_NORMAL, false, c.escapement);
        lf.lfUnderline = c.underline;
        Selected s(cv.dc, lf);
        if (c.clip) {
            HRGN clip = CreateRectRgn(50, 20, 150, 80);
            SelectClipRgn(cv.dc, clip);
            DeleteObject(clip);
        }
        // The answer is the state before the call: disabled and reset in a fresh context.
        EXPECT_EQ(SetBoundsRect(cv.dc, nullptr, DCB_RESET | DCB_ENABLE), DCB_DISABLE | DCB_RESET);
        RECT changed{};
        // Empties the bitmap's own change rectangle before the draw.
        GetBitmapChange(cv.bitmap, &changed, DCB_RESET);
        draw(cv.dc, c.x, c.y, "Hg");
        // r starts with nonzero values, so the test sees GetBoundsRect overwrite them.
        RECT r{1, 2, 3, 4};
        // Answers DCB_SET because the text changed pixels. DCB_RESET clears the bounds after r is
        // filled, so the next read answers DCB_RESET and an all-zero rectangle.
        EXPECT_EQ(GetBoundsRect(cv.dc, &r, DCB_RESET), UINT(DCB_SET)) << c.em;
        const Box ink = inkBox(cv);
        ASSERT_FALSE(ink.empty()) << c.em;
        // The bitmap's changed rectangle holds the ink too.
        GetBitmapChange(cv.bitmap, &changed, 0);
        EXPECT_LE(changed.left, ink.left) << c.em;
        EXPECT_LE(changed.top, ink.top) << c.em;
        EXPECT_GE(changed.right, ink.right) << c.em;
        EXPECT_GE(changed.bottom, ink.bottom) << c.em;
        EXPECT_LE(r.left, ink.left) << c.em;
        EXPECT_LE(r.top, ink.top) << c.em;
        EXPECT_GE(r.right, ink.right) << c.em;
        EXPECT_GE(r.bottom, ink.bottom) << c.em;
        // The bounds are kept inside the bitmap, or inside the clip when there is one.
        EXPECT_GE(r.left, c.clip ? 50 : 0) << c.em;
        EXPECT_GE(r.top, c.clip ? 20 : 0) << c.em;
        EXPECT_LE(r.right, c.clip ? 150 : cv.width) << c.em;
        EXPECT_LE(r.bottom, c.clip ? 80 : cv.height) << c.em;
        EXPECT_EQ(GetBoundsRect(cv.dc, &r, 0), UINT(DCB_RESET));
        EXPECT_EQ(r, (RECT{0, 0, 0, 0}));

        // Disabling answers the previous state, enabled and reset. A draw while disabled leaves
        // the bounds reset.
        EXPECT_EQ(SetBoundsRect(cv.dc, nullptr, DCB_DISABLE), DCB_ENABLE | DCB_RESET);
        draw(cv.dc, c.x, c.y, "Hg");
        EXPECT_EQ(GetBoundsRect(cv.dc, &r, 0), UINT(DCB_RESET));
    }
}

// Rectangles added by hand join what is there; a reset empties it first.
TEST_F(GdiFontTest, BoundsAccumulateAndReset) {
    Canvas cv(20, 20);
    // empty has zero width (left equals right), so adding it changes nothing.
    const RECT a{2, 3, 5, 7}, b{4, 1, 9, 6}, empty{5, 5, 5, 9};
    // Each call answers the state before it: reset before a is added, set afterwards, even after
    // the empty rectangle.
    EXPECT_EQ(SetBoundsRect(cv.dc, &a, DCB_ACCUMULATE), DCB_DISABLE | DCB_RESET);
    EXPECT_EQ(SetBoundsRect(cv.dc, &empty, DCB_ACCUMULATE), DCB_DISABLE | DCB_SET);
    SetBoundsRect(cv.dc, &b, DCB_ACCUMULATE);
    RECT r{};
    EXPECT_EQ(GetBoundsRect(cv.dc, &r, 0), UINT(DCB_SET));
    // The union of a and b: left min(2, 4) = 2, top min(3, 1) = 1, right max(5, 9) = 9, bottom
    // max(7, 6) = 7.
    EXPECT_EQ(r, (RECT{2, 1, 9, 7}));
    // DCB_RESET together with DCB_ACCUMULATE empties the bounds first and then adds b, so they
    // hold b alone.
    SetBoundsRect(cv.dc, &b, DCB_RESET | DCB_ACCUMULATE);
    EXPECT_EQ(GetBoundsRect(cv.dc, &r, DCB_RESET), UINT(DCB_SET));
    EXPECT_EQ(r, b);
    EXPECT_EQ(GetBoundsRect(cv.dc, &r, 0), UINT(DCB_RESET));
    // A null context answers 0, and so does a null rectangle pointer.
    EXPECT_EQ(SetBoundsRect(HDC(), nullptr, DCB_RESET), 0u);
    EXPECT_EQ(GetBoundsRect(cv.dc, nullptr, 0), 0u);
}

// The first kind's pixels become the reference, and every other kind must read back exactly the
// same colours.
TEST_F(GdiFontTest, DrawsTheSameCoverageOnEveryBitmap) {
    // White text on black: the grey level of each pixel is its coverage; a
    // second word over the first blends where they cross, with glyphs drawn
    // before and with glyphs drawn the first time.
    const CanvasKind kinds[] = {{24}, {32}, {32, false, true}, {8, true}, {8}};
    std::vector<COLORREF> reference;
    for (const CanvasKind& kind : kinds) {
        Canvas cv(120, 40, kind);
        PatBlt(cv.dc, 0, 0, cv.width, cv.height, BLACKNESS);
        Selected s(cv.dc, logFont("Liberation Serif", -30));
        SetTextColor(cv.dc, RGB(255, 255, 255));
        draw(cv.dc, 2, 2, "Vistrel");
        draw(cv.dc, 9, 6, "Vistrel");
        draw(cv.dc, 4, 9, "Lumbra");
        std::vector<COLORREF> pixels;
        for (int y = 0; y < cv.height; ++y) {
            for (int x = 0; x < cv.width; ++x)
                pixels.push_back(cv.pixel(x, y));
        }
        // On the first pass the reference must also hold full-coverage white and some partial
        // greys, so the comparison is never between two plain black canvases.
        if (reference.empty()) {
            reference = pixels;
            EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0xFFFFFFu), 0);
            EXPECT_NE(std::count_if(pixels.begin(), pixels.end(),
                                    [](COLORREF c) { return c != 0 && c != 0xFFFFFF; }),
                      0);
        }
        EXPECT_EQ(pixels, reference)
            << kind.bitsPerPixel << " " << kind.bottomUp << " " << kind.compatible;
        if (kind.bitsPerPixel == 8) {
            // Palette indices are the grey levels; full coverage is 255.
            const int stride = (cv.width + 3) & ~3;
            for (int y = 0; y < cv.height; ++y) {
                for (int x = 0; x < cv.width; ++x) {
                    // A bottom-up bitmap stores the last row first.
                    const int row = kind.bottomUp ? cv.height - 1 - y : y;
                    EXPECT_EQ(cv.bits[std::size_t(row) * stride + x],
                              GetRValue(reference[std::size_t(y) * cv.width + x]));
                }
            }
        }
    }
}

// Wide text reaches the face through its Unicode map: Latin text draws and
// measures as the same bytes do; a character beyond the ANSI code page
// draws its own glyph; a character the face lacks (alone or as a surrogate
// pair) draws the missing glyph, and the glyph indices mark it for both
// units of a pair.
TEST_F(GdiFontTest, WideTextGoesThroughTheUnicodeMap) {
    // missing has one entry per UTF-16 unit: 0 stands for any nonzero index, and 0xFFFF for the
    // mark given to a character the face lacks. U+20000 is two units, and both carry the mark.
    const struct {
        const char16_t* text;
        const char* bytes;  // the same text as bytes; null when it has none
        std::vector<WORD> missing;
    } cases[] = {
        {u"Hg", "Hg", {0, 0}},
        {u"\u03A9\u0416", nullptr, {0, 0}},
        {u"\u4E00", nullptr, {0xFFFF}},
        {u"A\U00020000", nullptr, {0, 0xFFFF, 0xFFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        const int count = int(std::char_traits<char16_t>::length(c.text));
        Canvas wide(80, 40), bytes(80, 40);
        Selected s(wide.dc, logFont("DejaVu Sans", -24));
        SetBkMode(wide.dc, TRANSPARENT);
        EXPECT_TRUE(ExtTextOutW(wide.dc, 4, 4, 0, nullptr, c.text, UINT(count), nullptr));
        EXPECT_FALSE(blank(wide));
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(wide.dc, c.text, count, &size));
        EXPECT_GT(size.cx, 0);
        std::vector<WORD> indices(std::size_t(count), 1);
        ASSERT_EQ(GetGlyphIndicesW(wide.dc, c.text, count, indices.data(),
                                   GGI_MARK_NONEXISTING_GLYPHS),
                  DWORD(count));
        for (std::size_t i = 0; i < indices.size(); ++i) {
            if (c.missing[i] == 0)
                EXPECT_NE(indices[i], 0) << i;
            else
                EXPECT_EQ(indices[i], c.missing[i]) << i;
        }
        // Only the Latin case has a byte form to compare with, pixel by pixel and by extent.
        if (!c.bytes)
            continue;
        Selected b(bytes.dc, logFont("DejaVu Sans", -24));
        draw(bytes.dc, 4, 4, c.bytes);
        SIZE byteSize{};
        // Here the number of UTF-16 units equals the number of bytes, because every character in
        // the byte case is one unit.
        ASSERT_TRUE(GetTextExtentPoint32A(bytes.dc, c.bytes, count, &byteSize));
        EXPECT_EQ(size.cx, byteSize.cx);
        for (int y = 0; y < wide.height; ++y) {
            for (int x = 0; x < wide.width; ++x)
                ASSERT_EQ(wide.pixel(x, y), bytes.pixel(x, y)) << x << "," << y;
        }
    }
}

// The outline of a character is the outline of the byte that draws the
// same glyph; text drawn through a world transform before leaves it
// untransformed. A character beyond the code page has one of its own, a
// value past Unicode none.
TEST_F(GdiFontTest, WideGlyphOutlinesAreThoseOfTheGlyphDrawn) {
    // Each FIXED is initialised as {fract, value}, so {0, 1} is 1.0 and the matrix is the
    // identity.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // Answers the outline's bytes, filled by a second call into a buffer of the queried size, or
    // an empty vector when the size query answers GDI_ERROR.
    const auto outline = [&](HDC dc, UINT c, bool wide) {
        const DWORD size = wide ? GetGlyphOutlineW(dc, c, GGO_BEZIER, nullptr, 0, nullptr, &identity)
                                : GetGlyphOutlineA(dc, c, GGO_BEZIER, nullptr, 0, nullptr, &identity);
        std::vector<unsigned char> data(size == GDI_ERROR ? 0 : size);
        if (!data.empty()) {
            EXPECT_EQ(wide ? GetGlyphOutlineW(dc, c, GGO_BEZIER, nullptr, size, data.data(),
                                              &identity)
                           : GetGlyphOutlineA(dc, c, GGO_BEZIER, nullptr, size, data.data(),
                                              &identity),
                      size);
        }
        return data;
    };
    Canvas cv(200, 200);
    Selected s(cv.dc, logFont("DejaVu Sans", -40));
    const std::vector<unsigned char> byteOutline = outline(cv.dc, 'g', false);
    ASSERT_FALSE(byteOutline.empty());
    EXPECT_EQ(outline(cv.dc, U'g', true), byteOutline);
    // Drawing through a quarter turn first must not carry that transform into the outline asked
    // for afterwards.
    ASSERT_EQ(SetGraphicsMode(cv.dc, GM_ADVANCED), GM_COMPATIBLE);
    const XFORM turned{0, 1, -1, 0, 100, 100};
    ASSERT_TRUE(SetWorldTransform(cv.dc, &turned));
    EXPECT_TRUE(ExtTextOutW(cv.dc, 0, 0, 0, nullptr, u"g", 1, nullptr));
    EXPECT_EQ(outline(cv.dc, U'g', true), byteOutline);
    EXPECT_GT(outline(cv.dc, U'\u0416', true).size(), sizeof(TTPOLYGONHEADER));
    // 0x110000 is one past the last Unicode code point, so it has no glyph and the call answers
    // GDI_ERROR.
    EXPECT_EQ(GetGlyphOutlineW(cv.dc, 0x110000, GGO_BEZIER, nullptr, 0, nullptr, &identity),
              GDI_ERROR);
}

// On an 8-bit section white text takes its coverage as the palette index
// only where the palette is the grey ramp; one colour in the ramp, at a
// level the text holds, sends the text through the nearest entries, and
// that entry is never written.
TEST_F(GdiFontTest, GreyLevelsAsIndicesOnlyWithTheGreyPalette) {
    // Both palettes use a 120 by 40 top-down section; stride rounds each row up to a multiple of
    // four bytes.
    const int w = 120, h = 40, stride = (w + 3) & ~3;
    const struct {
        const char* what;
        // Builds palette entry i. The grey palette ignores red; the second palette is built only
        // after the first pass has set red.
        RGBQUAD (*entry)(int i, int red);
        bool ramp;
    } palettes[] = {
        {"grey",
         [](int i, int) {
             return RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
         },
         true},
        {"grey but one level red",
         [](int i, int red) {
             return i == red ? RGBQUAD{0, 0, 255, 0} : RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
         },
         false},
    };
    std::vector<std::uint8_t> reference;
    // Stays -1 during the first pass, so no index can equal it until it is set.
    int red = -1;  // the grey level the text holds most often
    for (const auto& palette : palettes) {
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD colors[256];
        } info{};
        // A negative height makes the section top-down, at 8 bits per pixel and uncompressed.
        info.h = {sizeof(BITMAPINFOHEADER), w, -h, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
        // Fills all 256 entries from the palette's function, so the grey ramp maps index i to
        // level i.
        for (int i = 0; i < 256; ++i)
            info.colors[i] = palette.entry(i, red);
        HDC dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                          &bits, nullptr, 0);
        ASSERT_TRUE(bitmap && bits) << palette.what;
        HGDIOBJ old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, BLACKNESS);
        {
            Selected s(dc, logFont("Liberation Serif", -30));
            SetTextColor(dc, RGB(255, 255, 255));
            draw(dc, 2, 2, "Vistrel");
        }
        const auto* p = static_cast<const std::uint8_t*>(bits);
        const std::vector<std::uint8_t> indices(p, p + std::size_t(stride) * h);
        if (reference.empty()) {
            reference = indices;
            std::vector<int> counts(256);
            for (const std::uint8_t v : reference)
                ++counts[v];
            // The most frequent level with 0 (the background) and 255 (full coverage) left out,
            // because the search runs from begin() + 1 to end() - 1; red is therefore a
            // partial-coverage level.
            red = int(std::max_element(counts.begin() + 1, counts.end() - 1) - counts.begin());
            ASSERT_NE(counts[red], 0);
        }
        for (std::size_t i = 0; i < indices.size(); ++i) {
            // With the ramp every index must match the reference. With one red entry, pixels at
            // other levels still match, while pixels whose level was red must land on some other
            // entry.
            if (palette.ramp || reference[i] != red)
                EXPECT_EQ(indices[i], reference[i]) << palette.what << " " << i;
            else
                EXPECT_NE(indices[i], red) << palette.what << " " << i;
        }
        // The bitmap is deselected before it is deleted, and the context is deleted last.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
}

TEST_F(GdiFontTest, TextColourAndBackgroundMode) {
    Canvas cv(80, 80);
    // Each setter answers the previous value: the default text colour is 0 and the default mode is
    // OPAQUE. Mode 7 answers 0 and leaves the mode as it was, so the next call still answers
    // TRANSPARENT.
    EXPECT_EQ(SetTextColor(cv.dc, RGB(200, 0, 0)), 0u);
    EXPECT_EQ(SetTextColor(cv.dc, RGB(255, 0, 0)), RGB(200, 0, 0));
    EXPECT_EQ(SetBkMode(cv.dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(cv.dc, 7), 0);
    EXPECT_EQ(SetBkMode(cv.dc, OPAQUE), TRANSPARENT);
    Selected s(cv.dc, logFont("Liberation Sans", -80));
    // draw switches the mode to TRANSPARENT again before it draws.
    draw(cv.dc, 0, 0, "I");
    // The middle of the stem is fully covered.
    const ExpectedGlyph& g = kExpectedGlyphs[0];
    // A row 20 pixels above the baseline, which at an 80-pixel em lies round(winAscent * 80 /
    // unitsPerEm) rows below the top, inside the stem of the I.
    const int mid = int(std::round(g.winAscent * 80.0 / g.unitsPerEm)) - 20;
    Box ink = inkBox(cv);
    // The stem is sampled halfway between the ink's left and right edges.
    EXPECT_EQ(cv.pixel(int(ink.left + ink.right) / 2, mid), RGB(255, 0, 0));
}

TEST_F(GdiFontTest, FreshDeviceContextHasADefaultFont) {
    Canvas cv(1, 1);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(cv.dc, &tm));
    // The default font's cell height is 16 pixels, and extents made with it report that height
    // too.
    EXPECT_EQ(tm.tmHeight, 16);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(cv.dc, "abc", 3, &size));
    EXPECT_GT(size.cx, 0);
    EXPECT_EQ(size.cy, 16);

    // Font objects live in the handle table; a selected one is not deleted.
    std::size_t before = LiveObjectCount(HandleKind::Font);
    LOGFONTA lf = logFont("DejaVu Sans", -12);
    HFONT f = CreateFontIndirectA(&lf);
    // Creating a font adds exactly one live font object to the handle table.
    EXPECT_EQ(LiveObjectCount(HandleKind::Font), before + 1);
    HGDIOBJ old = SelectObject(cv.dc, f);
    // Deleting a font that is still selected answers FALSE and leaves it alive. Once it is
    // deselected, deletion succeeds and the count is back where it started.
    EXPECT_FALSE(DeleteObject(f));
    SelectObject(cv.dc, old);
    EXPECT_TRUE(DeleteObject(f));
    EXPECT_EQ(LiveObjectCount(HandleKind::Font), before);
    // A null request answers a null handle.
    EXPECT_FALSE(CreateFontIndirectA(nullptr));
}

TEST_F(GdiFontTest, HostileSizesDrawNothingBeyondTheCap) {
    // Only the -10000 case is expected to put ink on the 64-pixel canvas, from a draw placed far
    // above and to the left of it at (-900, -8000). In every case a font is still made, and its
    // cell height and extent width stay zero or more.
    const struct {
        LONG height;
        LONG escapement;
        bool drawn;
    } cases[] = {
        {-10000, 0, true},         {-10001, 0, false},         {INT_MIN, 0, false},
        {INT_MAX, INT_MIN, false}, {-2000000000, 1234, false}, {0, 0, false},
    };
    for (const auto& c : cases) {
        Canvas cv(64, 64);
        // Bold and italic, with each case's escapement, so the extreme sizes also go through the
        // emboldening and the slant.
        Selected s(cv.dc, logFont("Liberation Sans", c.height, FW_BOLD, true, c.escapement));
        ASSERT_TRUE(s.font) << c.height;
        TEXTMETRICA tm = s.metrics();
        EXPECT_GE(tm.tmHeight, 0) << c.height;
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(cv.dc, "HHHH", 4, &size));
        EXPECT_GE(size.cx, 0);
        // At the cap, the stem of the first H covers the bitmap.
        draw(cv.dc, -900, -8000, "HHHH");
        EXPECT_EQ(!blank(cv), c.drawn) << c.height << " " << c.escapement;
    }
}

TEST_F(GdiFontTest, GlyphsReachingFarFromTheirOriginAreNotDrawn) {
    // The fixture is copied first, so the test adds and removes a path of its own.
    TempDir dir;
    const std::string path = (dir.path / "Reaching.ttf").string();
    std::filesystem::copy_file(kFixtures / "Reaching.ttf", path);
    ASSERT_EQ(AddFontResourceA(path.c_str()), 1);
    for (const char* text : {"S", "u"}) {
        Canvas cv(100, 100);
        Selected s(cv.dc, logFont("Reaching", -50));
        draw(cv.dc, 10, 10, text);
        // Only "u" is expected to leave the canvas blank.
        EXPECT_EQ(blank(cv), *text == 'u') << text;
    }
    EXPECT_TRUE(RemoveFontResourceA(path.c_str()));
}

TEST_F(GdiFontTest, AddedFontIsFoundByFileNameAndFamilyUntilRemoved) {
    TempDir dir;
    // The file's name, without its extension, is one of the names the added face must answer to.
    const std::string path = (dir.path / "ABCDEF+Embedded.ttf").string();
    std::filesystem::copy_file(kFixtures / "Embedded.ttf", path);
    Canvas cv(200, 60);
    // Before the file is added, its name is unknown.
    EXPECT_TRUE(enumerate(cv.dc, "ABCDEF+Embedded").empty());
    // The subset keeps the metrics of its glyphs.
    auto measure = [&](const char* face) {
        Selected s(cv.dc, logFont(face, -40));
        TEXTMETRICA tm = s.metrics();
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(cv.dc, "Sub", 3, &size));
        return std::vector<LONG>{tm.tmAscent, tm.tmDescent, size.cx};
    };
    // Measurements from the system face the subset is expected to match.
    const std::vector<LONG> serif = measure("Liberation Serif");

    ASSERT_EQ(AddFontResourceA(path.c_str()), 1);
    EXPECT_EQ(SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0), 0);
    // The exact file name, the same name in another case, and the family name inside the file each
    // resolve to the single added face, which is reported under its family name.
    for (const char* name : {"ABCDEF+Embedded", "abcdef+embedded", "Vistrel Subset"}) {
        std::vector<Enumerated> got = enumerate(cv.dc, name);
        ASSERT_EQ(got.size(), 1u) << name;
        EXPECT_STREQ(got[0].lf.lfFaceName, "Vistrel Subset");
        EXPECT_EQ(measure(name), serif) << name;
    }
    LOGFONTA lf = logFont("ABCDEF+Embedded", -40);
    // kept is made while the face is still added, and is used after the face is removed and its
    // file deleted.
    HFONT kept = CreateFontIndirectA(&lf);
    ASSERT_TRUE(kept);

    // Added twice, it stays until removed twice.
    EXPECT_EQ(AddFontResourceA(path.c_str()), 1);
    // Adding the same path a second time answered 1 and takes a second reference, so a single
    // removal leaves the face findable.
    EXPECT_TRUE(RemoveFontResourceA(path.c_str()));
    EXPECT_EQ(enumerate(cv.dc, "ABCDEF+Embedded").size(), 1u);
    EXPECT_TRUE(RemoveFontResourceA(path.c_str()));
    EXPECT_TRUE(enumerate(cv.dc, "ABCDEF+Embedded").empty());
    EXPECT_TRUE(enumerate(cv.dc, "Vistrel Subset").empty());
    // A third removal answers FALSE, because no reference is left.
    EXPECT_FALSE(RemoveFontResourceA(path.c_str()));
    // After removal the name falls back to another face, so the measurements change.
    EXPECT_NE(measure("ABCDEF+Embedded"), serif);

    // A font made while the face was there keeps drawing with it.
    std::filesystem::remove(path);
    // kept draws after the file has been deleted.
    HGDIOBJ old = SelectObject(cv.dc, kept);
    draw(cv.dc, 5, 5, "Sub");
    SelectObject(cv.dc, old);
    DeleteObject(kept);
    EXPECT_FALSE(blank(cv));

    // An added face comes before the system's face of the same name.
    const std::string shadow = (dir.path / "Liberation Sans.ttf").string();
    // The shadow file's name equals a system family's name, so the added face wins that name.
    // After its removal, the four system styles come back.
    std::filesystem::copy_file(kFixtures / "Embedded.ttf", shadow);
    ASSERT_EQ(AddFontResourceA(shadow.c_str()), 1);
    std::vector<Enumerated> got = enumerate(cv.dc, "Liberation Sans");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(got[0].lf.lfFaceName, "Vistrel Subset");
    EXPECT_TRUE(RemoveFontResourceA(shadow.c_str()));
    EXPECT_EQ(enumerate(cv.dc, "Liberation Sans").size(), 4u);
}

TEST_F(GdiFontTest, AddedFontWithoutNamesIsFoundByFileName) {
    TempDir dir;
    // The file holds no family names, so its name without the extension is the only name, and the
    // enumeration reports it as the face name.
    const std::string path = (dir.path / "GHIJKL+Nameless.ttf").string();
    std::filesystem::copy_file(kFixtures / "Nameless.ttf", path);
    ASSERT_EQ(AddFontResourceA(path.c_str()), 1);
    Canvas cv(200, 60);
    std::vector<Enumerated> got = enumerate(cv.dc, "GHIJKL+Nameless");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(got[0].lf.lfFaceName, "GHIJKL+Nameless");
    // The subset's advances are Liberation Serif's.
    auto extent = [&](const char* face) {
        Selected s(cv.dc, logFont(face, -40));
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(cv.dc, "Sub", 3, &size));
        return size.cx;
    };
    // Widths must match exactly, and drawing with the face must put ink on the canvas.
    EXPECT_EQ(extent("GHIJKL+Nameless"), extent("Liberation Serif"));
    {
        Selected s(cv.dc, logFont("GHIJKL+Nameless", -40));
        draw(cv.dc, 5, 5, "Sub");
    }
    EXPECT_FALSE(blank(cv));
    EXPECT_TRUE(RemoveFontResourceA(path.c_str()));
}

TEST_F(GdiFontTest, RefusesFilesThatHoldNoFont) {
    TempDir dir;
    // Reads the whole font, so its first 200 bytes can make the truncated case.
    std::ifstream in(kFixtures / "Embedded.ttf", std::ios::binary);
    std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty.ttf", ""},
        {"text.ttf", "This is not a font.\n"},
        {"truncated.ttf", font.substr(0, 200)},
        {"pdf.ttf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n"},
    };
    for (const auto& c : cases) {
        std::string path = (dir.path / c.name).string();
        // The temporary ofstream writes, flushes and closes at the end of the statement, before
        // AddFontResourceA opens the file.
        std::ofstream(path, std::ios::binary) << c.content;
        EXPECT_EQ(AddFontResourceA(path.c_str()), 0) << c.name;
        // A path that was never added cannot be removed.
        EXPECT_FALSE(RemoveFontResourceA(path.c_str())) << c.name;
    }
    // A missing file, a folder and a null path also answer 0.
    EXPECT_EQ(AddFontResourceA((dir.path / "missing.ttf").c_str()), 0);
    EXPECT_EQ(AddFontResourceA(dir.path.c_str()), 0);
    EXPECT_EQ(AddFontResourceA(nullptr), 0);
}

}  // namespace

namespace font {

// gtest finds PrintTo by argument-dependent lookup in FaceInfo's namespace and uses it to print a
// FaceInfo when a comparison fails, so it must live in namespace font.
void PrintTo(const FaceInfo& i, std::ostream* os) {
    *os << "{" << i.family << " / " << i.typographicFamily << ", em " << i.unitsPerEm << ", weight "
        << i.weight << ", italic " << i.italic << ", fixed " << i.fixedPitch << ", class "
        << int(i.familyClass) << ", Latin-1 " << i.coversLatin1 << ", ascent " << i.ascent
        << ", descent " << i.descent << ", leading " << i.externalLeading << ", widths "
        << i.averageWidth << " " << i.maximumWidth << ", underline " << i.underlinePosition << " "
        << i.underlineThickness << ", strikeout " << i.strikeoutPosition << " "
        << i.strikeoutThickness << "}";
}

}  // namespace font

namespace {

// A face whose only character map is a Macintosh Roman one, with glyph
// names (from which FreeType makes up a Unicode map), takes its bytes
// through that map, and a byte the map leaves out through the glyph named as
// the byte's Mac Roman character.
TEST_F(GdiFontTest, AFaceWithOnlyAMacintoshMapIsReadThroughIt) {
    // Opens the fixture's first face directly, without the handle table, and checks the glyph each
    // of the 256 bytes reaches against the table from mac_named_glyphs.inc.
    const std::shared_ptr<font::Face> face = font::Face::open((kFixtures / "MacNamed.ttf").string(), 0);
    ASSERT_NE(face, nullptr);
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(face->glyphForByte(std::uint8_t(byte)), kMacNamedGlyphs[byte]) << "byte " << byte;
}

// The listing of the system's faces reads each face's info without opening
// it for drawing; what it reads is what a face opened for drawing has, for
// every face of the configuration and the fixtures (one without names, two
// reached through no Unicode map), and it refuses the faces opening refuses.
TEST_F(GdiFontTest, ListingReadsTheInfoOfOpenedFaces) {
    // Collects a (file, index) pair for every face fontconfig lists, from a newly loaded
    // configuration. An entry without a file is skipped, and a missing index leaves 0.
    std::vector<std::pair<std::string, int>> faces;
    FcConfig* config = FcInitLoadConfigAndFonts();
    ASSERT_NE(config, nullptr);
    // An empty pattern matches every face, and the object set limits each result to its file and
    // index.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            faces.emplace_back(reinterpret_cast<const char*>(file), index);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    for (const char* fixture :
         {"Embedded.ttf", "Nameless.ttf", "Symbol.ttf", "MacRoman.ttf", "MacNamed.ttf"})
        faces.emplace_back((kFixtures / fixture).string(), 0);
    faces.emplace_back((kFixtures / "Embedded.ttf").string(), 1);  // no such face

    // Made once and passed to every readInfo call.
    const std::shared_ptr<font::FreeType> library = font::FreeType::create();
    int covering = 0, opened = 0;
    for (const auto& [file, index] : faces) {
        SCOPED_TRACE(file + " " + std::to_string(index));
        const std::shared_ptr<font::Face> face = font::Face::open(file, index);
        const std::optional<font::FaceInfo> info = font::Face::readInfo(file, index, library);
        // readInfo must succeed exactly when open does, and then give an equal FaceInfo. The
        // ASSERT stops the loop before *info is read for a face that open refused.
        ASSERT_EQ(info.has_value(), face != nullptr);
        if (face) {
            EXPECT_EQ(*info, face->info());
            covering += info->coversLatin1;
            ++opened;
        }
    }
    // Faces of both kinds of coverage, the Dingbats and symbol sets among
    // them.
    EXPECT_GT(covering, 0);
    // Both kinds of coverage must occur: at least one opened face covers Latin-1 and at least one
    // does not.
    EXPECT_LT(covering, opened);
}

}  // namespace
}  // namespace win

namespace win {
namespace {

// Text by glyph index draws, measures and outlines the glyphs the bytes of
// their characters reach, in plain, bold (synthetic), turned and
// transformed fonts; indices the face does not have draw nothing, and the
// calls refuse what they do not do.
TEST_F(GdiFontTest, GlyphIndicesDrawAsTheCharactersTheyStandFor) {
    // glyphs lists, in the same order as bytes, the face's own glyph indices that the test expects
    // to draw exactly what those bytes draw.
    struct Case {
        const char* face;
        LONG weight;
        LONG escapement;
        bool world;
        std::string bytes;
        std::vector<WCHAR> glyphs;
    };
    const Case cases[] = {
        {"Liberation Serif", FW_NORMAL, 0, false, "AW", {36, 58}},
        {"Liberation Serif", FW_NORMAL, 900, false, "WA", {58, 36}},
        {"DejaVu Sans", FW_BOLD, 0, false, "gQ", {74, 52}},
        {"DejaVu Sans", FW_NORMAL, 0, true, "Qg", {52, 74}},
    };
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + c.bytes);
        Canvas byBytes(120, 120), byGlyphs(120, 120);
        Selected a(byBytes.dc, logFont(c.face, -40, c.weight, false, c.escapement));
        Selected b(byGlyphs.dc, logFont(c.face, -40, c.weight, false, c.escapement));
        // The world case puts the same skew on both contexts, so both drawings go through it.
        if (c.world) {
            const XFORM skew{1.0f, 0.0f, 0.4f, 1.2f, 0.0f, 0.0f};
            for (HDC dc : {byBytes.dc, byGlyphs.dc}) {
                SetGraphicsMode(dc, GM_ADVANCED);
                SetWorldTransform(dc, &skew);
            }
        }
        // byBytes gets its mode through draw; byGlyphs is drawn directly, so it sets TRANSPARENT
        // itself.
        SetBkMode(byGlyphs.dc, TRANSPARENT);
        draw(byBytes.dc, 40, 40, c.bytes);
        ASSERT_TRUE(ExtTextOutW(byGlyphs.dc, 40, 40, ETO_GLYPH_INDEX, nullptr, c.glyphs.data(),
                                UINT(c.glyphs.size()), nullptr));
        EXPECT_FALSE(blank(byGlyphs));
        // Every pixel must match: glyph-index text draws exactly what the bytes draw.
        int differing = 0;
        for (int y = 0; y < byBytes.height; ++y) {
            for (int x = 0; x < byBytes.width; ++x)
                differing += byGlyphs.pixel(x, y) != byBytes.pixel(x, y);
        }
        EXPECT_EQ(differing, 0);

        SIZE bytesExtent{}, glyphsExtent{};
        ASSERT_TRUE(
            GetTextExtentPoint32A(byBytes.dc, c.bytes.data(), int(c.bytes.size()), &bytesExtent));
        // GetTextExtentPointI takes WORD indices, so the WCHAR list is copied into WORDs.
        const std::vector<WORD> words(c.glyphs.begin(), c.glyphs.end());
        ASSERT_TRUE(
            GetTextExtentPointI(byGlyphs.dc, words.data(), int(words.size()), &glyphsExtent));
        EXPECT_EQ(glyphsExtent.cx, bytesExtent.cx);
        EXPECT_EQ(glyphsExtent.cy, bytesExtent.cy);

        // Only the first glyph's outline is compared: the glyph-index query must answer the byte
        // query's size and then the same bytes, with the same cell increment and black-box width.
        const UINT byte = std::uint8_t(c.bytes[0]);
        GLYPHMETRICS byteMetrics{}, glyphMetrics{};
        const DWORD size =
            GetGlyphOutlineA(byBytes.dc, byte, GGO_BEZIER, &byteMetrics, 0, nullptr, &identity);
        ASSERT_EQ(GetGlyphOutlineW(byGlyphs.dc, c.glyphs[0], GGO_BEZIER | GGO_GLYPH_INDEX,
                                   &glyphMetrics, 0, nullptr, &identity),
                  size);
        std::vector<unsigned char> fromByte(size), fromGlyph(size);
        GetGlyphOutlineA(byBytes.dc, byte, GGO_BEZIER, nullptr, size, fromByte.data(), &identity);
        ASSERT_EQ(GetGlyphOutlineW(byGlyphs.dc, c.glyphs[0], GGO_BEZIER | GGO_GLYPH_INDEX, nullptr,
                                   size, fromGlyph.data(), &identity),
                  size);
        EXPECT_EQ(fromGlyph, fromByte);
        EXPECT_EQ(glyphMetrics.gmCellIncX, byteMetrics.gmCellIncX);
        EXPECT_EQ(glyphMetrics.gmBlackBoxX, byteMetrics.gmBlackBoxX);
    }
}

TEST_F(GdiFontTest, GlyphIndicesTheFaceDoesNotHaveDrawNothing) {
    Canvas cv(100, 100);
    Selected s(cv.dc, logFont("Liberation Serif", -40));
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // The face has 673 glyphs.
    for (const WCHAR glyph : {WCHAR(673), WCHAR(0xFFFF)}) {
        // 673 is one past the last index and 0xFFFF the largest 16-bit one. Each draws nothing,
        // measures 0 wide and answers an empty outline of size 0.
        SCOPED_TRACE(int(glyph));
        EXPECT_TRUE(ExtTextOutW(cv.dc, 10, 10, ETO_GLYPH_INDEX, nullptr, &glyph, 1, nullptr));
        EXPECT_TRUE(blank(cv));
        const WORD index = glyph;
        SIZE extent{};
        ASSERT_TRUE(GetTextExtentPointI(cv.dc, &index, 1, &extent));
        EXPECT_EQ(extent.cx, 0);
        GLYPHMETRICS gm{};
        EXPECT_EQ(GetGlyphOutlineW(cv.dc, glyph, GGO_BEZIER | GGO_GLYPH_INDEX, &gm, 0, nullptr,
                                   &identity),
                  0u);
    }
    // What the calls do not do: other options, spacing arrays, indices
    // beyond 16 bits.
    const WCHAR a = 36;
    const int dx = 10;
    // ETO_GLYPH_INDEX with another option bit, with a spacing array, or with null text answers
    // FALSE each time and draws nothing.
    EXPECT_FALSE(ExtTextOutW(cv.dc, 10, 10, ETO_GLYPH_INDEX | 4, nullptr, &a, 1, nullptr));
    EXPECT_FALSE(ExtTextOutW(cv.dc, 10, 10, ETO_GLYPH_INDEX, nullptr, &a, 1, &dx));
    EXPECT_FALSE(ExtTextOutW(cv.dc, 10, 10, ETO_GLYPH_INDEX, nullptr, nullptr, 1, nullptr));
    EXPECT_TRUE(blank(cv));
    // 0x10000 does not fit a 16-bit glyph index, and a null matrix is refused for glyph indices
    // too.
    EXPECT_EQ(GetGlyphOutlineW(cv.dc, 0x10000, GGO_BEZIER | GGO_GLYPH_INDEX, nullptr, 0, nullptr,
                               &identity),
              GDI_ERROR);
    EXPECT_EQ(
        GetGlyphOutlineW(cv.dc, a, GGO_BEZIER | GGO_GLYPH_INDEX, nullptr, 0, nullptr, nullptr),
        GDI_ERROR);
    SIZE extent{};
    // A null glyph array with a nonzero count answers FALSE.
    EXPECT_FALSE(GetTextExtentPointI(cv.dc, nullptr, 1, &extent));
}

}  // namespace
}  // namespace win
