// CID-keyed fonts. The "Type1CID" loader makes the font of a composite
// (Type 0) font dictionary's description (composite_font.h) and answers none
// for every other description, so that the registry goes on to its next
// loader (it is tried first in the fallback of every font). The keyword list
// a CID font program reader would scan with is kept as the process's static
// object, empty.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/containers.h"
#include "engine/core/wstring.h"
#include "engine/render/content/font_renderer.h"

namespace vistrel {

class FontDescription;
class OutputDevice;

// The "Type1CID" loader: a CompositeFont over the descendant's program
// (cid_program.h) and, unless that program draws every code (it does once
// the dictionary has an encoding CMap), the font the registry makes for the
// dictionary as a font without a kind of its own (its fallback); null for
// any other description and when that font is needed and cannot be made.
std::unique_ptr<FontRenderer> loadCidFont(FontDescription& description, OutputDevice* device);
// Whether loadCidFont is asking the registry for a substitute: the
// composite factory then makes no description, so that the fallback neither
// comes back to this loader nor shares a composite font.
bool makingCompositeSubstitute();

// One keyword of a CID font program: its text, a value and its number in
// the list.
struct CidKeyword {
    VISTREL_GLOBAL_ALLOCATOR()

    WString keyword;
    std::int32_t value = 0;
    std::int32_t number = 0;
};

// The CID keyword list: capacity 8 and nothing in it from load to unload;
// null outside that time.
PointerArray<CidKeyword>* cidKeywordList();
bool buildCidKeywordList();
// Destroys the records it holds and gives its storage back.
void destroyCidKeywordList();

}  // namespace vistrel
