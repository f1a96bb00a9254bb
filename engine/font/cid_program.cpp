#include "engine/font/cid_program.h"

#include "engine/font/cid_truetype_program.h"
#include "engine/font/font_dict.h"

namespace vistrel {

std::unique_ptr<FontRenderer> loadCidProgram(FontDict& composite, OutputDevice* device) {
    FontDict* descendant = asFontDict(composite.descendant());
    if (descendant && descendant->fontKind() == FontDict::kCIDFontType2)
        return loadCidTrueTypeProgram(*descendant, device);
    return nullptr;
}

}  // namespace vistrel
