/*
 * Draws the strings of a composite font dictionary by passing each cut code either to the program
 * renderer as a CID or to a substitute font as one of its own codes. The composite keeps the text
 * state itself: the base FontRenderer holds the text matrix, sizes and spacings. The setters copy
 * that state to the program and the substitute, and each drawing loop points the drawing renderer
 * at every glyph's origin, then moves its own text position past the code. After a string, the
 * drawing renderer is put back at this font's text position so that the two stay in step between
 * strings.
 */
#include "engine/font/composite_font.h"

#include <string>
#include <vector>

#include "engine/font/cid_widths.h"
#include "engine/font/cmap.h"
#include "engine/font/font_encoding.h"
#include "engine/font/glyph_names.h"

namespace vistrel {

CompositeFont::CompositeFont(FontDict& dict, Ref<FontHandle> substitute,
                             std::unique_ptr<FontRenderer> program, OutputDevice* device)
    : FontRenderer(nullptr, nullptr),
      dict_(Ref<FontDict>::share(&dict)),
      substitute_(std::move(substitute)),
      program_(std::move(program)) {
    // The interpreter is not known yet at construction, so the device is attached with none.
    if (device)
        attachDevice(device, nullptr);
}

CompositeFont::~CompositeFont() = default;

FontRenderer* CompositeFont::substitute() const {
    // Asks the handle each time rather than caching the renderer, so a font the registry rebound
    // is picked up.
    return substitute_ ? substitute_->font() : nullptr;
}

FontEncoding* CompositeFont::encoding() const {
    FontRenderer* font = substitute();
    return font ? font->encoding() : nullptr;
}

bool CompositeFont::attachDevice(OutputDevice* device, ContentInterpreter* interpreter) {
    if (program_)
        program_->attachDevice(device, interpreter);
    if (FontRenderer* font = substitute())
        font->attachDevice(device, interpreter);
    return FontRenderer::attachDevice(device, interpreter);
}

bool CompositeFont::detachDevice() {
    if (program_)
        program_->detachDevice();
    if (FontRenderer* font = substitute())
        font->detachDevice();
    return FontRenderer::detachDevice();
}

bool CompositeFont::trimCache(int level) {
    FontRenderer* font = substitute_ ? substitute_->currentFont() : nullptr;
    // Computed before the return expression so the program is trimmed even when the substitute's
    // trim already makes the result true.
    const bool trimmed = program_ && program_->trimCache(level);
    return (font && font->trimCache(level)) || trimmed;
}

char16_t CompositeFont::substituteCode(std::uint32_t code) {
    // The map is built once, even when there is no encoding or name map yet; later calls then find
    // nothing.
    if (!codesMade_) {
        codesMade_ = true;
        const FontEncoding* encoding = this->encoding();
        const GlyphNameMap* values = glyphNameMap();
        // The lowest code of each value wins.
        for (std::int32_t c = 255; encoding && values && c > 0; --c) {
            // Code 0 is never entered, so 0 can stand for no substitute code.
            const WString& name = glyphNameOf(encoding, c);
            if (const char16_t u = name.empty() ? 0 : values->value(name))
                codes_[u] = char16_t(c);
        }
    }
    const CMap* toUnicode = dict_->toUnicode();
    std::u16string text;
    // Only a single UTF-16 unit is looked up, so ligatures, surrogate pairs and unmapped codes all
    // give 0.
    if (!toUnicode || !toUnicode->unicode(code, text) || text.size() != 1)
        return 0;
    const auto it = codes_.find(text[0]);
    return it == codes_.end() ? 0 : it->second;
}

bool CompositeFont::showString(const WString& text) {
    const CMap* cmap = dict_->compositeCMap();
    // A program renderer takes precedence over the substitute whenever the CMap could be read.
    if (program_ && cmap)
        return showCids(*cmap, text);
    FontRenderer* font = substitute();
    if (!font)
        return FontRenderer::showString(text);
    font->setClipOutlines(clipOutlines());
    font->setStrokeOutlines(strokeOutlines());
    if (!cmap) {
        font->setTextMatrix(textMatrix(), &lineMatrix());
        const bool shown = font->showString(text);
        // Unlike the CMap path, the text position is taken over from the substitute, which
        // advanced it by its own widths.
        FontRenderer::setTextMatrix(font->textMatrix(), &lineMatrix());
        return shown;
    }
    std::vector<std::uint8_t> bytes;
    stringBytes(text, bytes);
    const CidWidths& widths = dict_->cidWidths();
    const bool vertical = cmap->vertical();
    bool shown = true;
    for (std::size_t pos = 0; pos < bytes.size() && shown;) {
        const CharCode code = cmap->cut(bytes, pos);
        const std::uint32_t cid = cmap->cid(code);
        // Codes without a substitute code draw nothing but still advance the text position below.
        if (const char16_t drawn = substituteCode(code.code)) {
            // The text constructor reads up to the terminating zero.
            const char16_t one[2] = {drawn, 0};
            font->setTextMatrix(glyphOrigin(widths, cid, vertical), &lineMatrix());
            shown = font->showString(WString(one, 1));
        }
        advancePast(widths, cid, code, vertical);
    }
    // Returns the substitute to this font's text position, which advancePast has moved past every
    // code.
    font->setTextMatrix(textMatrix(), &lineMatrix());
    return shown;
}

bool CompositeFont::writesVertically() const {
    const CMap* cmap = dict_->compositeCMap();
    return cmap && cmap->vertical();
}

Matrix CompositeFont::glyphOrigin(const CidWidths& widths, std::uint32_t cid, bool vertical) const {
    Matrix at = textMatrix();
    if (!vertical)
        return at;
    // The glyph is drawn from its horizontal origin, which lies the
    // position vector (in glyph space: scaled as the glyph is) before the
    // vertical origin the text position stands at.
    const VerticalMetrics metrics = widths.vertical(cid);
    // Example: vx 0.25, vy 0.88, size 10, scale 100, upright matrix at (100, 200) give tx -2.5 and
    // ty -8.8, so the glyph is drawn at (97.5, 191.2); the offset goes through the matrix's linear
    // part, so a turned matrix moves it along the turned axes.
    const double tx = -metrics.vx * fontSize() * horizontalScale() * 0.01;
    const double ty = -metrics.vy * fontSize();
    at.e += tx * at.a + ty * at.c;
    at.f += tx * at.b + ty * at.d;
    return at;
}

void CompositeFont::advancePast(const CidWidths& widths, std::uint32_t cid, const CharCode& code,
                                bool vertical) {
    // Down the column by the vertical advance, which the horizontal scale
    // does not touch; else along the line by the width.
    double step = vertical ? widths.vertical(cid).w1 * fontSize()
                           : widths.width(cid) * horizontalScale() * 0.01 * fontSize();
    // Example: width 0.5, scale 100, size 10 and no spacing give a step of 5 along the line.
    step += charSpacing();
    // A two-byte code whose value is 32 does not count as a space.
    if (code.length == 1 && code.code == 32)
        step += wordSpacing();
    if (vertical)
        translateTextMatrix(0.0, step);
    else
        translateTextMatrix(step, 0.0);
}

bool CompositeFont::showCids(const CMap& cmap, const WString& text) {
    std::vector<std::uint8_t> bytes;
    stringBytes(text, bytes);
    program_->setClipOutlines(clipOutlines());
    program_->setStrokeOutlines(strokeOutlines());
    const CidWidths& widths = dict_->cidWidths();
    const bool vertical = cmap.vertical();
    bool shown = true;
    for (std::size_t pos = 0; pos < bytes.size() && shown;) {
        const CharCode code = cmap.cut(bytes, pos);
        const std::uint32_t cid = cmap.cid(code);
        // The renderer takes one 16-bit unit per glyph, so any CID above 0xFFFF is drawn as CID 0.
        const char16_t one[2] = {char16_t(cid <= 0xFFFF ? cid : 0), 0};
        program_->setTextMatrix(glyphOrigin(widths, cid, vertical), &lineMatrix());
        shown = program_->showString(WString(one, 1));
        // The failing code still advances the position before the loop stops, so later codes are
        // neither drawn nor advanced past.
        advancePast(widths, cid, code, vertical);
    }
    program_->setTextMatrix(textMatrix(), &lineMatrix());
    return shown;
}

// Prefers the program's description; with neither renderer the text is left unchanged.
void CompositeFont::description(WString& text) const {
    if (program_)
        program_->description(text);
    else if (FontRenderer* font = substitute())
        font->description(text);
}

void CompositeFont::readOptions() {
    if (program_)
        program_->readOptions();
    if (FontRenderer* font = substitute())
        font->readOptions();
}

// The state setters reach the substitute as well.
#define VISTREL_FORWARD(method, Type)                   \
    void CompositeFont::method(Type value) {            \
        FontRenderer::method(value);                    \
        if (program_)                                   \
            program_->method(value);                    \
        if (FontRenderer* font = substitute())          \
            font->method(value);                        \
    }

// Each setter updates this font's own state first, which advancePast and glyphOrigin read.
VISTREL_FORWARD(setForegroundFrom, const DeviceColor&)
VISTREL_FORWARD(setBackgroundFrom, const DeviceColor&)
VISTREL_FORWARD(setCharSpacing, double)
VISTREL_FORWARD(setWordSpacing, double)
VISTREL_FORWARD(setHorizontalScale, double)
VISTREL_FORWARD(setLeading, double)
VISTREL_FORWARD(setFontSize, double)
VISTREL_FORWARD(setRenderMode, std::int32_t)
VISTREL_FORWARD(setRise, double)

#undef VISTREL_FORWARD

void CompositeFont::setTextMatrix(const Matrix& tm, const Matrix* lm) {
    // Keeps both renderers at this font's position, so a string shown without a CMap starts where
    // this font stands.
    FontRenderer::setTextMatrix(tm, lm);
    if (program_)
        program_->setTextMatrix(tm, lm);
    if (FontRenderer* font = substitute())
        font->setTextMatrix(tm, lm);
}

void CompositeFont::strokeColorChanged() {
    if (program_)
        program_->strokeColorChanged();
    if (FontRenderer* font = substitute())
        font->strokeColorChanged();
}

void CompositeFont::fillColorChanged() {
    if (program_)
        program_->fillColorChanged();
    if (FontRenderer* font = substitute())
        font->fillColorChanged();
}

}  // namespace vistrel
