// Transparency in content: the constant alphas, blend mode and soft mask of
// the graphics state, and the compositing of each painting operation that
// they make transparent. An operation paints through a PaintBlend: while
// nothing makes it transparent the blend does nothing and the operation
// paints as ever; otherwise the device keeps the backdrop of the box the
// operation may paint (within the clip), the soft mask is drawn there and
// read, the operation paints, and the device blends what it painted over
// the backdrop.
#pragma once

#include "engine/core/ref.h"
#include "engine/object/pdf_object.h"
#include "engine/render/raster/blend_layer.h"
#include "engine/render/raster/geometry.h"

namespace vistrel {

class ContentInterpreter;
class FormXObject;
class ImageDict;
class PdfDict;
struct Matrix;

// The transparency entries of a graphics-state parameter dictionary (/CA,
// /ca, /BM, /SMask) into the current graphics state.
void readTransparencyParams(ContentInterpreter& in, const PdfDict& params);

class PaintBlend {
public:
    // An operation painted with this alpha (the fill's or the stroke's)
    // within the box in device pixels (null: wherever the clip shows).
    // With `always` it is blended even when the state makes it opaque (an
    // image with a soft mask of its own).
    PaintBlend(ContentInterpreter& in, double alpha, const IntRect* box, bool always = false);
    // Blends what was painted since.
    ~PaintBlend();
    PaintBlend(const PaintBlend&) = delete;
    PaintBlend& operator=(const PaintBlend&) = delete;

    // The device keeps a backdrop: the operation is being blended.
    bool active() const { return active_; }
    // An image's soft mask, drawn as grey under the current matrix, becomes
    // part of the mask (an active blend only).
    void maskByImage(ImageDict& mask);

private:
    ContentInterpreter& in_;
    double alpha_;
    BlendMode mode_;
    IntRect box_;
    bool active_ = false;
};

// While it lives the graphics state paints opaque, in the normal mode,
// without a mask: what a blend already composites as one paints within it.
// The state current at its end gets the values back.
class OpaqueState {
public:
    explicit OpaqueState(ContentInterpreter& in);
    ~OpaqueState();
    OpaqueState(const OpaqueState&) = delete;
    OpaqueState& operator=(const OpaqueState&) = delete;

private:
    ContentInterpreter& in_;
    double fillAlpha_, strokeAlpha_;
    BlendMode mode_;
    Ref<PdfDict> softMask_;
};

// True when painting with this alpha in the current state needs a blend.
bool paintsTransparent(ContentInterpreter& in, double alpha);

// The device box of a rectangle of user space under a matrix, rounded out.
IntRect deviceBox(const Matrix& m, double x0, double y0, double x1, double y1);

// A form drawn by "Do" that is a transparency group with a group alpha,
// soft mask or blend mode in force: composited as one; its content starts
// with none of them.
bool isTransparencyGroup(const FormXObject& form);

// How a transparency group's elements composite. Isolation is reported
// only where it can change pixels: when the group's content (its forms
// included) may blend in a mode other than the normal one, or when the
// group itself does (`blendsInMode`); otherwise an isolated group gives
// what a non-isolated one does.
struct GroupKind {
    bool isolated = false;
    bool knockout = false;
};
GroupKind transparencyGroupKind(const FormXObject& form, bool blendsInMode);

}  // namespace vistrel
