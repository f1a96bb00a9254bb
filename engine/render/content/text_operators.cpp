// The text object and text-showing operators. The current font keeps its own
// copy of the text state and of the text matrices in device terms, draws the
// glyphs and advances its own text position; these handlers keep the
// interpreter's text state and the font in step, and hand every shown string
// to the page's text lines (when capture is on) before the font draws it.
#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/constants/name_constants.h"
#include "engine/render/content/content_interpreter.h"
#include "engine/render/content/font_renderer.h"
#include "engine/render/content/matrix.h"
#include "engine/render/content/operators.h"
#include "engine/render/content/pattern_paint.h"
#include "engine/render/content/text_line_list.h"
#include "engine/render/content/transparency.h"
#include "engine/render/raster/output_device.h"
#include "engine/render/raster/shape.h"

namespace vistrel {
namespace {

// Records a string about to be shown, with the font's text matrix where it
// starts: only while capture is on and there is a font.
void capture(ContentInterpreter& in, const PdfString& string) {
    TextState* t = in.textState();
    TextLineList* lines = in.textLines();
    if (!in.capture() || !lines || !t || !t->font)
        return;
    FontRenderer* font = currentFont(in);
    if (!font)
        return;
    const Matrix start = font->textMatrix();
    lines->addShownText(string.textValue(), start, t->font.get(), t->fontDict.get());
}

// The render mode without the parts whose colour is a pattern (not painted):
// the fill goes from modes 0, 2, 4 and 6, the stroke from 1, 2, 5 and 6.
std::int32_t paintedMode(const GraphicsState& g, std::int32_t mode) {
    if (mode < 0 || mode > 7)
        return mode;
    // Each mode without its fill, and without its stroke.
    static constexpr std::int32_t kWithoutFill[8] = {3, 1, 1, 3, 7, 5, 5, 7};
    static constexpr std::int32_t kWithoutStroke[8] = {0, 3, 0, 3, 4, 7, 4, 7};
    if (g.fillPattern)
        mode = kWithoutFill[mode];
    if (g.strokePattern)
        mode = kWithoutStroke[mode];
    return mode;
}

// The device box a string may paint from the text position: each of its
// bytes a glyph at most three ems wide and high, with the spacings, the
// rise and the stroke's width.
IntRect textBox(ContentInterpreter& in, FontRenderer& font, const PdfString& string) {
    const TextState* t = in.textState();
    if (!t)
        return IntRect(-kCoordLimit, -kCoordLimit, 2 * kCoordLimit, 2 * kCoordLimit);
    const double em = std::abs(t->fontSize) * 3 + in.graphicsState().lineWidth;
    const double scale = std::abs(t->horizontalScaling) / 100;
    const double step = (em + std::abs(t->charSpacing) + std::abs(t->wordSpacing)) * scale;
    const double n = double(string.textValue().length());
    return deviceBox(font.textMatrix(), -em * scale, t->rise - em, (n + 1) * step,
                     t->rise + em);
}

// Captures and then shows a string with the current font. While a side's
// colour is a pattern, the font shows the string in the mode without that
// side, and the side is painted apart: a fill in a pattern within the
// glyphs' outlines (gathered as a clip gathers them), a stroke in a pattern
// along the outlines the font would stroke. A stroke in a colour over a fill
// in a pattern is gathered too and painted after the fill. Hidden optional
// content is shown in the invisible mode that keeps the clip, and not
// captured. Modes 4 to 7 add the glyphs to the text object's clip. Glyphs
// that paint themselves (Type 3 procedures) paint a pattern as their own
// fills and strokes do: nothing is taken from the mode for them.
void show(ContentInterpreter& in, const PdfString& string) {
    if (!in.hidden())
        capture(in, string);
    FontRenderer* font = currentFont(in);
    if (!font)
        return;
    const std::int32_t mode = font->renderMode();
    const bool ownPaint = font->paintsOwnGlyphs();
    std::int32_t shown = in.hidden() ? (mode >= 4 && mode <= 7 ? 7 : 3)
                         : ownPaint  ? mode
                                     : paintedMode(in.graphicsState(), mode);
    const GraphicsState& g = in.graphicsState();
    const bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    const bool strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    std::unique_ptr<Shape> outlines, strokeOutlines;
    if (!in.hidden() && in.device() && !ownPaint) {
        if (fills && g.fillPattern && g.fillPatternObject)
            outlines = in.device()->NewShape();
        const bool strokeInPattern = g.strokePattern && g.strokePatternObject;
        if (strokes && (strokeInPattern || (outlines && !g.strokePattern)))
            strokeOutlines = in.device()->NewShape();
    }
    // The font gathers the outlines it strokes (and paints none of them)
    // and, for a fill in a pattern, the glyphs' outlines as a clip.
    if (strokeOutlines) {
        static constexpr std::int32_t kWithStroke[8] = {2, 1, 2, 1, 6, 5, 6, 5};
        shown = kWithStroke[shown];
    }
    if (outlines && shown < 4)
        shown += 4;
    if (shown != mode)
        font->setRenderMode(shown);
    const bool clips = shown >= 4 && shown <= 7;
    if (clips)
        font->setClipOutlines(outlines ? outlines.get() : in.textClip());
    font->setStrokeOutlines(strokeOutlines.get());
    // Stroked text takes the stroke's alpha.
    const bool fontFills = shown == 0 || shown == 2 || shown == 4 || shown == 6;
    const bool invisible = shown == 3 || shown == 7;
    const double alpha = fontFills ? g.fillAlpha : g.strokeAlpha;
    // The box the string may paint in, from where it starts.
    const IntRect box = textBox(in, *font, string);
    std::optional<PaintBlend> blend;
    std::optional<OpaqueState> opaque;
    if (!invisible && paintsTransparent(in, alpha)) {
        blend.emplace(in, alpha, &box);
        // Glyph procedures paint inside the text's blend, not each again.
        if (blend->active())
            opaque.emplace(in);
    }
    font->showString(string.textValue());
    opaque.reset();
    blend.reset();
    font->setStrokeOutlines(nullptr);
    if (clips)
        font->setClipOutlines(nullptr);
    if (outlines) {
        PaintBlend fillBlend(in, g.fillAlpha, nullptr);
        paintPatternInShape(in, true, *outlines, 1);
    }
    if (strokeOutlines && !strokeOutlines->paths().empty()) {
        if (g.strokePattern) {
            PaintBlend strokeBlend(in, g.strokeAlpha, nullptr);
            paintPatternStroke(in, *strokeOutlines);
        } else if (OutputDevice* device = in.device()) {
            PaintBlend strokeBlend(in, g.strokeAlpha, &box);
            strokeOutlines->setPaintMode(Shape::Stroke);
            strokeOutlines->Paint(IntPoint(0, 0), *device);
        }
    }
    // Glyphs that also clip join the text object's clip.
    if (outlines && mode >= 4 && mode <= 7)
        if (Shape* clip = in.textClip())
            clip->takePaths(*outlines);
    if (shown != mode && currentFont(in) == font)
        font->setRenderMode(mode);
}

// T*: the line matrix moves down by the leading; the text matrix follows.
void nextLine(TextState& t) {
    t.lineMatrix = translated(t.lineMatrix, 0.0, -t.leading);
    t.textMatrix = t.lineMatrix;
}

// Pops the string operand of a showing operator: status 4 when there is
// none, 3 when it is no string.
std::int32_t popString(ContentInterpreter& in, ObjectRef& operand, PdfString*& string) {
    operand = in.operands().pop();
    if (!operand)
        return kStatusTooFewOperands;
    string = asString(operand.get());
    return string ? kStatusDone : kStatusWrongOperand;
}

}  // namespace

std::int32_t opBT(ContentInterpreter& in) {
    // Outlines left by a text object that never ended clip nothing.
    in.takeTextClip();
    if (TextState* t = in.textState()) {
        t->textMatrix = Matrix{};
        t->lineMatrix = Matrix{};
        if (FontRenderer* font = currentFont(in)) {
            const Matrix start = in.deviceMatrix();
            font->setTextMatrix(start, &start);
        }
    }
    in.setMode(kStateText);
    return kStatusDone;
}

// The glyphs the text object showed in render modes 4 to 7 become one clip
// with the current one; an object that showed none leaves the clip as it is.
std::int32_t opET(ContentInterpreter& in) {
    std::unique_ptr<Shape> clip = in.takeTextClip();
    if (clip && !clip->paths().empty() && in.device())
        in.device()->ClipToShape(*clip, GraphicsState::kClipNonZero);
    in.setMode(kStatePage);
    return kStatusDone;
}

std::int32_t opTf(ContentInterpreter& in) {
    const double size = FetchRealOperand(in.operands());
    Ref<PdfName> name = FetchNameOperand(in.operands());
    if (!name)
        return kStatusWrongOperand;
    PdfObject* resource = in.findResource(names::Font, *name);
    PdfObject* font = resource ? resource->direct() : nullptr;
    if (!font || font->kind() != kKindDict || font->classKind() != kClassFontDict)
        return kStatusWrongOperand;
    return selectFont(in, ObjectRef(std::move(name)), *static_cast<PdfDict*>(font), size);
}

std::int32_t selectFont(ContentInterpreter& in, ObjectRef key, PdfDict& fontDict, double size) {
    TextState* t = in.textState();
    if (!t)
        return kStatusDone;
    const Ref<PdfDict> held = Ref<PdfDict>::share(&fontDict);

    // The new font continues where the current one stands.
    Matrix tm, lm;
    if (FontRenderer* current = currentFont(in)) {
        tm = current->textMatrix();
        lm = current->lineMatrix();
    } else {
        tm = lm = multiply(t->textMatrix, in.deviceMatrix());
    }
    t->fontSize = size;
    t->fontDict = held;

    if (!in.fontUseMap()) {
        std::unique_ptr<FontUseMap> fonts(new FontUseMap);
        in.setFontUseMap(std::move(fonts));
    }
    FontUseMap* fonts = in.fontUseMap();
    t->font = Ref<FontHandle>::share(fonts ? fonts->get(*key) : nullptr);
    if (!t->font) {
        t->font = makeFont(fontDict, in);
        if (!t->font)
            return kStatusWrongOperand;
        if (FontRenderer* font = t->font->font())
            font->attachDevice(in.device(), &in);
        if (fonts)
            fonts->put(std::move(key), t->font);
    }

    FontRenderer* font = currentFont(in);
    if (!font)
        return kStatusDone;
    font->setWordSpacing(t->wordSpacing);
    font->setCharSpacing(t->charSpacing);
    font->setLeading(t->leading);
    font->setHorizontalScale(t->horizontalScaling);
    font->setRenderMode(t->renderMode);
    font->setRise(t->rise);
    font->setFontSize(size);
    font->setTextMatrix(tm, &lm);
    font->fillColorChanged();
    return kStatusDone;
}

std::int32_t opTj(ContentInterpreter& in) {
    ObjectRef operand;
    PdfString* string = nullptr;
    if (const std::int32_t status = popString(in, operand, string))
        return status;
    show(in, *string);
    return kStatusDone;
}

std::int32_t opTJ(ContentInterpreter& in) {
    ObjectRef operand = in.operands().pop();
    if (!operand)
        return kStatusTooFewOperands;
    PdfArray* array = asArray(operand.get());
    if (!array)
        return kStatusWrongOperand;
    TextState* t = in.textState();
    if (!t || !t->font)
        return kStatusDone;
    for (std::int32_t i = 0; i < array->count(); ++i) {
        PdfObject* element = array->at(i);
        if (PdfNumber* number = asNumber(element)) {
            // Thousandths of the font size, down the column in vertical
            // writing; the horizontal scaling does not enter. The text
            // state is looked up again: a Type 3 glyph shown before puts
            // back a saved copy of it ("q" ... "Q").
            t = in.textState();
            FontRenderer* font = currentFont(in);
            if (!t || !font)
                continue;
            const double move = number->realValue() * t->fontSize * -0.001;
            if (font->writesVertically())
                font->translateTextMatrix(0.0, move);
            else
                font->translateTextMatrix(move, 0.0);
        } else if (PdfString* string = asString(element)) {
            show(in, *string);
        }
    }
    return kStatusDone;
}

std::int32_t opquote(ContentInterpreter& in) {
    ObjectRef operand;
    PdfString* string = nullptr;
    if (const std::int32_t status = popString(in, operand, string))
        return status;
    TextState* t = in.textState();
    if (!t)
        return kStatusDone;
    nextLine(*t);
    if (FontRenderer* font = currentFont(in)) {
        font->nextLine();
        show(in, *string);
    }
    return kStatusDone;
}

std::int32_t opdquote(ContentInterpreter& in) {
    ObjectRef operand = in.operands().pop();
    const double ac = FetchRealOperand(in.operands());
    const double aw = FetchRealOperand(in.operands());
    TextState* t = in.textState();
    // The spacings are set before the string is looked at.
    if (t) {
        t->wordSpacing = aw;
        t->charSpacing = ac;
    }
    if (!operand)
        return kStatusTooFewOperands;
    PdfString* string = asString(operand.get());
    if (!string)
        return kStatusWrongOperand;
    if (!t)
        return kStatusDone;
    nextLine(*t);
    if (FontRenderer* font = currentFont(in)) {
        font->setWordSpacing(aw);
        font->setCharSpacing(ac);
        font->nextLine();
        show(in, *string);
    }
    return kStatusDone;
}

}  // namespace vistrel
