/*
 * Runs the bookkeeping for executing one page's content. It keeps the "q"/"Q" stacks, with a cap
 * past which saves are only counted, and hands the current graphics and text state to the device
 * and the current font after changes. It tracks marked-content hiding per run and saves or
 * restores it across nested runs. It caches the last dash list converted for the device, grants
 * work once per stream read, and refuses nested content that is already running or too deep.
 */
#include "engine/render/content/content_interpreter.h"

#include <algorithm>

#include "engine/doc/optional_content.h"
#include "engine/parser/pdf_stream.h"
#include "engine/render/content/font_renderer.h"
#include "engine/render/content/matrix.h"
#include "engine/render/raster/geometry.h"
#include "engine/render/raster/output_device.h"

namespace vistrel {

ContentInterpreter::ContentInterpreter(const OperatorStateMap& map, std::int32_t state,
                                       bool withTextState)
    : map_(&map), hasTextState_(withTextState) {
    // map_ is set in the initializer list before this call, so setMode can look the table up;
    // table_ stays null when the map has none for the state.
    setMode(state);
    link_ = Ref<InterpreterLink>::adopt(new InterpreterLink(this));
    graphics_.reset(new GraphicsState);
    if (!graphics_)
        return;
    if (withTextState) {
        text_.reset(new TextState);
        if (!text_) {
            graphics_.reset();
            return;
        }
    }
    // ok_ is set only once the graphics state, and the text state when asked for, have been made.
    ok_ = true;
}

ContentInterpreter::~ContentInterpreter() {
    // The link can outlive the interpreter while it is counted elsewhere; clearing it makes get()
    // return null for those holders.
    if (link_)
        link_->interpreter_ = nullptr;
    text_.reset();
    graphics_.reset();
    savedGraphics_.clear();
    savedText_.clear();
    operands_.clear();
}

Shape* ContentInterpreter::textClip() {
    // Made by the device on first use; without a device this stays null.
    if (!textClip_ && device_)
        textClip_ = device_->NewShape();
    return textClip_.get();
}

void ContentInterpreter::setDevice(OutputDevice* device) {
    device_ = device;
    if (device_)
        device_->setWorkMeter(&meter_);
    else
        meter_.detach();
}

bool ContentInterpreter::markedContentShown(PdfObject* marker) {
    if (!optional_ || !marker)
        return true;
    // The lookup reports how many groups it looked at, and each is charged as one operator: 3
    // groups cost 3 × 256 = 768 units.
    std::uint64_t terms = 0;
    const bool shown = optional_->visible(marker, terms);
    chargeWork(terms * kOperatorWork);
    return shown;
}

void ContentInterpreter::beginMarkedContent(bool hides) {
    ++marked_.open;
    // Only the outermost hiding section records its open count, so a hiding section nested inside
    // it cannot end the hiding early. For BDC(hides), BMC, EMC, EMC: open goes 1 (hiddenAt 1), 2,
    // 1, 0, and hiding ends at the last EMC.
    if (hides && !hidden_) {
        marked_.hiddenAt = marked_.open;
        hidden_ = true;
    }
}

void ContentInterpreter::endMarkedContent() {
    // A stray "EMC" does nothing, so it cannot close sections of the run that holds this one.
    if (marked_.open == 0)
        return;
    if (marked_.hiddenAt == marked_.open) {
        marked_.hiddenAt = 0;
        // Hiding falls back to whatever the holding run imposed.
        hidden_ = marked_.held;
    }
    --marked_.open;
}

ContentInterpreter::MarkedSections ContentInterpreter::enterMarkedRun() {
    const MarkedSections saved = marked_;
    // The nested run starts with no sections open and inherits the current hiding as held.
    marked_ = MarkedSections{0, 0, hidden_};
    return saved;
}

void ContentInterpreter::leaveMarkedRun(const MarkedSections& saved) {
    marked_ = saved;
    // Hidden again if the holder was hidden or had its own hiding section open.
    hidden_ = saved.held || saved.hiddenAt > 0;
}

void ContentInterpreter::setMode(std::int32_t state) {
    state_ = state;
    table_ = map_ ? map_->find(state) : nullptr;
}

PdfObject* ContentInterpreter::findResource(const PdfObject& category,
                                            const PdfObject& name) const {
    if (!resources_)
        return nullptr;
    // A category that is not a dictionary yields null, as does a missing name.
    PdfDict* dict = asDict(resources_->get(category));
    return dict ? dict->get(name) : nullptr;
}

void ContentInterpreter::setBaseMatrix(const Matrix& base) {
    base_ = base;
    updateDeviceMatrix();
}

void ContentInterpreter::updateDeviceMatrix() {
    // Without a graphics state the CTM counts as identity.
    deviceMatrix_ = multiply(graphics_ ? graphics_->ctm : Matrix{}, base_);
}

double ContentInterpreter::deviceLineWidth() const {
    // With a CTM scaling both axes by 2 and an identity base, the determinant is 4 and the scale
    // 2, so a width of 1.5 becomes 3 pixels.
    return graphics_->lineWidth * lengthScale(deviceMatrix_);
}

void ContentInterpreter::setDeviceDash() const {
    if (!device_)
        return;
    const GraphicsState& g = *graphics_;
    const double scale = lengthScale(deviceMatrix_);
    // The device still holds this list as it was last converted (a "Q" back
    // to the state that set it, a form at the same scale): nothing to do.
    if (sentDash_.device == device_ && sentDash_.changes == device_->dashChanges() &&
        sentDash_.lengths.sameAs(g.dashes) && sentDash_.scale == scale &&
        sentDash_.phase == g.dashPhase)
        return;
    // The pattern the device makes walks an odd list twice.
    const std::size_t count = g.dashes.size() % 2 ? 2 * g.dashes.size() : g.dashes.size();
    // A list of 3 entries is charged as 6, so 96 units; a list of 4 is charged as 4.
    meter_.charge(kDashEntryWork * std::uint64_t(count));
    std::vector<double> dashes;
    dashes.reserve(g.dashes.size());
    for (std::size_t i = 0; i < g.dashes.size(); ++i)
        dashes.push_back(g.dashes[i] * scale);
    device_->SetDash(dashes, g.dashPhase * scale);
    sentDash_ = SentDash{device_, device_->dashChanges(), g.dashes, scale, g.dashPhase};
}

void ContentInterpreter::saveGraphicsState() {
    // The matching "Q" pops ignoredSaves_ first, so the kept stack stays paired with its saves.
    if (savedGraphics_.size() >= kMaxSavedStates) {
        ++ignoredSaves_;
        return;
    }
    // The current state is pushed and the copy becomes current, so changes after "q" touch only
    // the copy.
    if (std::unique_ptr<GraphicsState> copy = graphics_->copy()) {
        savedGraphics_.push_back(std::move(graphics_));
        graphics_ = std::move(copy);
    }
    updateDeviceMatrix();
    if (text_) {
        std::unique_ptr<TextState> copy(new TextState(*text_));
        if (copy) {
            savedText_.push_back(std::move(text_));
            text_ = std::move(copy);
        }
    }
    if (device_ && device_->IsAttached())
        device_->SaveClip();
}

void ContentInterpreter::restoreGraphicsState() {
    // A "Q" that matches an ignored "q" changes nothing, not even the clip.
    if (ignoredSaves_ > 0) {
        --ignoredSaves_;
        return;
    }
    if (!savedGraphics_.empty()) {
        graphics_ = std::move(savedGraphics_.back());
        savedGraphics_.pop_back();
    } else if (std::unique_ptr<GraphicsState> fresh{new GraphicsState}) {
        graphics_ = std::move(fresh);
    }
    updateDeviceMatrix();
    if (text_) {
        if (!savedText_.empty()) {
            text_ = std::move(savedText_.back());
            savedText_.pop_back();
        } else if (std::unique_ptr<TextState> fresh{new TextState}) {
            text_ = std::move(fresh);
        }
    }
    // The device and the font still hold what the discarded state gave them, so they are handed
    // the restored one.
    applyStateToDevice();
}

void ContentInterpreter::applyStateToDevice() {
    if (device_ && device_->IsAttached()) {
        applyPaintStateToDevice();
        device_->RestoreClip();
    }
    if (FontRenderer* font = currentFont(*this))
        applyTextState(*font);
}

void ContentInterpreter::applyPaintStateToDevice() {
    if (!device_ || !device_->IsAttached())
        return;
    const GraphicsState& g = *graphics_;
    if (g.fillColor)
        device_->SetFillColor(*g.fillColor);
    if (g.strokeColor)
        device_->SetStrokeColor(*g.strokeColor);
    device_->SetLineCap(g.lineCap);
    device_->SetLineJoin(g.lineJoin);
    setDeviceDash();
    device_->SetLineWidth(deviceLineWidth());
    device_->SetMiterLimit(g.miterLimit);
}

void ContentInterpreter::applyTextState(FontRenderer& font) const {
    if (!text_)
        return;
    const TextState& t = *text_;
    font.setWordSpacing(t.wordSpacing);
    font.setCharSpacing(t.charSpacing);
    font.setLeading(t.leading);
    font.setHorizontalScale(t.horizontalScaling);
    font.setRenderMode(t.renderMode);
    font.setRise(t.rise);
    font.setFontSize(t.fontSize);
    const Matrix lm = multiply(t.lineMatrix, deviceMatrix_);
    font.setTextMatrix(multiply(t.textMatrix, deviceMatrix_), &lm);
}

std::uint64_t ContentInterpreter::grantLimit(const PdfStream& stream, std::uint64_t unitsPerByte) {
    // A zero or negative length grants nothing. With a length of 100 at 64 units per byte, the
    // limit is 100 × 64 × 64 = 409600.
    const std::uint64_t stored = stream.length() > 0 ? std::uint64_t(stream.length()) : 0;
    return stored * kGrantPerStoredByte * unitsPerByte;
}

bool ContentInterpreter::firstReading(PdfObject& object) {
    if (!read_.insert(&object).second)
        return false;
    // The held reference keeps the object alive for the page, so its address in read_ cannot come
    // to name another object.
    readHeld_.push_back(ObjectRef::share(&object));
    return true;
}

bool ContentInterpreter::enterNested(const void* key) {
    // The depth limit is checked before the cycle search; either refusal leaves nested_ unchanged.
    if (std::int32_t(nested_.size()) >= kMaxNesting)
        return false;
    if (std::find(nested_.begin(), nested_.end(), key) != nested_.end())
        return false;
    nested_.push_back(key);
    return true;
}

void ContentInterpreter::leaveNested(const void* key) {
    // An unknown key is ignored; only the first match is removed.
    auto it = std::find(nested_.begin(), nested_.end(), key);
    if (it != nested_.end())
        nested_.erase(it);
}

FontRenderer* currentFont(ContentInterpreter& interpreter) {
    TextState* text = interpreter.textState();
    if (!text || !text->font)
        return nullptr;
    if (FontRenderer* font = text->font->currentFont())
        return font;
    // A font made again by the registry knows nothing of this run yet.
    FontRenderer* font = text->font->font();
    if (font) {
        font->attachDevice(interpreter.device(), &interpreter);
        interpreter.applyTextState(*font);
    }
    return font;
}

}  // namespace vistrel
