#include "engine/font/cid_program.h"

#include "engine/font/cid_cff_font.h"
#include "engine/font/font_dict.h"

namespace vistrel {

std::unique_ptr<FontRenderer> loadCidProgram(FontDict& composite, OutputDevice* device) {
    // An embedded compact program of a CIDFontType0.
    if (auto font = loadCidCffProgram(composite, device))
        return font;
    return nullptr;
}

}  // namespace vistrel
