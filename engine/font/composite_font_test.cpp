#include "engine/font/composite_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/font/font_dict.h"
#include "engine/font/font_test_util.h"

namespace vistrel {
namespace {

using testing::FontTestDocument;
using testing::pdfStreamBody;

std::string at(const Matrix& m) {
    char text[64];
    std::snprintf(text, sizeof text, "%g %g", m.e, m.f);
    return text;
}

// A shown string of the given bytes, code 0 among them.
WString stringOf(const std::u16string& bytes) {
    WString out;
    const auto n = std::int32_t(bytes.size());
    if (out.setLength(n + 1)) {
        std::copy(bytes.begin(), bytes.end(), out.data());
        out.data()[n] = 0;
    }
    return out;
}

// A program renderer that logs each CID it is asked to draw and the text
// matrix it is drawn at.
class LoggingProgram final : public FontRenderer {
public:
    explicit LoggingProgram(std::vector<std::string>& log) : log_(log) {}
    bool showString(const WString& text) override {
        for (std::int32_t i = 0; i < text.size(); ++i)
            log_.push_back(std::to_string(int(text.at(i))) + " at " + at(textMatrix()));
        return true;
    }

private:
    std::vector<std::string>& log_;
};

// Where each glyph is drawn and where the text position ends, at size 10:
// along the line by the widths, or, in vertical writing, down the column by
// the vertical advances (character and word spacing added, the horizontal
// scale left out), each glyph drawn from the text position less its
// position vector.
TEST(CompositeFontTest, GlyphsArePlacedAlongTheLineOrDownTheColumn) {
    const std::string oneByteVertical =
        pdfStreamBody("/Type /CMap /WMode 1",
                      "1 begincodespacerange <00> <ff> endcodespacerange "
                      "1 begincidrange <00> <ff> 0 endcidrange");
    struct Case {
        const char* name;
        const char* encoding;
        const char* descendant;  // entries beside /W [65 [500]]
        double tc, tw, tz;
        Matrix tm;
        std::u16string bytes;
        std::vector<std::string> log;
        const char* end;
    };
    const Matrix upright{1, 0, 0, 1, 100, 200};
    const Case cases[] = {
        {"horizontal",
         "/Identity-H",
         "",
         0,
         0,
         100,
         upright,
         {0, 0x41, 0, 0x42},
         {"65 at 100 200", "66 at 105 200"},
         "115 200"},
        {"vertical defaults",
         "/Identity-V",
         "",
         0,
         0,
         100,
         upright,
         {0, 0x41, 0, 0x42},
         {"65 at 97.5 191.2", "66 at 95 181.2"},
         "100 180"},
        {"character spacing, horizontal scale",
         "/Identity-V",
         "",
         2,
         0,
         50,
         upright,
         {0, 0x41, 0, 0x42},
         {"65 at 98.75 191.2", "66 at 97.5 183.2"},
         "100 184"},
        {"/W2 and /DW2",
         "/Identity-V",
         "/DW2 [900 -1200] /W2 [65 [-500 100 700]]",
         0,
         0,
         100,
         upright,
         {0, 0x41, 0, 0x42},
         {"65 at 99 193", "66 at 95 186"},
         "100 183"},
        // The stream dictionary's /WMode; the one-byte code 32 takes the
        // word spacing down the column.
        {"embedded CMap",
         "3 0 R",
         "",
         0,
         3,
         100,
         upright,
         {0x20, 0x41},
         {"32 at 95 191.2", "65 at 97.5 184.2"},
         "100 183"},
        // A text matrix turned a quarter: the column runs along device x.
        {"turned",
         "/Identity-V",
         "",
         0,
         0,
         100,
         Matrix{0, 1, -1, 0, 100, 200},
         {0, 0x41, 0, 0x42},
         {"65 at 108.8 197.5", "66 at 118.8 195"},
         "120 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontTestDocument doc({std::string("<< /Type /Font /Subtype /Type0 /Encoding ") +
                                  c.encoding + " /DescendantFonts [2 0 R] >>",
                              std::string("<< /Type /Font /Subtype /CIDFontType2 /W [65 [500]] ") +
                                  c.descendant + " >>",
                              oneByteVertical});
        FontDict* dict = asFontDict(doc.object(1));
        ASSERT_NE(dict, nullptr);
        std::vector<std::string> log;
        CompositeFont font(*dict, Ref<FontHandle>(), std::make_unique<LoggingProgram>(log),
                           nullptr);
        font.setFontSize(10);
        font.setCharSpacing(c.tc);
        font.setWordSpacing(c.tw);
        font.setHorizontalScale(c.tz);
        font.setTextMatrix(c.tm, nullptr);
        EXPECT_EQ(font.writesVertically(), std::string(c.encoding) != "/Identity-H");
        EXPECT_TRUE(font.showString(stringOf(c.bytes)));
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(at(font.textMatrix()), c.end);
    }
}

}  // namespace
}  // namespace vistrel
