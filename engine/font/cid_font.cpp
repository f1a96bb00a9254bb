#include "engine/font/cid_font.h"

#include "engine/constants/font_constants.h"
#include "engine/font/cid_program.h"
#include "engine/font/composite_font.h"
#include "engine/font/font_description.h"
#include "engine/font/font_registry.h"

namespace vistrel {
namespace {

// The storage of the keyword list (general heap).
constinit AllocatorHandle cidKeywordListHandle{kAllocGeneral, 0};

PointerArray<CidKeyword>* theCidKeywords = nullptr;

// A kind with no factory and no loader: the registry goes straight to its
// fallback.
constinit const WString kNoKindOfItsOwn{u"blah", WString::kConstant};

bool makingSubstitute = false;

}  // namespace

bool makingCompositeSubstitute() {
    return makingSubstitute;
}

std::unique_ptr<FontRenderer> loadCidFont(FontDescription& description, OutputDevice* device) {
    auto* composite = dynamic_cast<Type0FontDescription*>(&description);
    FontRegistry* registry = fontRegistry();
    if (!composite || !composite->fontDict() || !registry || makingSubstitute)
        return nullptr;
    // The substitute is made only when something is drawn through it: a
    // program draws every code once the CMap cuts the strings into codes.
    std::unique_ptr<FontRenderer> program = loadCidProgram(*composite->fontDict(), device);
    Ref<FontHandle> substitute;
    if (!program || !composite->fontDict()->compositeCMap()) {
        makingSubstitute = true;
        substitute = registry->createFont(kNoKindOfItsOwn, fontwords::PDF,
                                          FontSource(composite->fontDict()), device, true);
        makingSubstitute = false;
        if (!substitute)
            return nullptr;
    }
    return std::make_unique<CompositeFont>(*composite->fontDict(), std::move(substitute),
                                           std::move(program), device);
}

PointerArray<CidKeyword>* cidKeywordList() {
    return theCidKeywords;
}

bool buildCidKeywordList() {
    if (!theCidKeywords)
        theCidKeywords = new (std::nothrow) PointerArray<CidKeyword>(8, &cidKeywordListHandle);
    return theCidKeywords != nullptr;
}

void destroyCidKeywordList() {
    if (!theCidKeywords)
        return;
    for (CidKeyword* record : *theCidKeywords)
        delete record;
    delete theCidKeywords;
    theCidKeywords = nullptr;
}

}  // namespace vistrel
