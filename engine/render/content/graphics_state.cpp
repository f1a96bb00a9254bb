/*
 * Builds the state "q" continues with, field by field, since the class deletes its copy
 * constructor and assignment; the current path is not carried over, so the copy starts with none.
 */
#include "engine/render/content/graphics_state.h"

namespace vistrel {

std::unique_ptr<GraphicsState> GraphicsState::copy() const {
    std::unique_ptr<GraphicsState> s(new GraphicsState);
    if (!s)
        return nullptr;
    s->flatness = flatness;
    s->lineWidth = lineWidth;
    s->miterLimit = miterLimit;
    s->lineCap = lineCap;
    s->dashes = dashes;
    s->dashPhase = dashPhase;
    s->lineJoin = lineJoin;
    s->ctm = ctm;
    s->fillSpace = fillSpace;
    s->strokeSpace = strokeSpace;
    // Cloned rather than shared, so a colour set after "q" leaves the saved state's colour as it
    // was; a null colour stays null.
    if (fillColor)
        s->fillColor = fillColor->clone();
    if (strokeColor)
        s->strokeColor = strokeColor->clone();
    s->fillPattern = fillPattern;
    s->strokePattern = strokePattern;
    s->fillPatternObject = fillPatternObject;
    s->strokePatternObject = strokePatternObject;
    s->fillPatternBase = fillPatternBase;
    s->strokePatternBase = strokePatternBase;
    s->pendingClip = pendingClip;
    s->fillAlpha = fillAlpha;
    s->strokeAlpha = strokeAlpha;
    s->blendMode = blendMode;
    s->softMask = softMask;
    s->softMaskCtm = softMaskCtm;
    return s;
}

}  // namespace vistrel
