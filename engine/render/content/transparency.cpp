/*
 * Reads an ExtGState's alphas, blend mode and soft mask into the graphics state, and applies them
 * while painting. PaintBlend opens a device blend over the clipped area when a paint is
 * transparent, draws any soft mask into it first, and ends the blend on destruction with the alpha
 * and mode captured when it was built. A soft mask is drawn by running its group form under the
 * matrix saved when the mask was set, with the device clip held to the blend box by MaskClip.
 * OpaqueState clears alpha, blend mode and mask for its scope and restores them afterwards. The
 * rest gives device bounding boxes and a form's transparency group flags.
 */
#include "engine/render/content/transparency.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/constants/name_constants.h"
#include "engine/doc/pdf_page.h"
#include "engine/render/content/content_interpreter.h"
#include "engine/render/content/form_draw.h"
#include "engine/render/content/image_dict.h"
#include "engine/render/content/image_drawing.h"
#include "engine/render/content/matrix.h"
#include "engine/render/content/operator_tables.h"
#include "engine/render/function/pdf_function.h"
#include "engine/render/raster/output_device.h"

namespace vistrel {

namespace {

// The value under a key given by its text ("/SMask").
PdfObject* entry(const PdfDict& dict, const char16_t* key) {
    const PdfName name{WString(key)};
    PdfObject* value = dict.get(name);
    // The value is passed through direct() before it is returned.
    return value ? value->direct() : nullptr;
}

bool isName(PdfObject* object, std::u16string_view text) {
    PdfName* name = asName(object);
    return name && name->text().view() == text;
}

double number(PdfObject* object, double fallback) {
    PdfNumber* n = asNumber(object);
    return n ? n->realValue() : fallback;
}

// A colour of an array of components as a device colour: one component
// grey, three RGB, four CMYK; false for other counts.
bool arrayColor(PdfArray* components, win::COLORREF& color) {
    if (!components)
        return false;
    auto c = [components](std::int32_t i) {
        // Components missing or not numbers read as 0, and all are held to [0, 1].
        return std::clamp(number(components->at(i), 0.0), 0.0, 1.0);
    };
    double r = 0, g = 0, b = 0;
    switch (components->count()) {
        case 1:
            r = g = b = c(0);
            break;
        case 3:
            r = c(0), g = c(1), b = c(2);
            break;
        case 4:
            // CMYK takes each channel as (1 - ink)(1 - black): C 1, K 0.5 gives RGB(0, 128, 128).
            r = (1 - c(0)) * (1 - c(3));
            g = (1 - c(1)) * (1 - c(3));
            b = (1 - c(2)) * (1 - c(3));
            break;
        default:
            return false;
    }
    color = win::RGB(win::BYTE(std::lround(r * 255)), win::BYTE(std::lround(g * 255)),
                     win::BYTE(std::lround(b * 255)));
    return true;
}

// A soft mask's backdrop colour (/BC); black when it has none.
win::COLORREF backdropColor(const PdfDict& mask) {
    win::COLORREF color = 0;
    return arrayColor(asArray(entry(mask, u"/BC")), color) ? color : 0;
}

// A soft mask's transfer function (/TR) as a table of 256 values; false
// for none or the identity.
bool transferTable(const PdfDict& mask, std::uint8_t (&table)[256]) {
    PdfFunction* function = asFunction(entry(mask, u"/TR"));
    // Only the first output is used; one input is required.
    if (!function || !function->isValid() || function->inputCount != 1 || function->outputCount < 1)
        return false;
    DoubleArray in(1), out(8);
    in.append(0);
    for (int v = 0; v < 256; ++v) {
        in[0] = v / 255.0;
        // A single failed evaluation drops the whole table, so no transfer is applied.
        if (!function->evaluate(in, out) || out.count() < 1)
            return false;
        table[v] = std::uint8_t(std::lround(std::clamp(out[0], 0.0, 1.0) * 255));
    }
    return true;
}

// Runs a soft mask's group: under the matrix of the state that set the
// mask, with no mask, alpha or blend mode of its own.
void drawMaskGroup(ContentInterpreter& in, FormXObject& group, const Matrix& ctm) {
    // The interpreter's mode is switched to kStatePage for the group and set back after the
    // graphics state is restored.
    const std::int32_t state = in.mode();
    in.saveGraphicsState();
    GraphicsState& g = in.graphicsState();
    g.ctm = ctm;
    // Clearing the mask keeps the group's own painting from being blended through the mask being
    // drawn.
    g.softMask = nullptr;
    g.fillAlpha = g.strokeAlpha = 1.0;
    g.blendMode = BlendMode::Normal;
    in.updateDeviceMatrix();
    in.setMode(kStatePage);
    drawForm(in, group);
    in.restoreGraphicsState();
    in.setMode(state);
}

// Draws the graphics state's soft mask into the device's blend box and
// takes it as the blend's mask.
void applySoftMask(ContentInterpreter& in, const PdfDict& mask, const Matrix& ctm) {
    OutputDevice* device = in.device();
    FormXObject* group = asFormXObject(entry(mask, u"/G"));
    if (!device || !group)
        return;
    Ref<FormXObject> held = Ref<FormXObject>::share(group);
    std::uint8_t table[256];
    const std::uint8_t* transfer = transferTable(mask, table) ? table : nullptr;
    // An /Alpha mask draws the group twice, over a black box and then over a white one, with
    // KeepBlackPass called between; any other /S takes luminosity over the /BC backdrop.
    if (isName(entry(mask, u"/S"), u"/Alpha")) {
        device->FillBlendBox(0);
        drawMaskGroup(in, *group, ctm);
        device->KeepBlackPass();
        device->FillBlendBox(0xFFFFFF);
        drawMaskGroup(in, *group, ctm);
        device->TakeBlendMask(MaskSource::Alpha, transfer);
    } else {
        device->FillBlendBox(backdropColor(mask));
        drawMaskGroup(in, *group, ctm);
        device->TakeBlendMask(MaskSource::Luminosity, transfer);
    }
}

}  // namespace

void readTransparencyParams(ContentInterpreter& in, const PdfDict& params) {
    GraphicsState& g = in.graphicsState();
    if (PdfNumber* n = asNumber(entry(params, u"/CA")))
        g.strokeAlpha = std::clamp(n->realValue(), 0.0, 1.0);
    if (PdfNumber* n = asNumber(entry(params, u"/ca")))
        g.fillAlpha = std::clamp(n->realValue(), 0.0, 1.0);
    if (PdfObject* bm = entry(params, u"/BM")) {
        // An array names modes in order of preference: the first known one.
        PdfArray* list = asArray(bm);
        // A single name is walked as a list of one.
        const std::int32_t n = list ? list->count() : 1;
        for (std::int32_t i = 0; i < n; ++i) {
            PdfName* name = asName(list ? list->at(i) : bm);
            if (!name)
                continue;
            const WString text = name->text();
            // The leading slash is dropped before the lookup; an empty name stays empty.
            const std::u16string_view bare =
                text.view().empty() ? text.view() : text.view().substr(1);
            g.blendMode = blendModeNamed(bare);
            // A result of Normal stops the walk only when the name is Normal or Compatible;
            // otherwise the next entry is tried, so the mode left is the last one looked up.
            if (g.blendMode != BlendMode::Normal || bare == u"Normal" || bare == u"Compatible")
                break;
        }
    }
    if (PdfObject* mask = entry(params, u"/SMask")) {
        PdfDict* dict = asDict(mask);
        // A mask with no form under /G, /None included, clears any earlier mask; the current ctm
        // is saved because the mask's group is drawn under it later.
        if (dict && asFormXObject(entry(*dict, u"/G"))) {
            g.softMask = Ref<PdfDict>::share(dict);
            g.softMaskCtm = g.ctm;
        } else {
            g.softMask = nullptr;
        }
    }
}

bool paintsTransparent(ContentInterpreter& in, double alpha) {
    const GraphicsState& g = in.graphicsState();
    // Any of these means the paint must go through a blend.
    return alpha < 1.0 || g.blendMode != BlendMode::Normal || g.softMask;
}

// Maps the rectangle's four corners through m and takes their bounds; non-finite bounds give the
// whole coordinate range.
IntRect deviceBox(const Matrix& m, double x0, double y0, double x1, double y1) {
    const double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    double lx = 0, ly = 0, hx = 0, hy = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = m.a * xs[i] + m.c * ys[i] + m.e;
        const double y = m.b * xs[i] + m.d * ys[i] + m.f;
        if (i == 0 || x < lx)
            lx = x;
        if (i == 0 || x > hx)
            hx = x;
        if (i == 0 || y < ly)
            ly = y;
        if (i == 0 || y > hy)
            hy = y;
    }
    if (!std::isfinite(lx) || !std::isfinite(ly) || !std::isfinite(hx) || !std::isfinite(hy))
        return IntRect(-kCoordLimit, -kCoordLimit, kCoordLimit, kCoordLimit);
    // A pixel of margin: points land on the pixel right of and below them.
    const std::int64_t ix0 = std::int64_t(std::floor(std::max(lx, -1e9))) - 1;
    const std::int64_t iy0 = std::int64_t(std::floor(std::max(ly, -1e9))) - 1;
    const std::int64_t ix1 = std::int64_t(std::ceil(std::min(hx, 1e9))) + 2;
    const std::int64_t iy1 = std::int64_t(std::ceil(std::min(hy, 1e9))) + 2;
    return IntRect(clampCoord(ix0), clampCoord(iy0), clampCoord(ix1 - ix0), clampCoord(iy1 - iy0));
}

namespace {

// Ends are summed in 64 bits so x plus width cannot overflow; no overlap gives an empty rectangle.
IntRect intersect(const IntRect& a, const IntRect& b) {
    const std::int64_t x0 = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t y0 = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t x1 =
        std::min<std::int64_t>(std::int64_t(a.x) + a.width, std::int64_t(b.x) + b.width);
    const std::int64_t y1 =
        std::min<std::int64_t>(std::int64_t(a.y) + a.height, std::int64_t(b.y) + b.height);
    if (x1 <= x0 || y1 <= y0)
        return IntRect();
    return IntRect(std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0),
                   std::int32_t(y1 - y0));
}

}  // namespace

namespace {

// The device's clip held to a box while a mask is drawn into it, so that
// nothing of the mask's drawing stays outside the box the blend puts back.
class MaskClip {
public:
    MaskClip(OutputDevice& device, const IntRect& box) : device_(device) {
        saved_ = device.SaveClip();
        device.IntersectClipRect(box);
    }
    ~MaskClip() {
        // The clip is restored only when SaveClip reported success.
        if (saved_)
            device_.RestoreClip();
    }
    MaskClip(const MaskClip&) = delete;
    MaskClip& operator=(const MaskClip&) = delete;

private:
    OutputDevice& device_;
    bool saved_;
};

}  // namespace

PaintBlend::PaintBlend(ContentInterpreter& in, double alpha, const IntRect* box, bool always)
    : in_(in), alpha_(alpha), mode_(in.graphicsState().blendMode) {
    OutputDevice* device = in.device();
    // No blend without a device, when hidden, or when the paint is opaque and not forced; the mode
    // is captured now, so later state changes do not reach EndBlend.
    if (!device || in.hidden() || !(always || paintsTransparent(in, alpha)))
        return;
    IntRect area = device->ClipBox();
    if (box)
        area = intersect(area, *box);
    if (area.width <= 0 || area.height <= 0)
        return;
    // With no blend begun, the destructor does nothing.
    active_ = device->BeginBlend(area);
    if (!active_)
        return;
    box_ = area;
    GraphicsState& g = in.graphicsState();
    if (Ref<PdfDict> mask = g.softMask) {
        // The mask is drawn after BeginBlend, into the blend box, and the clip is restored as soon
        // as it is taken.
        MaskClip clip(*device, area);
        applySoftMask(in, *mask, g.softMaskCtm);
    }
}

// Draws an image's samples as a luminosity mask over black; does nothing unless the blend began.
void PaintBlend::maskByImage(ImageDict& mask) {
    OutputDevice* device = in_.device();
    if (!active_ || !device)
        return;
    MaskClip clip(*device, box_);
    device->FillBlendBox(0);
    drawImageSamples(in_, mask, false);
    device->TakeBlendMask(MaskSource::Luminosity, nullptr);
    // Colours premultiplied over a matte colour.
    win::COLORREF matte = 0;
    if (arrayColor(asArray(entry(mask, u"/Matte")), matte))
        device->SetBlendMatte(matte);
}

PaintBlend::~PaintBlend() {
    if (!active_)
        return;
    if (OutputDevice* device = in_.device())
        device->EndBlend(alpha_, mode_);
}

// The saved values are written back on destruction, overwriting any change made during the scope.
OpaqueState::OpaqueState(ContentInterpreter& in) : in_(in) {
    GraphicsState& g = in.graphicsState();
    fillAlpha_ = g.fillAlpha;
    strokeAlpha_ = g.strokeAlpha;
    mode_ = g.blendMode;
    softMask_ = g.softMask;
    g.fillAlpha = g.strokeAlpha = 1.0;
    g.blendMode = BlendMode::Normal;
    g.softMask = nullptr;
}

OpaqueState::~OpaqueState() {
    GraphicsState& g = in_.graphicsState();
    g.fillAlpha = fillAlpha_;
    g.strokeAlpha = strokeAlpha_;
    g.blendMode = mode_;
    g.softMask = softMask_;
}

namespace {

// Whether a form's graphics states, or those of the forms it draws, may set
// a blend mode other than the normal one; the walk looks at a bounded
// number of forms and takes the rest as blending.
bool mayBlendInModes(const FormXObject& form) {
    constexpr int kFormLimit = 64;
    // A depth-first walk over the form and the forms in its /XObject resources; seen skips repeats
    // and breaks cycles.
    std::vector<const FormXObject*> pending{&form};
    std::vector<const FormXObject*> seen;
    while (!pending.empty()) {
        const FormXObject* next = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), next) != seen.end())
            continue;
        // Reaching 64 distinct forms ends the walk as though a form blends.
        if (int(seen.size()) >= kFormLimit)
            return true;
        seen.push_back(next);
        PdfDict* resources = next->resources();
        if (!resources)
            continue;
        if (PdfDict* states = asDict(entry(*resources, u"/ExtGState"))) {
            for (const auto& e : states->entries()) {
                PdfDict* state = asDict(e.value ? e.value->direct() : nullptr);
                PdfObject* bm = state ? entry(*state, u"/BM") : nullptr;
                // Any /BM other than exactly /Normal or /Compatible counts, an array included.
                if (bm && !isName(bm, u"/Normal") && !isName(bm, u"/Compatible"))
                    return true;
            }
        }
        if (PdfDict* xobjects = asDict(entry(*resources, u"/XObject"))) {
            for (const auto& e : xobjects->entries()) {
                if (FormXObject* inner = asFormXObject(e.value ? e.value->direct() : nullptr))
                    pending.push_back(inner);
            }
        }
    }
    return false;
}

}  // namespace

GroupKind transparencyGroupKind(const FormXObject& form, bool blendsInMode) {
    GroupKind kind;
    PdfDict* group = asDict(entry(form, u"/Group"));
    if (!group)
        return kind;
    auto flag = [group](const char16_t* key) {
        // Only a true boolean object sets a flag; other kinds read as false.
        PdfObject* value = entry(*group, key);
        const auto* b = value && value->kind() == kKindBoolean
                            ? static_cast<const PdfBoolean*>(value)
                            : nullptr;
        return b && b->value();
    };
    kind.knockout = flag(u"/K");
    // /I counts only when the caller blends in a mode or some reachable form may; /K is taken as
    // written.
    kind.isolated = flag(u"/I") && (blendsInMode || mayBlendInModes(form));
    return kind;
}

bool isTransparencyGroup(const FormXObject& form) {
    PdfDict* group = asDict(entry(form, u"/Group"));
    return group && isName(entry(*group, u"/S"), u"/Transparency");
}

}  // namespace vistrel
