/*
 * Keeps the text state of one font and turns it into device terms: the font size, the horizontal
 * scale, the rise and the text matrix feed the rendering matrix, and the size and the text matrix
 * feed the device size and height. Each setter that changes one of these inputs recomputes what
 * depends on it, so showString and the measuring methods only read the cached results. Showing
 * text advances the text matrix glyph by glyph. Text below 6 device pixels becomes one light bar.
 * The stroking and clipping modes also collect the glyph outlines into shapes. Colours come from
 * the attached device and live until detach or destruction; the encoding is destroyed through the
 * deleter stored with it.
 */
#include "engine/render/content/font_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/constants/font_constants.h"
#include "engine/render/raster/output_device.h"
#include "engine/render/raster/shape.h"

namespace vistrel {

// Half away from zero by truncating x ± 0.5: 2.5 gives 3 and -2.5 gives -3. NaN is tested first
// because every comparison with it is false, and casting it to an integer is undefined behaviour.
std::int32_t roundToInt32(double x) {
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    if (std::isnan(x))
        return 0;
    const double r = x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
    if (r >= kMax)
        return std::numeric_limits<std::int32_t>::max();
    if (r <= kMin)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(r);
}

namespace {

// Callers widen to 64 bits before adding, so a sum such as a pen position plus a width cannot
// overflow before it is clamped.
std::int32_t clampToInt32(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Render modes: which of them stroke the outlines, fill the glyphs, add
// them to the clip.
bool strokesOutlines(std::int32_t mode) {
    return mode == 1 || mode == 2 || mode == 5 || mode == 6;
}
bool fillsGlyphs(std::int32_t mode) {
    // Mode 3 neither fills, strokes nor clips, so its glyphs are only advanced over.
    return mode == 0 || mode == 2 || mode == 4 || mode == 6;
}
bool clipsToOutlines(std::int32_t mode) {
    return mode >= 4 && mode <= 7;
}

}  // namespace

// When attachDevice fails, for example because the device makes no colour, the font stays
// detached.
FontRenderer::FontRenderer(const DoubleArray* widths, OutputDevice* device) {
    if (widths)
        widths_.assign(*widths);
    if (device)
        attachDevice(device, nullptr);
}

// The device is not detached here, but the colours it made are deleted.
FontRenderer::~FontRenderer() {
    destroyColors();
    destroyEncoding();
}

void FontRenderer::destroyColors() {
    delete foreground_;
    delete background_;
    delete scratch_;
    foreground_ = background_ = scratch_ = nullptr;
}

void FontRenderer::destroyEncoding() {
    // Without a deleter the encoding pointer is dropped but not destroyed.
    if (encoding_ && encodingDeleter_)
        encodingDeleter_(encoding_);
    encoding_ = nullptr;
    encodingDeleter_ = nullptr;
}

bool FontRenderer::attachDevice(OutputDevice* device, ContentInterpreter* /*interpreter*/) {
    if (device_ || !device)
        return false;
    // Held in unique_ptrs so that a failed third NewColor frees the first two and leaves every
    // member unchanged.
    std::unique_ptr<DeviceColor> foreground(device->NewColor());
    std::unique_ptr<DeviceColor> background(device->NewColor());
    std::unique_ptr<DeviceColor> scratch(device->NewColor());
    if (!foreground || !background || !scratch)
        return false;
    foreground->SetRgb(0, 0, 0);
    background->SetRgb(255, 255, 255);
    device_ = device;
    foreground_ = foreground.release();
    background_ = background.release();
    scratch_ = scratch.release();
    return true;
}

bool FontRenderer::detachDevice() {
    if (!device_)
        return false;
    device_ = nullptr;
    destroyColors();
    return true;
}

bool FontRenderer::trimCache(int /*level*/) {
    return false;
}

// --- Text position ---

void FontRenderer::moveText(double tx, double ty) {
    // Td moves in the line matrix's own space: with a = d = 2 and c = 0, moveText(10, 0) adds 20
    // to e.
    lineMatrix_.e += tx * lineMatrix_.a + ty * lineMatrix_.c;
    lineMatrix_.f += tx * lineMatrix_.b + ty * lineMatrix_.d;
    // The advances made since the start of the line are discarded.
    textMatrix_ = lineMatrix_;
    updateRenderingMatrix();
}

void FontRenderer::nextLine() {
    moveText(0.0, -leading_);
}

// The line matrix is left alone, so the next Td still starts from the start of the line.
void FontRenderer::translateTextMatrix(double tx, double ty) {
    textMatrix_.e += tx * textMatrix_.a + ty * textMatrix_.c;
    textMatrix_.f += tx * textMatrix_.b + ty * textMatrix_.d;
    updateRenderingMatrix();
}

// --- Showing ---

bool FontRenderer::showString(const WString& text) {
    if (deviceSize() < 6.0 && allowsTextBar()) {
        showStringAsBar(text);
        return true;
    }
    if (strokesOutlines(renderMode_) || clipsToOutlines(renderMode_))
        return showOutlined(text);
    for (std::int32_t i = 0; i < text.size(); ++i) {
        const std::uint16_t code = text.at(i);
        if (!showGlyph(code))
            return false;
        // Only the code 32 gets word spacing, whatever the font maps it to.
        if (code == 32)
            advance(wordSpacing_);
    }
    return true;
}

bool FontRenderer::showOutlined(const WString& text) {
    const std::int32_t mode = renderMode_;
    Shape* clip = clipsToOutlines(mode) ? clipOutlines_ : nullptr;
    std::unique_ptr<Shape> own;
    Shape* stroke = nullptr;
    // A shape from the caller takes precedence and is left unpainted. Without one, a shape owned
    // here is painted at the end. Without either shape or a device, nothing is stroked.
    if (strokesOutlines(mode) && strokeOutlines_) {
        stroke = strokeOutlines_;
    } else if (strokesOutlines(mode) && device_) {
        own = device_->NewShape();
        stroke = own.get();
    }
    // The glyphs are shown as in the filling mode, or only advanced over;
    // the subclasses read the mode, not its setter's side effects.
    renderMode_ = fillsGlyphs(mode) ? 0 : 3;
    bool shown = true;
    // Stops at the first glyph that fails; that glyph's outlines have already been appended.
    for (std::int32_t i = 0; i < text.size() && shown; ++i) {
        const std::uint16_t code = text.at(i);
        if (stroke) {
            // The shift is set before each append because outlinePoint reads the member, not a
            // parameter.
            outlineShift_ = 0.5;
            appendGlyphOutline(code, *stroke);
        }
        if (clip) {
            outlineShift_ = -0.5;
            appendGlyphOutline(code, *clip);
        }
        shown = showGlyph(code);
        if (shown && code == 32)
            advance(wordSpacing_);
    }
    // The caller's mode comes back whether or not every glyph was shown.
    renderMode_ = mode;
    if (own && !own->paths().empty()) {
        own->setPaintMode(Shape::Stroke);
        own->Paint(IntPoint(0, 0), *device_);
    }
    return shown;
}

IntPoint FontRenderer::outlinePoint(double x, double y) const {
    return IntPoint(roundCoord(x + outlineShift_), roundCoord(y + outlineShift_));
}

bool FontRenderer::appendGlyphOutline(std::uint16_t /*code*/, Shape& /*shape*/) {
    return false;
}

void FontRenderer::appendMappedPath(const Path& path, const double m[6], Shape& shape) const {
    const std::vector<PathPoint>& pts = path.points();
    auto map = [this, m](const PathPoint& p) {
        // Points are in thousandths of text space: with m = {12, 0, 0, 12, 100, 200}, the point
        // (500, 0) maps to (106, 200) before the shift.
        const double x = p.x * 0.001, y = p.y * 0.001;
        return outlinePoint(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
    };
    bool open = false;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const PathPoint& p = pts[i];
        switch (p.kind) {
            case PathPoint::Move:
                if (open)
                    shape.ClosePath();
                shape.MoveTo(map(p));
                open = false;
                break;
            case PathPoint::Curve:
                // A curve uses this point and the next two. With fewer than two points left, this
                // point adds nothing and the loop goes on.
                if (i + 2 < pts.size()) {
                    shape.CurveTo(map(p), map(pts[i + 1]), map(pts[i + 2]));
                    open = true;
                    i += 2;
                }
                break;
            default:
                // Line and Close points both draw a line to their point; a Close then closes the
                // contour.
                shape.LineTo(map(p));
                open = p.kind != PathPoint::Close;
                if (!open)
                    shape.ClosePath();
                break;
        }
    }
    // A glyph's contours are closed whether the program says so or not.
    if (open)
        shape.ClosePath();
}

bool FontRenderer::showGlyph(std::uint16_t code) {
    // With glyphWidth 0.5, font size 12 and character spacing 1, the text matrix moves by 7 text
    // units.
    advance(glyphWidth(code) * fontSize_ + charSpacing_);
    return true;
}

void FontRenderer::advance(double tx) {
    // Moves along the text matrix's x axis only, then rebuilds the rendering matrix so its origin
    // follows.
    textMatrix_.e += tx * textMatrix_.a;
    textMatrix_.f += tx * textMatrix_.b;
    updateRenderingMatrix();
}

bool FontRenderer::drawString(const WString& text, IntPoint point) {
    IntPoint pen = point;
    for (std::int32_t i = 0; i < text.size(); ++i) {
        const std::uint16_t code = text.at(i);
        if (!drawGlyph(code, pen))
            return false;
        pen.x = clampToInt32(std::int64_t(pen.x) + roundedWidth(code));
    }
    return true;
}

bool FontRenderer::drawGlyph(std::uint16_t /*code*/, IntPoint /*point*/) {
    return true;
}

void FontRenderer::showStringAsBar(const WString& text) {
    // The bar starts at the device origin from before the advance.
    const std::int32_t x0 = roundCoord(renderingMatrix_.e);
    const std::int32_t y0 = roundCoord(renderingMatrix_.f);
    for (std::int32_t i = 0; i < text.size(); ++i) {
        const std::uint16_t code = text.at(i);
        // The qualified call skips any subclass override, so the glyphs are advanced over and
        // never drawn.
        FontRenderer::showGlyph(code);
        if (code == 32)
            advance(wordSpacing_);
    }
    // An empty string shows nothing (the bar would otherwise take the width
    // of the device height).
    if (text.size() == 0 || !device_ || !scratch_)
        return;

    // The bar's size is the device displacement of the whole advance.
    std::int32_t w = roundCoord(renderingMatrix_.e - x0);
    std::int32_t h = roundCoord(renderingMatrix_.f - y0);
    // A horizontal advance: the bar rises from the baseline by the ascent
    // (device y grows downwards).
    if (h == 0)
        h = roundCoord(ascent() * -double(deviceHeight_));
    if (w == 0)
        w = clampCoord(deviceHeight_);
    // Text too small for its glyphs clips to its bar, as it paints one.
    if (clipsToOutlines(renderMode_) && clipOutlines_) {
        const IntRect bar(x0, y0, w, h, true);
        const double identity[6] = {1, 0, 0, 1, 0.5, 0.5};
        clipOutlines_->AddRectangle(bar, identity);
    }
    // The invisible modes clip but paint no bar.
    if (renderMode_ == 3 || renderMode_ == 7)
        return;

    // The stroke colour is saved in scratch_ because fillInColor puts it back from there.
    device_->GetStrokeColor(*scratch_);
    std::unique_ptr<DeviceColor> light = scratch_->clone();
    if (!light)
        return;
    int rgb[3];
    light->getRgb(rgb[0], rgb[1], rgb[2]);
    for (int& v : rgb)
        v = std::min(255, (v + 255) / 2);
    light->SetRgb(rgb[0], rgb[1], rgb[2]);
    fillInColor(IntRect(x0, y0, w, h, true), *light);
}

void FontRenderer::clearBox(std::int32_t x, std::int32_t y, std::int32_t width) {
    if (!device_ || !scratch_ || !background_)
        return;
    // Must come before fillInColor, which restores the stroke colour from scratch_.
    device_->GetStrokeColor(*scratch_);
    fillInColor(IntRect(x, y, width, deviceHeight_), *background_);
}

void FontRenderer::fillInColor(const IntRect& rect, const DeviceColor& color) {
    // The device's rectangle fill paints with its fill colour: the colour
    // is set as both stroke and fill colour for the one fill, and both are
    // put back (the stroke colour from the scratch colour the caller saved
    // it in).
    std::unique_ptr<DeviceColor> savedFill(device_->NewColor());
    // If no colour can be made, nothing is filled and the device's colours stay as they were.
    if (!savedFill)
        return;
    device_->GetFillColor(*savedFill);
    device_->SetStrokeColor(color);
    device_->SetFillColor(color);
    device_->FillRect(rect);
    device_->SetFillColor(*savedFill);
    device_->SetStrokeColor(*scratch_);
}

void FontRenderer::setCharHeight(double h) {
    // The device height then comes out near h times the length of the text matrix's (c, d) column.
    fontSize_ = ascent() * h;
    updateDeviceHeight();
    updateRenderingMatrix();
}

// --- Measuring ---

double FontRenderer::glyphWidth(std::uint16_t code) {
    // With widths_[code] = 0.6 and a horizontal scale of 50, the width is 0.3. Codes beyond the
    // table fall back to programAdvance, which is 0 in the base.
    if (code < widths_.count())
        return widths_[code] * horizontalScale_ * 0.01;
    return programAdvance(code);
}

std::int32_t FontRenderer::roundedWidth(std::uint16_t code) {
    // A width of 0.3 at a device height of 20 rounds to 6.
    return roundToInt32(glyphWidth(code) * deviceHeight_);
}

std::int32_t FontRenderer::glyphHeight(std::uint16_t /*code*/) {
    return deviceHeight_;
}

std::int32_t FontRenderer::stringWidth(const WString& text) {
    // The 64-bit sum is clamped after each code, so it cannot overflow; an empty string gives 0.
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < text.size(); ++i)
        sum = std::clamp<std::int64_t>(sum + roundedWidth(text.at(i)), INT32_MIN, INT32_MAX);
    return std::int32_t(sum);
}

std::int32_t FontRenderer::stringHeight(const WString& text) {
    std::int32_t height = 0;
    for (std::int32_t i = 0; i < text.size(); ++i) {
        const std::int32_t h = glyphHeight(text.at(i));
        // The first code sets the height even if it is negative; only an empty string keeps 0.
        if (i == 0 || h > height)
            height = h;
    }
    return height;
}

double FontRenderer::programAdvance(std::uint16_t /*code*/) {
    return 0.0;
}

// --- Colours ---

namespace {

void takeValue(const DeviceColor& from, DeviceColor* to) {
    std::uint32_t value = 0;
    // The value is copied only when the source gives one. A null target, as while detached, is
    // ignored.
    if (to && from.getValue(value))
        to->setValue(value);
}

}  // namespace

void FontRenderer::setForegroundFrom(const DeviceColor& color) {
    takeValue(color, foreground_);
}

void FontRenderer::setBackgroundFrom(const DeviceColor& color) {
    takeValue(color, background_);
}

// --- Text state ---

void FontRenderer::setCharSpacing(double tc) {
    charSpacing_ = tc;
}

void FontRenderer::setWordSpacing(double tw) {
    wordSpacing_ = tw;
}

void FontRenderer::setHorizontalScale(double tz) {
    // The device height does not depend on the horizontal scale, so only the rendering matrix is
    // rebuilt.
    horizontalScale_ = tz;
    updateRenderingMatrix();
}

void FontRenderer::setLeading(double tl) {
    // The leading is read only by nextLine, so nothing needs recomputing.
    leading_ = tl;
}

void FontRenderer::setFontSize(double size) {
    fontSize_ = size;
    updateDeviceHeight();
    updateRenderingMatrix();
}

void FontRenderer::setTextMatrix(const Matrix& tm, const Matrix* lm) {
    textMatrix_ = tm;
    lineMatrix_ = lm ? *lm : tm;
    updateDeviceHeight();
    updateRenderingMatrix();
}

void FontRenderer::setRenderMode(std::int32_t mode) {
    // Nothing is recomputed; showString reads the mode each time it runs.
    renderMode_ = mode;
}

void FontRenderer::setRise(double ts) {
    rise_ = ts;
    updateRenderingMatrix();
}

void FontRenderer::description(WString& /*text*/) const {}

const WString& FontRenderer::defaultEncodingName() const {
    return encodings::StandartEncoding;
}

void FontRenderer::updateRenderingMatrix() {
    const Matrix& t = textMatrix_;
    // With a scale of 100, a font size of 12 and an identity text matrix, a, b, c and d become 12,
    // 0, 0 and 12. A rise of 2 then adds 2 to f.
    const double a = horizontalScale_ * fontSize_ * 0.01;
    renderingMatrix_.a = a * t.a;
    renderingMatrix_.b = a * t.b;
    renderingMatrix_.c = fontSize_ * t.c;
    renderingMatrix_.d = fontSize_ * t.d;
    renderingMatrix_.e = rise_ * t.c + t.e;
    renderingMatrix_.f = rise_ * t.d + t.f;
}

void FontRenderer::updateDeviceHeight() {
    const Matrix& t = textMatrix_;
    // A font size of 10 with c = 0 and d = 2 gives a device size of 20; with an ascent of 0.8 the
    // device height is 25.
    deviceSize_ = fontSize_ * std::sqrt(t.c * t.c + t.d * t.d);
    // The size comes from the document (Tf, Tm): a non-finite one counts as
    // 0, and without a positive ascent there is no height to divide into.
    if (!std::isfinite(deviceSize_))
        deviceSize_ = 0.0;
    const double asc = ascent();
    deviceHeight_ = asc > 0.0 ? roundToInt32(deviceSize_ / asc) : 0;
}

}  // namespace vistrel
