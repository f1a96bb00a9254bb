/*
 * Registers the PDF font factories and the Type 3 loader with the global font registry, then fills
 * the operator state maps. A file-scope flag makes this happen once per process: later calls do
 * nothing and return false.
 */
#include "engine/font/pdf_font_registration.h"

#include "engine/constants/font_constants.h"
#include "engine/font/font_registry.h"
#include "engine/font/pdf_font_factories.h"
#include "engine/font/type3_font.h"
#include "engine/render/content/operator_tables.h"

namespace vistrel {
namespace {

// Set on the first call to registerPdfFontFactories, even when no registry exists; it is never
// reset.
bool registered = false;

// After the Type 1 (-100) and TrueType (1000) loaders in the registry's
// fallback.
constexpr std::int32_t kType3Priority = 100000;

}  // namespace

void addPdfFontFactories(FontRegistry& registry) {
    // An existing TrueType factory for PDF is kept; every other kind is registered
    // unconditionally.
    if (!registry.hasFactory(fontwords::TrueType, fontwords::PDF))
        registry.registerFactory(fontwords::TrueType, fontwords::PDF, createTrueTypeFont);
    registry.registerLoader(fontwords::Type3, loadType3Font, kType3Priority);
    registry.registerFactory(fontwords::Type3, fontwords::PDF, createType3Font);
    registry.registerFactory(fontwords::Type1, fontwords::PDF, createType1Font);
    registry.registerFactory(fontwords::Type1CID, fontwords::PDF, createType0Font);
}

bool registerPdfFontFactories() {
    if (registered)
        return false;
    // With no registry the factories are skipped, but the operator maps are still filled and the
    // flag still set.
    if (FontRegistry* registry = fontRegistry())
        addPdfFontFactories(*registry);
    fillOperatorStateMaps();
    registered = true;
    return true;
}

}  // namespace vistrel
