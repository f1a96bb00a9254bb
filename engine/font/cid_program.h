// The glyph programs of composite fonts. A composite font draws each code's
// CID through a renderer made here for its descendant font: that renderer's
// strings hold CIDs, one char16_t each, and it draws each at the current text
// matrix (the composite font places every glyph and advances by the CID
// widths itself, so the renderer's own advance is not used).
#pragma once

#include <memory>

#include "engine/render/content/font_renderer.h"

namespace vistrel {

class FontDict;
class OutputDevice;

// The renderer for the descendant of a composite font dictionary: its
// embedded program when it has one that can be read, else an installed font
// covering its character collection; null when there is neither (the
// composite font then draws through its substitute by /ToUnicode text).
std::unique_ptr<FontRenderer> loadCidProgram(FontDict& composite, OutputDevice* device);

}  // namespace vistrel
