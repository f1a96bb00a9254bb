// The transparency fixtures drawn as the control draws them, their colours
// probed at chosen points at zoom 1 and 2: constant alpha of fills, strokes,
// text and images, image and graphics-state soft masks, colour keys and
// JPEG 2000 opacity, groups and blend modes; text painted in patterns. Where
// a probe sits on something faint, the colour tells whether the alpha was
// applied once, twice or not at all.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/settings_store.h"
#include "engine/doc/pdf_catalog.h"
#include "engine/doc/pdf_page.h"
#include "engine/font/font_registry.h"
#include "engine/parser/pdf_document.h"
#include "engine/render/content/progress_sink.h"
#include "tests/support/pattern_text_probes.h"
#include "tests/support/test_files.h"
#include "tools/page_raster.h"
#include "tools/render_presets.h"

namespace vistrel {
namespace {

// A progress sink whose callbacks all do nothing, so the page renders in these tests report
// progress to no one.
class NoProgress : public ProgressSink {
public:
    void startProgressIndicator() override {}
    void stopProgressIndicator() override {}
    void setProgressIndicator(std::uint16_t) override {}
};

class TransparencyTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, starting rendering with the fonts folder the build
    // names so that every test here can draw pages.
    static void SetUpTestSuite() { startRendering(4, 4, WString::fromUtf8(VISTREL_FONTS_DIR)); }
};

// One expected colour: the pixel under (x, y) on a 1-based page of the file should read r, g, b
// (each 0 to 255) within the test's tolerance, and what labels the case in failure traces.
struct Probe {
    const char* file;
    int page;
    double x, y;  // points from the page's lower left corner (200 x 100)
    int r, g, b;
    const char* what;
};

// Keep each file's probes together and each page's probes in a row. expectColoursAtProbes parses a
// file once per run of consecutive probes naming it. It draws a page again whenever a probe's page
// differs from the probe before it. Split runs cost extra parses and renders but still check the
// same pixels.
const Probe kProbes[] = {
    {"alpha.pdf", 1, 35, 50, 255, 0, 0, "opaque red"},
    {"alpha.pdf", 1, 65, 50, 128, 0, 128, "blue at 0.5 over red"},
    {"alpha.pdf", 1, 100, 50, 128, 128, 255, "blue at 0.5 over the page"},
    {"alpha.pdf", 1, 150, 50, 191, 230, 191, "green stroke at 0.25"},
    {"alpha.pdf", 1, 100, 85, 255, 255, 255, "nothing drawn"},
    {"alpha.pdf", 2, 35, 45, 128, 128, 128, "Type 3 text at 0.5, its glyph's fill once"},
    {"alpha.pdf", 3, 65, 50, 128, 0, 128, "image at 0.5 over red"},
    {"alpha.pdf", 3, 100, 50, 128, 128, 255, "image at 0.5 over the page"},
    {"alpha.pdf", 4, 65, 50, 0, 0, 255, "alpha 1 paints opaque"},
    {"alpha.pdf", 4, 150, 50, 0, 153, 0, "stroke alpha 1"},
    {"alpha.pdf", 5, 65, 50, 128, 0, 128, "shading at 0.5 over red"},
    {"alpha.pdf", 5, 100, 50, 128, 128, 255, "shading at 0.5 over the page"},
    {"alpha.pdf", 5, 140, 50, 255, 255, 255, "shading clipped"},
    {"smask.pdf", 1, 30, 75, 255, 0, 0, "mask sample 255"},
    {"smask.pdf", 1, 70, 75, 255, 255, 255, "mask sample 0"},
    {"smask.pdf", 1, 110, 30, 0, 0, 255, "wider mask 0 over blue"},
    {"smask.pdf", 1, 130, 30, 0, 85, 170, "wider mask 85"},
    {"smask.pdf", 1, 150, 30, 0, 170, 85, "wider mask 170"},
    {"smask.pdf", 1, 170, 30, 0, 255, 0, "wider mask 255"},
    {"smask.pdf", 1, 30, 25, 255, 255, 255, "mask decoded inverted: 255 clear"},
    {"smask.pdf", 1, 70, 25, 255, 0, 0, "mask decoded inverted: 0 opaque"},
    {"smask.pdf", 1, 140, 75, 128, 0, 128, "premultiplied over a matte"},
    {"gsmask.pdf", 1, 50, 50, 0, 0, 255, "luminosity white"},
    {"gsmask.pdf", 1, 150, 50, 255, 255, 255, "luminosity black"},
    {"gsmask.pdf", 1, 100, 95, 255, 255, 255, "the mask's drawing stays off the page"},
    {"gsmask.pdf", 2, 50, 50, 0, 0, 255, "group black through an inverting transfer"},
    {"gsmask.pdf", 2, 150, 50, 255, 255, 255, "white backdrop through the transfer"},
    {"gsmask.pdf", 3, 50, 50, 0, 0, 255, "alpha where the group paints"},
    {"gsmask.pdf", 3, 150, 50, 255, 255, 255, "alpha where it does not"},
    {"gsmask.pdf", 4, 30, 70, 0, 0, 255, "mask under the matrix it was set with"},
    {"gsmask.pdf", 4, 80, 70, 255, 255, 255, "mask halved by that matrix"},
    {"gsmask.pdf", 4, 150, 25, 0, 0, 255, "/SMask /None"},
    {"groups.pdf", 1, 50, 50, 255, 128, 128, "group at 0.5: red"},
    {"groups.pdf", 1, 100, 50, 128, 255, 128, "group at 0.5: green knocks red out within it"},
    {"groups.pdf", 2, 100, 50, 128, 191, 64, "plain form: each box at 0.5"},
    {"groups.pdf", 3, 90, 50, 0, 255, 0, "group under a soft mask, white"},
    {"groups.pdf", 3, 110, 50, 255, 255, 255, "group under a soft mask, black"},
    {"groups.pdf", 4, 50, 50, 255, 128, 0, "knockout group: red at 0.5 over yellow"},
    {"groups.pdf", 4, 100, 50, 128, 128, 128, "knockout group: blue knocks red out"},
    {"groups.pdf", 4, 150, 50, 128, 128, 128, "knockout group: blue at 0.5 over yellow"},
    {"groups.pdf", 4, 100, 90, 255, 255, 0, "knockout group: its box elsewhere"},
    {"groups.pdf", 5, 30, 30, 51, 153, 230, "isolated: Multiply over nothing"},
    {"groups.pdf", 5, 65, 65, 51, 153, 0, "isolated: Multiply over the group's own box"},
    {"groups.pdf", 5, 130, 30, 128, 128, 140, "isolated at 0.5 over the page"},
    {"groups.pdf", 5, 165, 65, 128, 128, 26, "isolated at 0.5, both boxes"},
    {"groups.pdf", 5, 90, 90, 204, 102, 51, "isolated: the page where it draws nothing"},
    {"groups.pdf", 6, 30, 30, 41, 61, 46, "not isolated: Multiply over the page"},
    {"groups.pdf", 6, 65, 65, 41, 61, 0, "not isolated: Multiply over both"},
    {"groups.pdf", 7, 40, 50, 255, 128, 0, "knockout: red at 0.5 over yellow"},
    {"groups.pdf", 7, 80, 50, 128, 128, 128, "knockout: a nested group knocks red out"},
    {"groups.pdf", 7, 120, 50, 64, 191, 64, "knockout: within the nested group green over blue"},
    {"groups.pdf", 7, 155, 75, 128, 255, 0, "knockout: the nested group's green over yellow"},
    {"groups.pdf", 8, 15, 50, 188, 107, 69, "isolated: a faint box at 0.1 over the page"},
    {"groups.pdf", 8, 50, 50, 235, 245, 0, "isolated: Multiply over the faint box by its 0.1"},
    {"groups.pdf", 8, 80, 50, 255, 255, 0, "isolated: Multiply over nothing"},
    {"groups.pdf", 8, 150, 50, 209, 85, 58, "isolated: Screen at 0.5 over the faint box"},
    {"groups.pdf", 8, 180, 50, 217, 77, 38, "isolated: Screen at 0.5 over nothing"},
    {"blend.pdf", 1, 15, 72, 51, 153, 230, "Normal"},
    {"blend.pdf", 1, 39, 72, 41, 61, 46, "Multiply"},
    {"blend.pdf", 1, 63, 72, 214, 194, 235, "Screen"},
    {"blend.pdf", 1, 63, 27, 153, 51, 179, "Difference"},
    {"blend.pdf", 1, 183, 27, 208, 106, 55, "Luminosity named after an unknown mode"},
    {"blend.pdf", 1, 100, 50, 204, 102, 51, "the backdrop between cells"},
    {"keyed.pdf", 1, 60, 65, 255, 0, 0, "keyed pixel over red"},
    {"keyed.pdf", 1, 100, 65, 0, 255, 0, "pixel outside the key"},
    {"keyed.pdf", 1, 140, 65, 255, 255, 255, "keyed pixel over the page"},
    {"keyed.pdf", 1, 60, 30, 0, 0, 255, "a key of the wrong size keys nothing"},
    {"keyed.pdf", 2, 50, 75, 0, 0, 255, "index outside the key"},
    {"keyed.pdf", 2, 100, 75, 255, 0, 0, "keyed index"},
    {"keyed.pdf", 2, 150, 75, 255, 255, 0, "index outside the key, after it"},
    {"keyed.pdf", 2, 75, 30, 255, 0, 0, "16-bit sample within the key"},
    {"keyed.pdf", 2, 125, 30, 1, 1, 1, "16-bit sample of the same high byte beyond it"},
    {"keyed.pdf", 3, 25, 83, 0, 0, 255, "opacity 0 shows the box"},
    {"keyed.pdf", 3, 105, 83, 64, 0, 159, "opacity 128 over the box"},
    {"keyed.pdf", 3, 175, 83, 226, 0, 128, "opacity 240 over the box"},
    {"keyed.pdf", 4, 45, 85, 255, 0, 0, "inline: keyed pixel over red"},
    {"keyed.pdf", 4, 95, 85, 0, 255, 0, "inline: pixel outside the key"},
    {"keyed.pdf", 4, 145, 85, 255, 255, 255, "inline: keyed pixel over the page"},
    {"keyed.pdf", 4, 50, 62, 0, 0, 255, "inline: index outside the key"},
    {"keyed.pdf", 4, 90, 62, 255, 0, 0, "inline: keyed index"},
    {"keyed.pdf", 4, 150, 62, 255, 255, 0, "inline: index after the key"},
    {"keyed.pdf", 4, 75, 39, 255, 0, 0, "inline: 16-bit sample within the key"},
    {"keyed.pdf", 4, 125, 39, 1, 1, 1, "inline: 16-bit sample beyond it"},
    {"keyed.pdf", 4, 75, 16, 255, 0, 0, "inline: sample 0 keyed before Decode"},
    {"keyed.pdf", 4, 125, 16, 0, 0, 0, "inline: sample 255 decoded to black"},
    {"keyed.pdf", 5, 49, 82, 255, 0, 0, "JPEG 2000: keyed column"},
    {"keyed.pdf", 5, 150, 82, 192, 120, 144, "JPEG 2000: column outside the key"},
    {"keyed.pdf", 5, 27, 52, 0, 0, 255, "JPEG 2000: index outside the key"},
    {"keyed.pdf", 5, 83, 52, 255, 0, 0, "JPEG 2000: keyed index over red"},
    {"keyed.pdf", 5, 117, 52, 255, 255, 255, "JPEG 2000: keyed index over the page"},
    {"keyed.pdf", 5, 173, 52, 255, 0, 255, "JPEG 2000: index after the key"},
    {"keyed.pdf", 5, 18, 35, 255, 0, 0, "JPEG 2000: 16-bit sample within the key"},
    {"keyed.pdf", 5, 12, 23, 15, 15, 15, "JPEG 2000: 16-bit sample below it, same high byte"},
    {"keyed.pdf", 5, 187, 35, 226, 0, 128, "JPEG 2000: opacity in the data over keys"},
    {"indata.pdf", 1, 105, 83, 0, 0, 255, "an /SMask over the opacity in the data"},
    {"indata.pdf", 1, 175, 83, 0, 0, 255, "an /SMask over the opacity in the data, 240"},
};

// Checks the colours at the probes (of Probe or PatternTextProbe) within
// `tolerance`, each page drawn once a zoom (1 and 2) for the probes on it
// that follow one another; `pageHeight` gives a file's page height in
// points.
template <class Probe>
void expectColoursAtProbes(const std::string& folder, std::span<const Probe> probes,
                           double (*pageHeight)(const char* file), int tolerance) {
    // Each pass takes the run [first, end) of consecutive probes sharing a file. If a file has
    // probes at 0, 1 and 5 but probe 2 names another file, 0 and 1 form one run and 5 another.
    for (std::size_t first = 0; first < probes.size();) {
        const char* file = probes[first].file;
        std::size_t end = first + 1;
        while (end < probes.size() && std::string_view(probes[end].file) == file)
            ++end;
        // The whole file is read into memory and parsed from there; input and document must
        // outlive the catalog and the pages it hands out, so all three live for the run.
        const std::string bytes = testing::readFile(folder + "/" + file);
        MemoryInputStream input(bytes.data(), bytes.size());
        PdfDocument document(&input, false);
        PdfCatalog catalog(&document);
        // The height flips probe points, counted up from the lower left, into bitmap rows, counted
        // down from the top.
        const double height = pageHeight(file);
        for (const double zoom : {1.0, 2.0}) {
            // One bitmap per zoom, redrawn in place each time the probes move to another page.
            PageBitmap bitmap;
            int rendered = 0;
            for (const Probe& p : probes.subspan(first, end - first)) {
                SCOPED_TRACE(std::string(file) + " page " + std::to_string(p.page) + ", " + p.what +
                             ", zoom " + std::to_string(zoom));
                // rendered starts at 0, and pages are 1-based, so the first probe of each zoom
                // always draws its page.
                if (p.page != rendered) {
                    Ref<PdfPage> page = catalog.getPage(p.page);
                    ASSERT_NE(page.get(), nullptr);
                    NoProgress sink;
                    std::string why;
                    // An ASSERT failure returns from this function, so a page that fails to draw
                    // skips every probe left, of this file and of those after it.
                    ASSERT_TRUE(renderPageBitmap(*page, zoom, sink, bitmap, why)) << why;
                    rendered = p.page;
                }
                // At zoom 2 with height 100, the probe (65, 50) reads column int(130) = 130 and
                // row int((100 - 50) * 2) = 100; fractions are truncated, not rounded.
                const int x = int(p.x * zoom), y = int((height - p.y) * zoom);
                ASSERT_LT(x, bitmap.width());
                ASSERT_LT(y, bitmap.height());
                // Pixels are three bytes each, blue first and red last, so red is checked against
                // byte 2 and blue against byte 0.
                const std::uint8_t* px = bitmap.row(y) + x * 3;
                EXPECT_NEAR(px[2], p.r, tolerance);
                EXPECT_NEAR(px[1], p.g, tolerance);
                EXPECT_NEAR(px[0], p.b, tolerance);
            }
        }
        // The next run starts at the first probe naming another file.
        first = end;
    }
}

// Every transparency fixture page is 100 points high, so a lambda with no captures supplies that
// height; having no captures is what lets it convert to the plain function pointer the helper
// takes.
TEST_F(TransparencyTest, ColoursAtProbes) {
    expectColoursAtProbes(VISTREL_TRANSPARENCY_FIXTURE_DIR, std::span<const Probe>(kProbes),
                          [](const char*) { return 100.0; }, 2);
    // fontRegistry() may return null, so the purge is guarded; the same guard ends each test here.
    if (FontRegistry* registry = fontRegistry())
        registry->purge(-1);
}

// Text painted in patterns (tests/support/pattern_text_probes.h).
TEST_F(TransparencyTest, TextInPatternsAtProbes) {
    // These probes take their page heights per file from patternTextPageHeight and allow 3 levels
    // of difference per channel rather than 2.
    expectColoursAtProbes(VISTREL_SHADING_FIXTURE_DIR,
                          std::span<const testing::PatternTextProbe>(testing::kPatternTextProbes),
                          testing::patternTextPageHeight, 3);
    if (FontRegistry* registry = fontRegistry())
        registry->purge(-1);
}

// Groups nested as deep as forms go, each at an alpha or isolated, and a
// soft mask far larger than the page: drawn whole, within the work and
// memory the page may take.
TEST_F(TransparencyTest, DeepGroupsAndHugeMasksAreBounded) {
    // Both pages of bounds.pdf come from one parse; the catalog hands out page 1 here and page 2
    // below.
    const std::string bytes =
        testing::readFile(std::string(VISTREL_TRANSPARENCY_FIXTURE_DIR) + "/bounds.pdf");
    MemoryInputStream input(bytes.data(), bytes.size());
    PdfDocument document(&input, false);
    PdfCatalog catalog(&document);
    Ref<PdfPage> page = catalog.getPage(1);
    ASSERT_NE(page.get(), nullptr);
    // Zoom 6 draws the same page at 36 times the pixels of zoom 1, so the bound must hold as the
    // bitmap and masks grow.
    for (const double zoom : {1.0, 6.0}) {
        PageBitmap bitmap;
        NoProgress sink;
        std::string why;
        // cut starts true, so the check after the render passes only if renderPageBitmap writes
        // false, reporting that it drew the page whole.
        bool cut = true;
        ASSERT_TRUE(renderPageBitmap(*page, zoom, sink, bitmap, why, &cut)) << why;
        EXPECT_FALSE(cut);
        // The outermost bar at 0.99, and the mask's white group lets the
        // green box through whole.
        const std::uint8_t* bar = bitmap.row(int(20 * zoom)) + int(10.5 * zoom) * 3;
        // Blue near full and red under 10 is the bar drawn at 0.99 over the page.
        EXPECT_NEAR(bar[0], 255, 3);
        EXPECT_LT(bar[2], 10);
        // The box must be exactly pure green (red and blue 0, green 255), so no partial alpha from
        // the huge mask is allowed.
        const std::uint8_t* box = bitmap.row(int(75 * zoom)) + int(50 * zoom) * 3;
        EXPECT_EQ(box[2], 0);
        EXPECT_EQ(box[1], 255);
        EXPECT_EQ(box[0], 0);
    }
    // Isolated groups nested as deep, each of which draws its content two
    // or three times while a few are open (the deeper ones are drawn as
    // if not isolated): the page is drawn whole, each bar blue, the deeper
    // ones too (Multiply where the groups around them have drawn nothing
    // takes the bar as it is).
    Ref<PdfPage> nested = catalog.getPage(2);
    // Page 2 of the same document holds the deeply nested isolated groups.
    ASSERT_NE(nested.get(), nullptr);
    for (const double zoom : {1.0, 6.0}) {
        PageBitmap bitmap;
        NoProgress sink;
        std::string why;
        bool cut = true;
        // A page whose nested groups redraw their content many times must still finish within its
        // bound and report no cut.
        ASSERT_TRUE(renderPageBitmap(*nested, zoom, sink, bitmap, why, &cut)) << why;
        EXPECT_FALSE(cut);
        // Two bars, at 10.5 and 30.5 points across on row 50, must each be pure blue with no red,
        // at both zooms.
        for (const double x : {10.5, 30.5}) {
            const std::uint8_t* bar = bitmap.row(int(50 * zoom)) + int(x * zoom) * 3;
            // The x in the message tells which bar failed.
            EXPECT_EQ(bar[0], 255) << x;
            EXPECT_EQ(bar[2], 0) << x;
        }
    }
    // Fonts the two pages loaded are purged before the next test, as in the tests above.
    if (FontRegistry* registry = fontRegistry())
        registry->purge(-1);
}

}  // namespace
}  // namespace vistrel
