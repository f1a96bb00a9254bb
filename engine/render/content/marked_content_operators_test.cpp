#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/content/content_recording.h"
#include "engine/render/content/content_test_util.h"
#include "engine/render/content/page_renderer.h"

namespace vistrel {
namespace {

using test::Canvas;
using test::CanvasGdiDevice;
using test::streamObject;
using test::TestDocument;

// Object 5 is a group the document turns off, 6 one it leaves on, 7 a
// membership dictionary that wants both on; the forms and images draw
// the unit square (forms over 50 x 50 points).
const std::string kOptionalContent =
    "/OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [5 0 R] >> >>";

std::vector<std::string> objects(const std::string& content) {
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 200 200] ";
    const std::string image =
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 ";
    return {streamObject("", content),
            "<< /Type /OCG /Name (Off) >>",
            "<< /Type /OCG /Name (On) >>",
            "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>",
            streamObject(form + "/OC 5 0 R", "0 0 50 50 re f"),
            streamObject(form, "0 0 50 50 re f"),
            streamObject(form + "/Resources << /Properties << /Off 5 0 R >> >>", "/OC /Off BDC"),
            streamObject(form, "EMC EMC"),
            streamObject(image + "/OC 5 0 R", "x"),
            streamObject(image, "x")};
}

const std::string kResources =
    "/Contents 4 0 R /Resources << /Properties << /Off 5 0 R /On 6 0 R /AllOn 7 0 R "
    "/Inline << /Type /OCMD /OCGs 5 0 R >> /NoGroup << /Kind /Other >> >> "
    "/XObject << /HiddenForm 8 0 R /Form 9 0 R /Opens 10 0 R /Closes 11 0 R "
    "/HiddenImage 12 0 R /Image 13 0 R >> >>";

// The page (200 x 200 points) on a 20 x 20 canvas, with or without the
// optional content.
struct Page {
    Page(const std::string& content, bool optional)
        : doc(kResources, objects(content), "", optional ? kOptionalContent : "") {}
    // With a recording given, the render records or runs it.
    std::string picture(ContentRecording* recording = nullptr) {
        Canvas canvas(20, 20);
        CanvasGdiDevice device(canvas);
        const Matrix tenth{0.1, 0, 0, -0.1, 0, 20};
        renderPage(*doc.page(), device, &tenth, nullptr, 0, PageText::Collect, recording);
        return canvas.picture();
    }
    TestDocument doc;
};

std::string picture(const std::string& content, bool optional) {
    return Page(content, optional).picture();
}

// Each content draws as the content without what the document hides;
// `hides` tells that the same content draws otherwise without optional
// content (the case shows the hiding).
TEST(MarkedContentOperatorsTest, HiddenContentIsNotPainted) {
    const std::string unit = "q 100 0 0 100 0 0 cm ";
    const struct {
        std::string content;
        std::string shown;
        bool hides;
    } cases[] = {
        {"/OC /Off BDC 0 0 100 100 re f EMC 100 100 100 100 re f", "100 100 100 100 re f", true},
        {"/OC /On BDC 0 0 100 100 re f EMC", "0 0 100 100 re f", false},
        {"/OC /AllOn BDC 0 0 100 100 re f EMC", "", true},
        {"/OC /Inline BDC 0 0 100 100 re f EMC", "", true},
        // Markers that name nothing, or no group, and other tags show.
        {"/OC /Missing BDC 0 0 100 100 re f EMC", "0 0 100 100 re f", false},
        {"/OC /NoGroup BDC 0 0 100 100 re f EMC", "0 0 100 100 re f", false},
        {"/Span /Off BDC 0 0 100 100 re f EMC", "0 0 100 100 re f", false},
        {"/OC BDC 0 0 100 100 re f EMC", "0 0 100 100 re f", false},
        // Nesting: every EMC closes its own section.
        {"/OC /On BDC /OC /Off BDC 0 0 50 50 re f EMC 50 50 50 50 re f EMC 100 100 50 50 re f",
         "50 50 50 50 re f 100 100 50 50 re f", true},
        {"/OC /Off BDC /X BMC EMC /Y << /Z 1 >> BDC /OC /On BDC EMC EMC 0 0 50 50 re f EMC "
         "100 100 50 50 re f",
         "100 100 50 50 re f", true},
        {"/OC /Off BDC /OC /Off BDC EMC 0 0 50 50 re f EMC 100 100 50 50 re f",
         "100 100 50 50 re f", true},
        // A section that never closes hides the rest of the page.
        {"0 0 50 50 re f /OC /Off BDC 100 100 50 50 re f", "0 0 50 50 re f", true},
        // An EMC without a section is harmless.
        {"EMC EMC /OC /Off BDC EMC EMC 0 0 50 50 re f", "0 0 50 50 re f", false},
        // Sections in text objects.
        {"BT /OC /Off BDC ET 0 0 50 50 re f BT EMC ET 100 100 50 50 re f", "100 100 50 50 re f",
         true},
        // State set while hidden stays: colour, clip, line width.
        {"/OC /Off BDC 1 0 0 rg 0 0 50 50 re f EMC 100 100 50 50 re f",
         "1 0 0 rg 100 100 50 50 re f", true},
        {"/OC /Off BDC 0 0 200 200 re f 0 0 50 50 re W n EMC 1 0 0 rg 0 0 200 200 re f",
         "0 0 50 50 re W n 1 0 0 rg 0 0 200 200 re f", true},
        {"/OC /Off BDC 20 w 0 0 m 200 200 l S EMC 0 200 m 200 0 l S", "20 w 0 200 m 200 0 l S",
         true},
        // Forms: hidden by their /OC or the section they are drawn in.
        {"/HiddenForm Do", "", true},
        {"/OC /Off BDC /Form Do EMC", "", true},
        {"/OC /On BDC /Form Do EMC", "0 0 50 50 re f", false},
        // A form's sections stay in the form, both ways.
        {"/Opens Do 0 0 50 50 re f", "0 0 50 50 re f", false},
        {"/OC /Off BDC /Closes Do 0 0 50 50 re f EMC 100 100 50 50 re f", "100 100 50 50 re f",
         true},
        // Images: placeholders by default, hidden like anything painted.
        {unit + "/HiddenImage Do Q", "", true},
        {"/OC /Off BDC " + unit + "/Image Do Q EMC", "", true},
        {"/OC /Off BDC " + unit + "BI /W 1 /H 1 /CS /G /BPC 8 ID x EI Q EMC 0 0 50 50 re f",
         "0 0 50 50 re f", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string expected = picture(c.shown, true);
        EXPECT_EQ(picture(c.content, true), expected);
        EXPECT_EQ(picture(c.content, false) != expected, c.hides);
    }
}

// A second render of the page over the operations the first recorded
// hides the same content.
TEST(MarkedContentOperatorsTest, RecordedOperationsHideTheSame) {
    const std::string content =
        "/OC /Off BDC 1 0 0 rg 0 0 100 100 re f /Form Do EMC 100 100 100 100 re f /HiddenForm Do";
    Page page(content, true);
    ContentRecording recording(1 << 20);
    const std::string first = page.picture(&recording);
    ASSERT_EQ(recording.state(), ContentRecording::State::Whole);
    EXPECT_EQ(page.picture(&recording), first);
    EXPECT_EQ(first, picture("1 0 0 rg 100 100 100 100 re f", true));
}

}  // namespace
}  // namespace vistrel
