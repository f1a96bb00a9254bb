/*
 * Checks how parsed objects get typed, and how pages and the page tree behave, from PDF text read
 * by a document's own parser, so each typing seen is the one the parser applies. The checks go by
 * classKind(), the typed accessors and the page-tree helpers. Tests that install their own
 * factories put the replaced ones back before they end. The text-lines test points the global
 * destroyedLines at a local vector only while its pages live.
 */
#include "engine/doc/typed_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/constants/name_constants.h"
#include "engine/core/streams.h"
#include "engine/doc/page_tree.h"
#include "engine/doc/pdf_page.h"
#include "engine/parser/object_parser.h"
#include "engine/parser/pdf_document.h"

namespace vistrel {
namespace {

// Objects read from text by a document's own parser, which types them.
struct Parsed {
    // Members are built in declaration order: text must come before stream, which reads over
    // text's bytes, and stream before document, which reads from it; reordering them would hand
    // the stream a pointer into a string not yet built.
    explicit Parsed(std::string t)
        : text(std::move(t)), stream(text.data(), text.size()), document(&stream, true) {
        // Rewinds the stream so the parser reads the text from its first byte.
        stream.seek(0);
        object = ObjectRef::share(document.parser()->entryAt(0));
    }
    // Borrowed; null when what was parsed is not a dictionary.
    PdfDict* dict() const { return asDict(object.get()); }

    std::string text;
    MemoryInputStream stream;
    PdfDocument document;
    ObjectRef object;
};

// Typing needs more than /Type: an annotation needs /Subtype and an action a name in /S, so (GoTo)
// as a string stays plain; /Type must be a name, and /Kids with /Count alone gives no pages node
// here.
TEST(TypedObjectsTest, DictionariesAreTypedByTheirEntries) {
    struct Case {
        const char* text;
        uint16_t classKind;
        int32_t detail;  // annotation subtype, action kind or border style
        int32_t extra;   // annotation open flag or border width
    } cases[] = {
        {"<< /Type /Page >>", kClassPage, 0, 0},
        {"<< /Type /Pages /Kids [] /Count 0 >>", kClassPagesNode, 0, 0},
        {"<< /Type /Encoding /Differences [] >>", kClassEncoding, 0, 0},
        {"<< /Type /Annot >>", kClassPlain, 0, 0},
        {"<< /Type /Annot /Subtype /Widget /Open true >>", kClassAnnotation, 0, 0},
        {"<< /Type /Annot /Subtype /Text /Open true >>", kClassAnnotation, 1, 1},
        {"<< /Type /Annot /Subtype /Text /Open 1 >>", kClassAnnotation, 1, 0},
        {"<< /Type /Annot /Subtype /Link /Open true >>", kClassAnnotation, 2, 0},
        {"<< /Type /Annot /Subtype /FreeText >>", kClassAnnotation, 3, 0},
        {"<< /Type /Annot /Subtype /Popup /Open false >>", kClassAnnotation, 4, 0},
        {"<< /Type /Action >>", kClassPlain, 0, 0},
        {"<< /Type /Action /S (GoTo) >>", kClassPlain, 0, 0},
        {"<< /Type /Action /S /URI >>", kClassAction, 0, 0},
        {"<< /Type /Action /S /GoTo /D [1 0 R /Fit] >>", kClassAction, 1, 0},
        {"<< /Type /Border /S /D /W 2.5 >>", kClassBorderStyle, 2, 2},
        {"<< /Type /Border /S /U /W -1.9 >>", kClassBorderStyle, 5, -1},
        {"<< /Type /Border /S /Q >>", kClassBorderStyle, 0, 0},
        {"<< /Type /Border /S (S) /W /x >>", kClassBorderStyle, 0, 0},
        // No font factory is installed here: the dictionary stays.
        {"<< /Type /Font /Subtype /Type1 >>", kClassPlain, 0, 0},
        {"<< /Type /Catalog >>", kClassPlain, 0, 0},
        {"<< /Type (Page) >>", kClassPlain, 0, 0},
        {"<< /Kids [] /Count 1 >>", kClassPlain, 0, 0},
    };
    // Every case keeps kind 11 (kKindDict); detail and extra are checked only through the accessor
    // of the class the case was typed as.
    for (const Case& c : cases) {
        Parsed p(c.text);
        ASSERT_TRUE(p.dict()) << c.text;
        EXPECT_EQ(p.dict()->classKind(), c.classKind) << c.text;
        EXPECT_EQ(p.dict()->kind(), kKindDict) << c.text;
        // openFlag is true only for Text and Popup with a boolean /Open: the Widget and Link cases
        // with /Open true, and Text with /Open 1, give false.
        if (PdfAnnotation* a = asAnnotation(p.dict())) {
            EXPECT_EQ(a->subtypeCode(), c.detail) << c.text;
            EXPECT_EQ(a->openFlag(), c.extra != 0) << c.text;
        }
        if (PdfAction* a = asActionObject(p.dict())) {
            EXPECT_EQ(a->actionKind(), c.detail) << c.text;
        }
        // /W is truncated toward zero, so 2.5 gives 2 and -1.9 gives -1; an unknown name in /S, a
        // string in /S or a name in /W gives 0.
        if (asBorderStyle(p.dict())) {
            auto* b = static_cast<BorderStyle*>(p.dict());
            EXPECT_EQ(b->style(), c.detail) << c.text;
            EXPECT_EQ(b->width(), c.extra) << c.text;
        }
    }
}

// Stream dictionaries become form XObjects by /Subtype /Form, with or without /Type /XObject, or
// as tiling patterns: /PatternType 1 under /Type /Pattern or with no /Type. A shading pattern (2),
// a real 1.5, another /Type or another /Subtype do not.
TEST(TypedObjectsTest, FormsAndTilingPatternsAreTypedByTheirEntries) {
    struct Case {
        const char* dict;
        bool form;
    } cases[] = {
        {"/Type /XObject /Subtype /Form", true},
        {"/Subtype /Form", true},
        {"/Type /Pattern /PatternType 1", true},
        // /Type left out, as cairo writes its tiling patterns.
        {"/PatternType 1 /PaintType 1 /TilingType 1", true},
        {"/PatternType 2", false},
        {"/PatternType 1.5", false},
        {"/Type /Other /PatternType 1", false},
        {"/Subtype /PS", false},
    };
    for (const Case& c : cases) {
        // /Length 3 matches the three bytes of q Q, so the data ends where endstream begins.
        Parsed p(std::string("<< ") + c.dict +
                 " /BBox [0 0 1 1] /Length 3 >>\nstream\nq Q\nendstream");
        ASSERT_TRUE(p.object) << c.dict;
        EXPECT_EQ(p.object->classKind() == kClassFormXObject, c.form) << c.dict;
    }
}

// Reals and signs are allowed; three or five elements, a reference (1 0 R is one element) or a
// name as the fourth leave a plain array.
TEST(TypedObjectsTest, FourNumberArraysBecomeRectangles) {
    struct Case {
        const char* text;
        bool rectangle;
    } cases[] = {
        {"[0 0 612 792]", true},    {"[0.4 -1 2 3.25]", true},  {"[0 0 612]", false},
        {"[0 0 612 792 0]", false}, {"[0 0 612 1 0 R]", false}, {"[0 0 612 /A]", false},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        EXPECT_EQ(asRectangle(p.object.get()) != nullptr, c.rectangle) << c.text;
        // Rectangle or not, the object is still an array.
        ASSERT_TRUE(asArray(p.object.get()));
    }
    Parsed p("[0 0 612 792]");
    // typeName lists the numbers comma-separated with {R} after them, while text() writes them
    // space-separated inside brackets.
    EXPECT_EQ(p.object->typeName().toLatin1(), "[0, 0, 612, 792]{R}");
    EXPECT_EQ(p.object->text().toLatin1(), "[ 0 0 612 792 ]");
}

// A typed object of another subsystem with a chosen valid flag.
class FakeTyped final : public PdfDict {
public:
    // Copies the entries and sets the valid flag by which the parser judges a factory's result.
    FakeTyped(const PdfDict& d, uint16_t kind, bool valid) : PdfDict(d), kind_(kind) {
        setValid(valid);
    }
    uint16_t classKind() const override { return kind_; }

private:
    uint16_t kind_;
};

int gFactoryCalls = 0;
bool gMakeValid = true;

// Returns null without /FunctionType, so the parser keeps the dictionary; otherwise a function
// with the valid flag the case chose.
ObjectRef fakeFunction(const PdfDict& d, InputStream*, const CryptKey*) {
    ++gFactoryCalls;
    if (!d.get(names::FunctionType))
        return nullptr;
    return ObjectRef::adopt(new FakeTyped(d, kClassFunction, gMakeValid));
}

// Installed as both the font and the font descriptor factory, so both give kClassFontDict.
ObjectRef fakeFont(const PdfDict& d) {
    ++gFactoryCalls;
    return ObjectRef::adopt(new FakeTyped(d, kClassFontDict, gMakeValid));
}

// The setters return the replaced factories, which are put back at the end; the checks use EXPECT,
// so a failure cannot skip that restore and leave the fakes for later tests. /FunctionType wins
// over /Type /Page, and an invalid font leaves a plain dictionary.
TEST(TypedObjectsTest, FactoriesOfOtherSubsystemsAreTakenWhenValid) {
    FunctionFactory oldFunction = setFunctionFactory(fakeFunction);
    FontDictFactory oldFont = setFontDictFactory(fakeFont);
    FontDictFactory oldDescriptor = setFontDescriptorFactory(fakeFont);
    struct Case {
        const char* text;
        bool valid;
        uint16_t classKind;
    } cases[] = {
        {"<< /FunctionType 2 /Type /Page >>", true, kClassFunction},
        {"<< /Type /Font /Subtype /Type1 >>", true, kClassFontDict},
        {"<< /Type /FontDescriptor >>", true, kClassFontDict},
        {"<< /Type /Font /Subtype /Type1 >>", false, kClassPlain},
        {"<< /Type /Page >>", true, kClassPage},
    };
    for (const Case& c : cases) {
        // Set before parsing, as the factory reads it while the parser types the object.
        gMakeValid = c.valid;
        Parsed p(c.text);
        EXPECT_EQ(p.object->classKind(), c.classKind) << c.text << " valid " << c.valid;
    }
    setFunctionFactory(oldFunction);
    setFontDictFactory(oldFont);
    setFontDescriptorFactory(oldDescriptor);
    gMakeValid = true;
}

// created starts as the opposite of the expected value, so each check proves asAction wrote it. A
// dictionary with /S and /D becomes a new GoTo action even under /S /URI; /S without /D gives
// null; an existing action comes back itself.
TEST(TypedObjectsTest, AsActionMakesGoToActionsFromLinkEntries) {
    struct Case {
        const char* text;
        bool action;
        bool created;
    } cases[] = {
        {"<< /S /URI /D [1 0 R /Fit] >>", true, true},  // whatever /S names
        {"<< /S /GoTo >>", false, false},
        {"<< /Type /Action /S /URI >>", true, false},
        {"[1 2]", false, false},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        bool created = !c.created;
        Ref<PdfAction> a = asAction(p.object.get(), &created);
        EXPECT_EQ(a != nullptr, c.action) << c.text;
        EXPECT_EQ(created, c.created) << c.text;
        if (a && c.created) {
            EXPECT_EQ(a->actionKind(), PdfAction::kGoTo) << c.text;
        }
    }
    bool created = true;
    // A null object gives null and still sets created to false.
    EXPECT_EQ(asAction(nullptr, &created), nullptr);
    EXPECT_FALSE(created);
}

// Resources count only as a dictionary, even an empty one; an array gives none. They are inherited
// only from a parent typed as a pages node, so a parent without /Type /Pages gives nothing.
TEST(PageTest, ResourcesAreOwnOrInherited) {
    struct Case {
        const char* text;
        bool hasResources;
    } cases[] = {
        {"<< /Type /Page /Resources << /ProcSet [/PDF /ImageB] >> >>", true},
        {"<< /Type /Page /Resources << /Font << >> >> >>", true},
        {"<< /Type /Page /Resources [/PDF] >>", false},
        {"<< /Type /Page /Parent << /Type /Pages /Resources << /ProcSet [/PDF] >> >> >>", true},
        // A parent that is not a pages node gives nothing.
        {"<< /Type /Page /Parent << /Resources << >> >> >>", false},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        PdfPage* page = asPage(p.object.get());
        ASSERT_TRUE(page) << c.text;
        EXPECT_EQ(page->resources() != nullptr, c.hasResources) << c.text;
    }
}

// The page holds its text lines without knowing their type: stand-ins are
// the addresses of numbers, and destroying one is recorded.
std::vector<const int*>* destroyedLines = nullptr;
// Called by a page when it lets its lines go; the address is only recorded, never read through.
void recordDestroyed(TextLineList* lines) {
    destroyedLines->push_back(reinterpret_cast<const int*>(lines));
}

// n is two pages more than are kept. Each give hands page i the address of tokens[i] as its lines,
// so a destroyed token names the page that lost them.
TEST(PageTest, OnlyThePagesGivenTextLinesLastKeepThem) {
    std::vector<const int*> destroyed;
    destroyedLines = &destroyed;
    const size_t n = kKeptTextPages + 2;
    std::vector<int> tokens(n);
    std::vector<std::unique_ptr<Parsed>> parsed;
    auto lines = [&](size_t i) { return reinterpret_cast<TextLineList*>(&tokens[i]); };
    auto page = [&](size_t i) { return asPage(parsed[i]->object.get()); };
    auto give = [&](size_t i) {
        page(i)->setTextLines(lines(i), recordDestroyed, TextCapture{Matrix{}, int32_t(i), 1});
    };
    for (size_t i = 0; i < n; ++i) {
        parsed.push_back(std::make_unique<Parsed>("<< /Type /Page >>"));
        ASSERT_TRUE(page(i));
    }
    for (size_t i = 0; i < kKeptTextPages; ++i)
        give(i);
    EXPECT_TRUE(destroyed.empty());
    // Page 0 given its lines again is kept longest; page 1's go for the
    // next page's, and page 1 keeps where they came from.
    give(0);
    // Pages 0 to kKeptTextPages-1 hold lines and page 0 was given last, so page 1 is the least
    // recently given and loses its lines when one more page gets some.
    give(kKeptTextPages);
    EXPECT_EQ(destroyed, std::vector<const int*>{&tokens[1]});
    EXPECT_EQ(page(1)->textLines(), nullptr);
    EXPECT_TRUE(page(1)->textLinesDropped());
    // The capture given with the lines (width 1) stays after they are dropped.
    EXPECT_EQ(page(1)->textCapture().width, 1);
    EXPECT_EQ(page(0)->textLines(), lines(0));
    EXPECT_FALSE(page(0)->textLinesDropped());
    // A page that goes takes its lines along and leaves room: no other
    // page's lines go for the next.
    parsed[2].reset();
    // Destroying page 2 destroys its lines at once, which leaves room for page kKeptTextPages+1
    // without dropping another page's lines.
    EXPECT_EQ(destroyed.back(), &tokens[2]);
    give(kKeptTextPages + 1);
    EXPECT_EQ(destroyed.size(), 2u);
    // Given again after they were dropped, the lines are kept again.
    give(1);
    EXPECT_FALSE(page(1)->textLinesDropped());
    EXPECT_EQ(destroyed.back(), &tokens[3]);
    destroyed.clear();
    // Cleared while destroyed and destroyedLines are still live, so every held line list is
    // recorded: one for each of the kKeptTextPages pages keeping them.
    parsed.clear();
    EXPECT_EQ(destroyed.size(), kKeptTextPages);
    destroyedLines = nullptr;
}

// Width and height swap under /Rotate 90, -90, 450, 45 and 90.7 but not -180. Corners count in
// either order: [0.4 0 100.6 50] gives 100 by 50, as does [100 50 0 0]. A width past int32 becomes
// INT32_MAX.
TEST(PageTreeTest, InheritedAttributesAndSizes) {
    struct Case {
        const char* text;
        int32_t width, height;  // -1: no box
    } cases[] = {
        {"<< /Type /Page /Parent << /Type /Pages /MediaBox [0 0 612 792] /Rotate 90 >> >>", 792,
         612},
        {"<< /Type /Page /Rotate -90 /MediaBox [0 0 612 792] >>", 792, 612},
        {"<< /Type /Page /Rotate 450 /MediaBox [0 0 612 792] >>", 792, 612},
        {"<< /Type /Page /Rotate 45 /MediaBox [0 0 612 792] >>", 792, 612},
        {"<< /Type /Page /Rotate -180 /MediaBox [0 0 612 792] >>", 612, 792},
        {"<< /Type /Page /Rotate 90.7 /MediaBox [0 0 612 792] >>", 792, 612},
        {"<< /Type /Page /MediaBox [0.4 0 100.6 50] >>", 100, 50},
        {"<< /Type /Page /MediaBox [100 50 0 0] >>", 100, 50},
        // The page's own /CropBox wins over an inherited /MediaBox, and an
        // inherited /CropBox over the page's own /MediaBox.
        {"<< /Type /Page /CropBox [0 0 10 20] /Parent << /Type /Pages /MediaBox [0 0 612 792] >> "
         ">>",
         10, 20},
        {"<< /Type /Page /MediaBox [0 0 612 792] /Parent << /Type /Pages /CropBox [0 0 10 20] >> "
         ">>",
         10, 20},
        // Not a rectangle: the /MediaBox decides.
        {"<< /Type /Page /CropBox [0 0 10] /MediaBox [0 0 30 40] >>", 30, 40},
        {"<< /Type /Page /MediaBox [0 0 4000000000.5 5] >>", INT32_MAX, 5},
        {"<< /Type /Page >>", -1, -1},
        {"<< /Type /Page /Parent << /MediaBox [0 0 1 1] >> >>", -1, -1},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        int32_t w = -1, h = -1;
        // When no box is found, w and h keep their incoming -1 and false comes back; a parent that
        // is not a pages node lends no box.
        bool found = getPageBoxes(p.dict(), w, h);
        EXPECT_EQ(found, c.width != -1) << c.text;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }

    // A page under a pages node under another: /Rotate is the page's own, /Contents the parent's
    // (the nearest wins) and /Title only the grandparent's.
    Parsed p(
        "<< /Type /Page /Rotate 90 /Annots [] /Parent << /Type /Pages /Rotate 180 "
        "/Contents 1 /Parent << /Type /Pages /Contents 2 /Annots [1] /Title 3 >> >> >>");
    auto number = [](PdfObject* o) { return asNumber(o) ? asNumber(o)->intValue() : -1; };
    EXPECT_EQ(number(lookupInherited(p.dict(), names::Rotate)), 90);
    EXPECT_EQ(number(lookupInherited(p.dict(), names::Contents)), 1);
    // lookupInherited returns any key found up the chain, not only the inheritable ones, and null
    // when no node holds it.
    EXPECT_EQ(number(lookupInherited(p.dict(), names::Title)), 3);
    EXPECT_EQ(lookupInherited(p.dict(), names::Count), nullptr);
    PdfDict* parent = asDict(p.dict()->get(names::Parent));
    // With false, the grandparent's /Annots and /Title are not reached from the parent; with true
    // the result equals lookupInherited's. Own entries come back either way.
    EXPECT_EQ(getInheritedAttribute(parent, names::Annots, false), nullptr);
    EXPECT_EQ(getInheritedAttribute(parent, names::Annots, true),
              lookupInherited(parent, names::Annots));
    ASSERT_TRUE(asArray(getInheritedAttribute(p.dict(), names::Annots, false)));
    EXPECT_EQ(getInheritedAttribute(parent, names::Rotate, false), parent->get(names::Rotate));
    EXPECT_EQ(getInheritedAttribute(parent, names::Title, false), nullptr);
}

TEST(PageTreeTest, ListsPagesInTreeOrder) {
    // Direct kids: pages /N 1 to 4, the second and third inside a node
    // without /Type, a node without /Count whose page counts all the same,
    // and a number and an empty node that add nothing. The /Count values are
    // not consulted. (The nulls keep dictionaries apart: the document parser
    // types only a dictionary that is not read as the look-ahead of the one
    // before.)
    Parsed p(
        "<< /Type /Pages /Count 1 /Kids [<< /Type /Page /N 1 >> 7 "
        "<< /Kids [<< /Type /Page /N 2 >> null << /Type /Page /N 3 >>] /Count 9 >> "
        "null << /Type /Pages /Kids [] >> null << /Type /Pages /Kids [<< /Type /Page /N 4 >>] "
        ">> null << /Kids [<< /Type /Page /N 5 >>] >>] >>");
    std::vector<ObjectRef> pages = listPages(p.dict());
    // Four, not five: the last kid has /Kids but neither /Type nor /Count, so it is no pages node
    // and page 5 is not listed.
    ASSERT_EQ(pages.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        PdfPage* page = asPage(pages[size_t(i)].get());
        ASSERT_TRUE(page) << i;
        EXPECT_EQ(asNumber(page->get(names::N))->intValue(), i + 1);
    }
    // A null root gives an empty list.
    EXPECT_TRUE(listPages(nullptr).empty());
}

// An already typed node comes back itself; a plain dictionary with /Kids and /Count, whatever
// their values, gives a new copy; /Kids alone gives null.
TEST(PageTreeTest, ToPagesNodeCopiesOnlyWhenNeeded) {
    Parsed typed("<< /Type /Pages /Kids [] /Count 0 >>");
    EXPECT_EQ(toPagesNode(typed.object.get()).get(), typed.object.get());
    Parsed plain("<< /Kids 1 /Count (x) >>");
    Ref<PagesNode> made = toPagesNode(plain.object.get());
    ASSERT_TRUE(made);
    EXPECT_NE(made.get(), plain.object.get());
    EXPECT_EQ(made->classKind(), kClassPagesNode);
    Parsed neither("<< /Kids [] >>");
    EXPECT_EQ(toPagesNode(neither.object.get()), nullptr);
}

}  // namespace
}  // namespace vistrel
