/*
 * Builds Type 1 fonts from font descriptions and registers the loaders that do so.
 * registerType1Loaders creates the font database, then registers loadType1Font, loadCidFont and
 * the factory for standard-font requests. loadType1Font tries the embedded program first, as a
 * compact or plain font depending on the description. When that yields no font and the settings
 * allow it, it falls back to an own outline font matched in the database. It drops any font that
 * is not usable.
 */
#include "engine/font/type1_loader.h"

#include <new>

#include "engine/constants/font_constants.h"
#include "engine/constants/setting_keys.h"
#include "engine/core/settings_store.h"
#include "engine/core/streams.h"
#include "engine/font/cid_font.h"
#include "engine/font/font_database.h"
#include "engine/font/font_registry.h"
#include "engine/font/own_outline_font.h"
#include "engine/font/type1_font.h"
#include "engine/font/type1c_font.h"

namespace vistrel {
namespace {

// Before the other kinds of the "PDF" category; the CID kind before it.
constexpr std::int32_t kType1Priority = -100;
constexpr std::int32_t kType1CidPriority = -200;

// Reads the embedded program into the font: a Type 1 program of a document
// through the form of it the document keeps, parsed once for every font
// that uses it.
void readEmbeddedProgram(FontBase& font, const Type1FontDescription& description) {
    // Only a plain Type1Font whose program the document holds goes through the shared parsed
    // program; a Type1CFont or a program given only as a stream is read directly.
    auto* type1 = dynamic_cast<Type1Font*>(&font);
    const FontProgram* held = description.heldProgram();
    if (type1 && held) {
        // Fonts with and without a named encoding ask for different parsed forms, so they share
        // separate copies; a null result (memory exhausted) leaves the font unloaded.
        if (const auto parsed = sharedType1Program(*held, type1->namedEncoding()))
            type1->loadParsedProgram(*parsed);
    } else {
        InputStream* program = description.program();
        // program() is non-null here because the caller reads the program only when the
        // description has one.
        program->open();
        font.loadProgram(program);
        program->close();
    }
    // The name follows the "T1: " or "T1C: " prefix that makeEmbeddedType1Font set.
    font.descriptionText().append(description.name());
}

// The own outline font the database chooses for the description.
std::unique_ptr<FontBase> loadOwnFont(const Type1FontDescription& description,
                                      OutputDevice* device) {
    std::unique_ptr<OwnOutlineFont> font(new OwnOutlineFont(description, device));
    if (!font)
        return nullptr;
    // The prefix is set before matching because matchStyle is given this text.
    font->descriptionText().assignText(u"T1: ");
    if (FontDatabase* database = fontDatabase()) {
        std::unique_ptr<InputStream> file = database->matchStyle(description, font->descriptionText());
        if (file && file->isOpen())
            font->loadProgram(file.get());
    }
    // The font is returned even when nothing matched or the file is not open; the caller's
    // isUsable test decides whether it is kept.
    return font;
}

}  // namespace

bool registerType1Loaders(const WString& fontsFolder) {
    // Without a database, no loader is registered.
    if (!createFontDatabase())
        return false;
    fontDatabase()->loadFiles(fontsFolder);
    FontRegistry* registry = fontRegistry();
    if (!registry)
        return false;
    registry->registerLoader(fontwords::Type1, loadType1Font, kType1Priority);
    registry->registerLoader(fontwords::Type1CID, loadCidFont, kType1CidPriority);
    return registry->registerFactory(fontwords::Type1, fontwords::Standard,
                                     makeStandardType1FontEntry);
}

std::unique_ptr<FontBase> makeEmbeddedType1Font(const Type1FontDescription& description,
                                                OutputDevice* device) {
    std::unique_ptr<FontBase> font;
    if (description.isCompact())
        font.reset(new Type1CFont(description, device));
    else
        font.reset(new Type1Font(description, device));
    if (font)
        font->descriptionText().assignText(description.isCompact() ? u"T1C: " : u"T1: ");
    return font;
}

std::unique_ptr<FontRenderer> loadType1Font(FontDescription& description, OutputDevice* device) {
    const SettingsStore& store = settingsStore();
    const SettingValue* embeddedSetting = store.find(settings::FontSystem, settings::UseEmbeddedT1);
    // When the setting is absent, embedded fonts default to on, so the early return below needs
    // the setting present and off, and own fonts off as well.
    const bool useEmbedded = readSettingSwitch(embeddedSetting, true);
    const bool useOwn = readSettingSwitch(store.find(settings::FontSystem, settings::UseOwnT1), false);
    if (embeddedSetting && !useEmbedded && !useOwn)
        return nullptr;
    if (description.kind() != FontDescription::kType1)
        return nullptr;
    const Ref<FontDescription> held = Ref<FontDescription>::share(&description);
    // The cast is valid because the kind was checked to be kType1 just above.
    const auto& type1 = static_cast<const Type1FontDescription&>(description);

    std::unique_ptr<FontBase> font;
    if (type1.program() && useEmbedded) {
        font = makeEmbeddedType1Font(type1, device);
        if (font)
            readEmbeddedProgram(*font, type1);
    }
    // The own font is the fallback when there is no embedded program, embedding is switched off,
    // or building the embedded font gave nothing.
    if (!font && useOwn)
        font = loadOwnFont(type1, device);
    if (font && !font->isUsable())
        font.reset();
    return font;
}

Ref<FontDescription> makeStandardType1FontEntry(const FontSource& source, WString& outName) {
    const StandardFontRequest* request = source.request();
    if (!request)
        return nullptr;
    Ref<Type1FontDescription> description = Ref<Type1FontDescription>::adopt(
        new Type1FontDescription());
    if (!description)
        return nullptr;
    description->encodingName().assign(request->name);
    WString& key = description->name();
    // The key is the faces followed by the italic, underline and strikeout words, then the first
    // weight word whose weight matches.
    key.assign(request->faces);
    if (request->italic)
        key.append(fontwords::italic);
    if (request->underline)
        key.append(fontwords::underline);
    if (request->strikeout)
        key.append(fontwords::strikeout);
    // The first weight word of the request's weight; 400 has none.
    for (const WeightWord& w : kWeightWords) {
        if (w.weight == request->weight) {
            key.append(*w.word);
            break;
        }
    }
    if (request->differences) {
        // The description gets its own copy of the request's differences.
        description->setDifferences(
            std::unique_ptr<Differences>(new (std::nothrow) Differences(*request->differences)));
    }
    // The returned name carries only the faces, without the style and weight words added to the
    // key.
    outName.assignText(u"Standard: ");
    outName.append(request->faces);
    return description;
}

}  // namespace vistrel
