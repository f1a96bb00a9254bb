#include "engine/font/type1_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/constants/font_constants.h"
#include "engine/constants/setting_keys.h"
#include "engine/core/streams.h"
#include "engine/font/cid_font.h"
#include "engine/font/composite_font.h"
#include "engine/font/font_database.h"
#include "engine/font/font_encoding.h"
#include "engine/font/font_registry.h"
#include "engine/font/font_test_util.h"
#include "engine/font/fonts_folder.h"
#include "engine/font/own_outline_font.h"
#include "engine/font/pdf_font_factories.h"
#include "engine/font/type1_font.h"
#include "engine/font/type1_test_util.h"
#include "engine/render/raster/path.h"
#include "engine/render/content/content_test_util.h"
#include "tests/support/test_files.h"

namespace vistrel {
namespace {

using testing::SettingGuard;

// The description text of the font the loader makes, or "none".
std::string loaded(FontDescription& description) {
    std::unique_ptr<FontRenderer> font = loadType1Font(description, nullptr);
    if (!font)
        return "none";
    WString text;
    font->description(text);
    return text.toLatin1();
}

Ref<Type1FontDescription> type1(const char16_t* keyName) {
    Ref<Type1FontDescription> d = makeRef<Type1FontDescription>();
    d->name().assign(WString(keyName));
    return d;
}

// The loaders in the registry: "Type1CID" before "Type1", the standard
// factory; a second registration changes nothing and says so.
TEST(Type1LoaderTest, Registration) {
    destroyFontRegistry();
    createFontRegistry();
    EXPECT_TRUE(registerType1Loaders(testing::testFontsFolder()));
    FontRegistry& registry = *fontRegistry();
    EXPECT_EQ(registry.loaderEntry(fontwords::Type1).priority, -100);
    EXPECT_EQ(registry.loaderEntry(fontwords::Type1).loader, &loadType1Font);
    EXPECT_EQ(registry.loaderEntry(fontwords::Type1CID).priority, -200);
    EXPECT_TRUE(registry.hasFactory(fontwords::Type1, fontwords::Standard));
    EXPECT_FALSE(registerType1Loaders(testing::testFontsFolder()));
    ASSERT_NE(fontDatabase(), nullptr);
    EXPECT_NE(fontDatabase()->fonts(), nullptr);
    testing::freshEngineRegistry();
}

// After the start-up "Type1CID" stands in the loader table at -200, ahead of
// "Type1", and on a page with Type 0 and CID-keyed fonts (one with a
// CID-keyed program) among others only the Type 0 font gets a font from it
// (a composite font over a substitute the other loaders make): every font
// is made, and the loader gives none for the description of any other.
TEST(Type1LoaderTest, PagesWithCidFontsGetOnlyTheirCompositeFontFromTheCidLoader) {
    testing::freshEngineRegistry();
    FontRegistry& registry = *fontRegistry();
    EXPECT_EQ(registry.loaderEntry(fontwords::Type1CID).loader, &loadCidFont);
    EXPECT_EQ(registry.loaderEntry(fontwords::Type1CID).priority, -200);

    // In its place, a loader that counts the fonts the CID loader makes.
    static int madeByCidLoader;
    madeByCidLoader = 0;
    ASSERT_TRUE(registry.unregisterLoader(fontwords::Type1CID));
    ASSERT_TRUE(registry.registerLoader(
        fontwords::Type1CID,
        [](FontDescription& description, OutputDevice* device) {
            std::unique_ptr<FontRenderer> font = loadCidFont(description, device);
            madeByCidLoader += font ? 1 : 0;
            return font;
        },
        -200));

    const std::string descriptor =
        "/Type /FontDescriptor /Flags 4 /Ascent 800 /CapHeight 700 /Descent -200 "
        "/ItalicAngle 0 /StemV 80";
    test::TestDocument doc(
        "/Resources << /Font << /T0 4 0 R /C2 5 0 R /C0 7 0 R /T1 10 0 R /TT 11 0 R >> >>",
        {std::string("<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding ") +
             "/Identity-H /DescendantFonts [5 0 R] >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Mincho /FontDescriptor 6 0 R >>",
         "<< " + descriptor + " /FontName /MS-Mincho >>",
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMin /FontDescriptor 8 0 R >>",
         "<< " + descriptor + " /FontName /KozMin /FontFile3 9 0 R >>",
         test::streamObject("/Subtype /CIDFontType0C", "cid program"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>"});
    test::Session session;
    session.in.setResources(doc.page()->resources());
    for (const char* name : {"T0", "C2", "C0", "T1", "TT"}) {
        SCOPED_TRACE(name);
        const bool composite = std::string(name) == "T0";
        session.run(std::string("BT /") + name + " 12 Tf <0041> Tj ET");
        const TextState* text = session.in.textState();
        ASSERT_TRUE(text && text->font);
        const LiveFont* live = registry.liveFont(*text->font);
        ASSERT_TRUE(live && live->font && live->description);
        EXPECT_EQ(dynamic_cast<CompositeFont*>(live->font.get()) != nullptr, composite);
        EXPECT_EQ(loadCidFont(*live->description, nullptr) != nullptr, composite);
    }
    EXPECT_EQ(madeByCidLoader, 1);
    testing::freshEngineRegistry();
}

// Which source the loader draws from by "UseEmbeddedT1" and "UseOwnT1"
// (missing: on and off): the embedded program when it may be used (a
// program that cannot be read gives no font, not the own one), else the
// own font when "UseOwnT1" is on. A Type 1 program marked compact is read
// as a compact one, which it is not: no font.
TEST(Type1LoaderTest, SettingsChooseTheSource) {
    testing::Type1Program program;
    program.glyphs = {{"A", "0 500 hsbw 0 0 rmoveto 100 0 rlineto 0 100 rlineto closepath endchar"}};
    const std::string good = program.plain();
    const std::string broken = "/FontMatrix";
    enum Program { kNone, kGood, kBroken, kCompact };
    const struct {
        int embeddedSetting, ownSetting;  // -1 missing, 0 off, 1 on
        Program program;
        const char* result;
    } cases[] = {
        {-1, -1, kNone, "none"},
        {-1, 1, kNone, "T1: Helvetica-Bold"},
        {0, 0, kNone, "none"},
        {0, -1, kGood, "none"},
        {0, 1, kGood, "T1: Helvetica-Bold"},
        {1, 1, kGood, "T1: helvetica-bold"},
        {1, 0, kGood, "T1: helvetica-bold"},
        {-1, -1, kGood, "T1: helvetica-bold"},
        {-1, 1, kBroken, "none"},
        {-1, -1, kCompact, "none"},
        {-1, 1, kCompact, "none"},
    };
    for (const auto& c : cases) {
        SettingGuard embedded(settings::FontSystem, settings::UseEmbeddedT1);
        SettingGuard own(settings::FontSystem, settings::UseOwnT1);
        if (c.embeddedSetting >= 0)
            embedded.set(SettingValue::ofBoolean(c.embeddedSetting == 1));
        if (c.ownSetting >= 0)
            own.set(SettingValue::ofBoolean(c.ownSetting == 1));
        const std::string& bytes = c.program == kBroken ? broken : good;
        MemoryInputStream stream(bytes.data(), bytes.size());
        Ref<Type1FontDescription> d = type1(u"helvetica-bold");
        if (c.program != kNone)
            d->setProgram(&stream, c.program == kCompact);
        EXPECT_EQ(loaded(*d), c.result)
            << c.embeddedSetting << " " << c.ownSetting << " " << c.program;
    }
}

// Only Type 1 descriptions are loaded; a font the database gives nothing
// for is not usable and the loader answers none; the own font takes the
// decorations its key name asks for.
TEST(Type1LoaderTest, OwnFontsAndTheirDescriptions) {
    SettingGuard own(settings::FontSystem, settings::UseOwnT1);
    own.set(SettingValue::ofBoolean(true));
    TrueTypeFontDescription trueType;
    trueType.name().assign(WString(u"helvetica"));
    EXPECT_EQ(loaded(trueType), "none");

    Ref<Type1FontDescription> underlined = type1(u"arialunderline");
    std::unique_ptr<FontRenderer> font = loadType1Font(*underlined, nullptr);
    ASSERT_TRUE(font);
    auto* outline = dynamic_cast<OwnOutlineFont*>(font.get());
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->decorations(), CachedGlyphRenderer::kUnderline);
    EXPECT_EQ(outline->descriptionText().toLatin1(), "T1: Helvetica");

    destroyFontDatabase();
    createFontDatabase();
    EXPECT_EQ(loaded(*underlined), "none");
    fontDatabase()->loadFiles(testing::testFontsFolder());
    EXPECT_EQ(loaded(*underlined), "T1: Helvetica");
}

// A document's standard font that is not embedded comes from the own font
// through the registry as "Tf" asks for it; with own fonts off the TrueType
// loader stands in with a system face.
TEST(Type1LoaderTest, DocumentFontThroughTheRegistry) {
    SettingGuard own(settings::FontSystem, settings::UseOwnT1);
    SettingGuard cache(settings::FontSystem, settings::UseTTCache);
    testing::freshEngineRegistry();
    testing::FontTestDocument doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>"});
    PdfObject* dict = doc.object(1);
    for (bool on : {true, false}) {
        own.set(SettingValue::ofBoolean(on));
        const Ref<FontHandle> handle = fontRegistry()->createFont(
            fontwords::Type1, fontwords::PDF, FontSource(dict), nullptr, false);
        ASSERT_TRUE(handle);
        WString text;
        handle->font()->description(text);
        EXPECT_EQ(text.toLatin1(), on ? "T1: Times-Italic" : "TrueType: Liberation Serif Italic ");
    }
    testing::freshEngineRegistry();
}

// What a Type 1 font drew from its program: whether it loaded, its
// encoding, font matrix and TeX layout, and every outline it holds.
std::string drawnFrom(const FontBase* font) {
    const auto* type1 = dynamic_cast<const Type1Font*>(font);
    if (!type1 || !type1->isUsable())
        return "none";
    std::string s = "matrix " + std::to_string(type1->fontMatrix().a) + " tex " +
                    std::to_string(type1->hasTexLigatures()) + "\n";
    auto outline = [&](const GlyphOutline* g) {
        if (!g || !g->path)
            return;
        for (const PathPoint& p : g->path->points())
            s += "MLCZ"[p.kind & 3] + std::to_string(p.x) + "," + std::to_string(p.y) + " ";
        s += "w" + std::to_string(g->path->advance().x);
    };
    s += "notdef ";
    outline(type1->notdef());
    for (std::int32_t code = 0; code < 256; ++code) {
        const WString& name = glyphNameOf(type1->encoding(), code);
        const GlyphOutline* g = type1->outlines()->lookup(std::uint32_t(code));
        if (name.empty() && !g)
            continue;
        s += "\n" + std::to_string(code) + " " + name.toLatin1() + " ";
        outline(g);
    }
    return s;
}

// One program under several font dictionaries is parsed once per document
// (once per form it is read in: drawn through the program's own encoding or
// through one the dictionary names), and each dictionary draws the glyphs a
// parse of its own would give: its encoding, differences and widths apply.
// A dictionary whose glyphs fail (an accented character whose accent cannot
// be drawn) fails alone; a program that cannot be read fails for all.
TEST(Type1LoaderTest, ProgramSharedByDictionariesIsParsedOnce) {
    SettingGuard embedded(settings::FontSystem, settings::UseEmbeddedT1);
    SettingGuard own(settings::FontSystem, settings::UseOwnT1);
    testing::Type1Program p;
    p.encoding = "256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                 "dup 65 /A put\ndup 66 /B put\ndup 67 /Aacute put\n";
    p.fontMatrix = "[0.002 0 0 0.002 0 0]";
    p.subrs = {{0, "0 0 rmoveto 10 0 rlineto 0 10 rlineto closepath return"}};
    p.glyphs = {{".notdef", "0 250 hsbw endchar"},
                {"A", "0 600 hsbw 0 callsubr 20 20 rmoveto 100 0 rlineto closepath endchar"},
                {"B", "0 500 hsbw 0 0 rmoveto 0 300 rlineto 200 0 rlineto closepath endchar"},
                {"C", "0 400 hsbw 0 callsubr endchar"},
                {"acute", "0 300 hsbw 100 600 rmoveto 50 80 rlineto 20 0 rlineto closepath endchar"},
                {"Aacute", "0 600 hsbw 0 150 0 65 194 seac"},
                {"grave", "0 300 hsbw 99 callsubr endchar"},
                {"Abroken", "0 600 hsbw 0 150 0 65 193 seac"}};
    const std::string sound = p.plain();
    // Cut inside the program's encoding.
    const std::string cut = sound.substr(0, sound.find("dup 67") + 5);

    struct Dictionary {
        const char* entries;  // /Encoding and /Widths
        int descriptor;       // 0 or 1: two descriptors of the one program
        bool loads;
    };
    const struct {
        const char* what;
        const std::string& program;
        std::vector<Dictionary> dictionaries;
        std::size_t parses;
    } cases[] = {
        {"two dictionaries, other differences and widths", sound,
         {{"/Encoding << /Type /Encoding /Differences [66 /C] >> /FirstChar 65 /Widths [600 400]", 0, true},
          {"/FirstChar 66 /Widths [500]", 0, true}},
         1},
        {"three dictionaries", sound,
         {{"", 0, true},
          {"/Encoding << /Type /Encoding /Differences [65 /B /A] >>", 0, true},
          {"/Encoding << /Type /Encoding /Differences [68 /Aacute /C] >> /FirstChar 68 /Widths [600]", 0, true}},
         1},
        {"two descriptors", sound,
         {{"/Encoding << /Type /Encoding /Differences [66 /C] >>", 0, true}, {"", 1, true}}, 1},
        {"two named encodings", sound,
         {{"/Encoding /WinAnsiEncoding", 0, true},
          {"/Encoding << /Type /Encoding /BaseEncoding /MacRomanEncoding /Differences [65 /C] >>", 0, true}},
         1},
        {"a named and the program's own encoding", sound,
         {{"/Encoding /WinAnsiEncoding", 0, true}, {"", 0, true}}, 2},
        {"a damaged use between sound ones", sound,
         {{"", 0, true},
          {"/Encoding << /Type /Encoding /Differences [70 /Abroken] >>", 0, false},
          {"/Encoding << /Type /Encoding /Differences [66 /C] >>", 1, true}},
         1},
        {"a program cut short", cut, {{"", 0, false}, {"/FirstChar 65 /Widths [1]", 1, false}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = int(c.dictionaries.size());
        std::vector<std::string> bodies;
        for (const Dictionary& d : c.dictionaries) {
            bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Shared /FontDescriptor " +
                             std::to_string(n + 1 + d.descriptor) + " 0 R " + d.entries + " >>");
        }
        for (int i = 0; i < 2; ++i) {
            bodies.push_back("<< /Type /FontDescriptor /FontName /Shared /Flags 32 /FontBBox [0 0 "
                             "1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
                             "/StemV 80 /FontFile " +
                             std::to_string(n + 3) + " 0 R >>");
        }
        bodies.push_back(testing::pdfStreamBody("", c.program));
        testing::FontTestDocument doc(bodies);

        std::shared_ptr<DerivedDataStore> store;
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            PdfObject* dict = doc.object(i + 1);
            WString out;
            Ref<FontDescription> description = createType1Font(FontSource(dict), out);
            ASSERT_TRUE(description);
            const auto& type1 = static_cast<const Type1FontDescription&>(*description);
            ASSERT_NE(type1.heldProgram(), nullptr);
            store = type1.heldProgram()->store();
            ASSERT_TRUE(store);

            std::unique_ptr<FontRenderer> shared = loadType1Font(*description, nullptr);
            Type1Font alone(*description, nullptr);
            MemoryInputStream in(c.program.data(), c.program.size());
            alone.loadProgram(&in);
            EXPECT_EQ(bool(shared), c.dictionaries[std::size_t(i)].loads);
            EXPECT_EQ(alone.isUsable(), c.dictionaries[std::size_t(i)].loads);
            EXPECT_EQ(drawnFrom(dynamic_cast<FontBase*>(shared.get())), drawnFrom(&alone));
            if (shared) {
                EXPECT_EQ(shared->widths().count(), type1.widths().count());
            }
        }
        EXPECT_EQ(store->count(), c.parses);
    }
}

// The standard factory: the face with the style words and one weight word
// (400 and unknown weights none), the request's name as encoding name, its
// differences copied; a source that is no request gives none.
TEST(Type1LoaderTest, StandardDescriptions) {
    const struct {
        std::int32_t weight;
        bool italic, underline, strikeout;
        const char* key;
    } cases[] = {
        {100, false, false, false, "Facethin"},
        {200, false, false, false, "Faceextralight"},
        {300, false, false, false, "Facelight"},
        {400, false, false, false, "Face"},
        {500, false, false, false, "Facemedium"},
        {600, false, false, false, "Facesemibold"},
        {700, true, false, false, "Faceitalicbold"},
        {800, false, false, false, "Faceextrabold"},
        {900, false, true, true, "Faceunderlinestrikeoutheavy"},
        {650, true, true, false, "Faceitalicunderline"},
    };
    for (const auto& c : cases) {
        Ref<StandardFontRequest> request = makeRef<StandardFontRequest>();
        request->name.assign(WString(u"WinAnsiEncoding"));
        request->faces.assign(WString(u"Face"));
        request->weight = c.weight;
        request->italic = c.italic;
        request->underline = c.underline;
        request->strikeout = c.strikeout;
        request->differences = std::make_unique<Differences>();
        request->differences->add(65, WString(u"/B"));
        WString outName;
        Ref<FontDescription> made = makeStandardType1FontEntry(FontSource(request.get()), outName);
        ASSERT_TRUE(made);
        auto* d = dynamic_cast<Type1FontDescription*>(made.get());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->name().toLatin1(), c.key);
        EXPECT_EQ(d->encodingName().toLatin1(), "WinAnsiEncoding");
        ASSERT_TRUE(d->differences());
        EXPECT_TRUE(d->differences()->equals(*request->differences));
        EXPECT_NE(d->differences(), request->differences.get());
        EXPECT_EQ(d->program(), nullptr);
        EXPECT_EQ(outName.toLatin1(), "Standard: Face");
    }
    WString outName;
    Ref<Type1FontDescription> notARequest = type1(u"x");
    EXPECT_FALSE(makeStandardType1FontEntry(FontSource(notARequest.get()), outName));
}

// The fonts folder is beside the loaded file that holds the engine's code
// (here the test program).
TEST(Type1LoaderTest, FontsFolderBesideTheEngine) {
    const WString folder = moduleFolder(reinterpret_cast<const void*>(&loadType1Font));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.at(0), u'/');
    EXPECT_EQ(folder.at(folder.size() - 1), u'/');
    EXPECT_TRUE(testing::fileExists(folder.toUtf8() + "vistrel_font_tests"));
    EXPECT_EQ(engineFontsFolder().toUtf8(), folder.toUtf8() + "fonts/");
    EXPECT_TRUE(moduleFolder(nullptr).empty());
}

}  // namespace
}  // namespace vistrel
