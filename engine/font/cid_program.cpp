#include "engine/font/cid_program.h"

#include "engine/font/font_dict.h"
#include "engine/font/installed_cid_font.h"

namespace vistrel {

std::unique_ptr<FontRenderer> loadCidProgram(FontDict& composite, OutputDevice* device) {
    // A descendant without an embedded program: an installed face.
    if (std::unique_ptr<FontRenderer> installed = loadInstalledCidFont(composite, device))
        return installed;
    return nullptr;
}

}  // namespace vistrel
