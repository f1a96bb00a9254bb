/*
 * Checks the engine's global name and keyword constants and the registry that builds them.
 * allNames and allKeywords expand the same X-macro lists the headers use, so each test walks every
 * constant without naming it. The tests compare constants with names and keywords made at run
 * time, as the parser makes them, through hashing, equality and dictionary lookup. Other tests
 * check that registry groups build once in order and tear down newest first, and that reference
 * counting never frees a constant. The registry test relies on engineConstants() being fully built
 * before any test runs.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/constants/constant_registry.h"
#include "engine/constants/keyword_constants.h"
#include "engine/constants/name_constants.h"
#include "engine/constants/setting_keys.h"
#include "engine/object/pdf_object.h"

namespace vistrel {
namespace {

// Copies the text out of the WString view, so a result can be compared with u"" literals, stored
// in a std::set or turned into a trace label.
std::u16string str(const WString& s) {
    return std::u16string(s.view());
}

// Expands both name lists, main and late, into one vector of addresses in list order; an entry
// added to either list is picked up here without a test change, but the expected count below must
// follow it.
std::vector<const PdfString*> allNames() {
    std::vector<const PdfString*> v;
// Takes the address of each names:: reference, which is the slot object itself, so no constant is
// copied.
#define VISTREL_X(id, text) v.push_back(&names::id);
    VISTREL_NAME_CONSTANTS(VISTREL_X)
    VISTREL_LATE_NAME_CONSTANTS(VISTREL_X)
#undef VISTREL_X
    return v;
}

// The keyword counterpart of allNames; keywords have a single list.
std::vector<const PdfString*> allKeywords() {
    std::vector<const PdfString*> v;
#define VISTREL_X(id, text) v.push_back(&keywords::id);
    VISTREL_KEYWORD_CONSTANTS(VISTREL_X)
#undef VISTREL_X
    return v;
}

// For every constant: the count per list, unique text, kind, validity, constant flag, no object
// number, exact-fit storage, and a leading solidus on names only. It then checks hash and two-way
// equality against a run-time twin.
TEST(ConstantsTest, EveryConstantIsBuiltDistinctAndFoundLikeAParsedObject) {
    struct List {
        const char* label;
        std::vector<const PdfString*> constants;
        size_t count;
        uint16_t kind;
    };
    // The expected counts must change with any entry added to or removed from the macro lists.
    List lists[] = {{"names", allNames(), 284, kKindName},
                    {"keywords", allKeywords(), 119, kKindKeyword}};
    for (auto& list : lists) {
        SCOPED_TRACE(list.label);
        EXPECT_EQ(list.constants.size(), list.count);
        std::set<std::u16string> texts;
        for (const PdfString* c : list.constants) {
            std::u16string text = str(c->textValue());
            SCOPED_TRACE(std::string(text.begin(), text.end()));
            // set::insert reports false for a repeat, so two constants with the same text fail
            // here, naming the second in the trace.
            EXPECT_TRUE(texts.insert(text).second);
            EXPECT_EQ(c->kind(), list.kind);
            EXPECT_TRUE(c->valid());
            EXPECT_TRUE(c->isConstant());
            // A constant belongs to no numbered object, so its object number is -1.
            EXPECT_EQ(c->getId().number, -1);
            // Constant text is stored without spare room.
            EXPECT_EQ(c->textValue().length(), c->textValue().capacity());
            // Names start with '/', keywords never do; for example "/Type" gives true on both
            // sides, and "T*" gives false on both.
            EXPECT_EQ(text[0] == u'/', list.kind == kKindName);
            // A name or keyword made at run time with the same text, as the
            // parser makes them for a numbered object, hashes alike and is
            // equal both ways.
            ObjectRef parsed;
            if (list.kind == kKindName) {
                parsed = makeRef<PdfName>(WString(text.c_str()));
            } else {
                parsed = makeRef<PdfKeyword>(WString(text.c_str()));
            }
            // The twin gets object number 12 while the constant keeps -1, so the hash and equality
            // checks below show that ids are left out of both.
            parsed->setId(12, 0, true);  // ids play no part
            EXPECT_EQ(c->hash(), parsed->hash());
            EXPECT_TRUE(c->equals(parsed.get()));
            EXPECT_TRUE(parsed->equals(c));
        }
    }
}

TEST(ConstantsTest, KnownTextsAndHashes) {
    EXPECT_EQ(str(names::Type.text()), u"/Type");
    EXPECT_EQ(names::Type.textValue().length(), 6);
    // A fixed hash value: any change to the hash function shows up here, and would also break
    // lookups of stored hashes.
    EXPECT_EQ(names::Type.hash(), 0x94000F2Fu);
    EXPECT_EQ(str(names::In_line.text()), u"/In-line");
    EXPECT_EQ(str(names::Mitterlimit.text()), u"/Mitterlimit");
    EXPECT_EQ(str(names::StandartEncoding.text()), u"/StandartEncoding");
    EXPECT_EQ(str(names::Matrix.text()), u"/Matrix");
    EXPECT_EQ(str(keywords::quote.text()), u"'");
    EXPECT_EQ(str(keywords::dquote.text()), u"\"");
    EXPECT_EQ(str(keywords::T_star.text()), u"T*");
    EXPECT_EQ(str(keywords::lbrace.text()), u"{");
    EXPECT_EQ(str(keywords::and_.text()), u"and");
    // params::K is three characters long with capacity three, the same exact fit as the name
    // constants.
    EXPECT_EQ(params::K.length(), 3);
    EXPECT_EQ(params::K.capacity(), 3);
    EXPECT_EQ(str(params::DamagedRowsBeforeError), u"/DamagedRowsBeforeError");
    EXPECT_EQ(str(settings::FontsDsc), u"fonts.dsc");
    EXPECT_EQ(str(settings::GDCOptimMode), u"GDCOptimMode");
    // A run-time string finds a settings key by hash and text.
    WString runtime(u"CurveThreshold");
    EXPECT_EQ(runtime.hash(), settings::CurveThreshold.hash());
    EXPECT_TRUE(runtime.equals(settings::CurveThreshold));
}

// Constants whose texts differ only in case or spelling, or that share a text but differ in kind
// (keyword PS against name /PS), must not compare equal.
TEST(ConstantsTest, LookalikesStayApart) {
    // Mixed name and keyword pairs are held as PdfObject pointers, so equals is called through the
    // base type.
    const PdfObject* pairs[][2] = {
        {&names::Standard, &names::StandartEncoding},
        {&names::XObject, &names::Xobject},
        {&names::op, &names::OP},
        {&keywords::PS, &names::PS},
        {&keywords::ID, &names::ID},
        {&keywords::W, &names::W},
        {&keywords::DP, &names::DP},
        {&keywords::M, &names::M},
        {&keywords::f, &keywords::F},
        {&keywords::w, &keywords::W},
        {&keywords::k, &keywords::K},
    };
    for (auto& p : pairs) {
        std::u16string text = str(p[0]->text());
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        EXPECT_FALSE(p[0]->equals(p[1]));
    }
    // /StandardEncoding matches none of the named-encoding constants.
    auto standard = makeRef<PdfName>(WString(u"/StandardEncoding"));
    // The name list holds "/StandartEncoding" as it stands, so a document's "/StandardEncoding"
    // does not match it.
    EXPECT_FALSE(names::StandartEncoding.equals(standard.get()));
}

// A key stored as a constant is found by a parsed name, and a parsed key is found by a constant; a
// key that was never stored gives nullptr.
TEST(ConstantsTest, DictionaryKeysMatchBothWays) {
    auto d = makeRef<PdfDict>();
    // share places the constant itself in the dictionary.
    d->put(ObjectRef::share(&names::MediaBox), makeRef<PdfNumber>(1));
    d->put(makeRef<PdfName>(WString(u"/Type")), makeRef<PdfNumber>(2));
    EXPECT_NE(d->get(*makeRef<PdfName>(WString(u"/MediaBox"))), nullptr);
    EXPECT_NE(d->get(names::Type), nullptr);
    EXPECT_EQ(d->get(names::CropBox), nullptr);
}

// Registry order, with groups that record what they do.
std::vector<std::string> journal;
void buildA() {
    journal.push_back("+A");
}
void destroyA() {
    journal.push_back("-A");
}
void buildB() {
    journal.push_back("+B");
}
void destroyB() {
    journal.push_back("-B");
}
void buildC() {
    journal.push_back("+C");
}
void destroyC() {
    journal.push_back("-C");
}

// The repeat calls show that buildAll and destroyAll do nothing once their work is done; the
// journal must read A, B, C built and then C, B, A destroyed.
TEST(ConstantsTest, RegistryBuildsInOrderAndDestroysNewestFirst) {
    journal.clear();
    const ConstantGroup groups[] = {
        {"A", buildA, destroyA}, {"B", buildB, destroyB}, {"C", buildC, destroyC}};
    // Three groups with their build and destroy functions; the count must match the array.
    ConstantRegistry registry(groups, 3);
    registry.buildAll();
    registry.buildAll();  // built once
    registry.destroyAll();
    registry.destroyAll();  // destroyed once
    EXPECT_EQ(journal, (std::vector<std::string>{"+A", "+B", "+C", "-C", "-B", "-A"}));

    // The engine's registry is complete before any test runs.
    ConstantRegistry& engine = engineConstants();
    // Every group of the engine's registry has been built by the time the tests run.
    EXPECT_EQ(engine.builtCount(), engine.groupCount());
    std::vector<std::string> order;
    for (size_t i = 0; i < engine.groupCount(); ++i)
        order.push_back(engine.group(i).name);
    // The engine's group order; "late name constants" comes after "keyword constants", which is
    // why Matrix has its own list.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "decode-parameter keys", "rendering settings", "encoding words",
                         "font-system settings", "font words", "weight words", "Latin glyph names",
                         "Latin Extended-A glyph names", "ligature glyph names",
                         "font-database files", "Type 1 kind words", "CFF standard strings",
                         "interface settings", "Type 3 kind word", "name constants",
                         "keyword constants", "late name constants"}));
}

// Releasing a constant far below its count must not free it, and references taken and dropped
// through ObjectRef and a dictionary leave its count where it was.
TEST(ConstantsTest, ConstantsAreNeverFreedByReleasing) {
    NameConstant& type = names::Type;
    // The starting count is saved so each later check compares against it, not a fixed number.
    const uint32_t before = type.refCount();
    for (int i = 0; i < 1000; ++i)
        type.release();
    // The text is still readable after the releases, so the object has not been destroyed.
    EXPECT_EQ(str(type.text()), u"/Type");
    for (int i = 0; i < 1000; ++i)
        type.addRef();
    // Whatever release and addRef do to a constant, the same number of each leaves the count
    // unchanged.
    EXPECT_EQ(type.refCount(), before);
    {
        ObjectRef held = ObjectRef::share(&type);
        auto d = makeRef<PdfDict>();
        // The dictionary holds the key until the end of the block, and it is dropped there
        // together with held.
        d->put(held, ObjectRef::adopt(new PdfNumber(int32_t(1))));
    }
    // Once held and the dictionary are gone, every reference they took has been given back.
    EXPECT_EQ(type.refCount(), before);
}

}  // namespace
}  // namespace vistrel
