#include "engine/font/cid_program.h"

#include "engine/font/font_dict.h"

namespace vistrel {

std::unique_ptr<FontRenderer> loadCidProgram(FontDict& composite, OutputDevice* device) {
    (void)composite;
    (void)device;
    return nullptr;
}

}  // namespace vistrel
