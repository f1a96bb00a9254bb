#include "engine/font/cid_program.h"

#include "engine/font/cid_cff_font.h"
#include "engine/font/cid_truetype_program.h"
#include "engine/font/font_dict.h"
#include "engine/font/installed_cid_font.h"

namespace vistrel {

std::unique_ptr<FontRenderer> loadCidProgram(FontDict& composite, OutputDevice* device) {
    FontDict* descendant = asFontDict(composite.descendant());
    // An embedded TrueType program, drawn by glyph index.
    if (descendant && descendant->fontKind() == FontDict::kCIDFontType2)
        if (std::unique_ptr<FontRenderer> program = loadCidTrueTypeProgram(*descendant, device))
            return program;
    // An embedded compact program of a CIDFontType0.
    if (std::unique_ptr<FontRenderer> program = loadCidCffProgram(composite, device))
        return program;
    // A descendant without an embedded program: an installed face.
    if (std::unique_ptr<FontRenderer> installed = loadInstalledCidFont(composite, device))
        return installed;
    return nullptr;
}

}  // namespace vistrel
