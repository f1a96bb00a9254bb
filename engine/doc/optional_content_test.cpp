#include "engine/doc/optional_content.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/streams.h"
#include "engine/doc/pdf_catalog.h"
#include "engine/parser/pdf_document.h"
#include "engine/parser/pdf_ref.h"
#include "tests/support/pdf_file_text.h"

namespace vistrel {
namespace {

// Objects 3 (A) and 4 (B) are groups listed in /OCGs, 5 a group not listed,
// 6 the membership dictionary of the case, 7 a dictionary of another kind;
// 8 is not in the file.
struct Document {
    Document(const std::string& properties, const std::string& membership)
        : pdf(testing::pdfFileFromObjects(
              {"<< /Type /Catalog /Pages 2 0 R " + properties + " >>",
               "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Type /OCG /Name (A) >>",
               "<< /Type /OCG /Name (B) >>", "<< /Type /OCG /Name (C) >>",
               membership.empty() ? "<< /Type /OCMD >>" : membership, "<< /Kind /Other >>"})),
          stream(pdf.data(), pdf.size()),
          document(&stream, false),
          catalog(&document) {}

    // Content marked with object `number` is shown.
    bool shows(std::int32_t number) {
        const OptionalContent* content = catalog.optionalContent();
        if (!content)
            return true;
        Ref<PdfRef> ref = makeRef<PdfRef>(&document, number, 0);
        std::uint64_t terms = 0;
        return content->visible(ref.get(), terms);
    }

    std::string pdf;
    MemoryInputStream stream;
    PdfDocument document;
    PdfCatalog catalog;
};

const std::string kAOff = "/OCProperties << /OCGs [3 0 R 4 0 R] /D << /OFF [3 0 R] >> >>";

TEST(OptionalContentTest, DefaultConfigurationDecidesWhichGroupsAreShown) {
    const struct {
        const char* what;
        std::string properties;
        bool hides;  // the document hides something at all
        bool a, b, unlisted;
    } cases[] = {
        {"no optional content", "", false, true, true, true},
        {"off by /OFF", kAOff, true, false, true, true},
        {"/BaseState /OFF, on by /ON",
         "/OCProperties << /OCGs [3 0 R 4 0 R] /D << /BaseState /OFF /ON [4 0 R] >> >>", true,
         false, true, true},
        {"/BaseState /Unchanged counts as /ON",
         "/OCProperties << /OCGs [3 0 R 4 0 R] /D << /BaseState /Unchanged /OFF [4 0 R] >> >>",
         true, true, false, true},
        {"/OFF of an unlisted group hides nothing",
         "/OCProperties << /OCGs [3 0 R 4 0 R] /D << /OFF [5 0 R] >> >>", false, true, true, true},
        {"/OFF of a listed reference to no dictionary",
         "/OCProperties << /OCGs [3 0 R 8 0 R] /D << /OFF [8 0 R] >> >>", false, true, true, true},
        {"no default configuration", "/OCProperties << /OCGs [3 0 R] >>", false, true, true, true},
        {"/OCProperties of the wrong kind", "/OCProperties [3 0 R]", false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc(c.properties, "");
        EXPECT_EQ(doc.catalog.optionalContent() != nullptr, c.hides);
        EXPECT_EQ(doc.shows(3), c.a);
        EXPECT_EQ(doc.shows(4), c.b);
        EXPECT_EQ(doc.shows(5), c.unlisted);
    }
}

// With A off and B on: what a membership dictionary (object 6) decides, and
// markers that are no group.
TEST(OptionalContentTest, MembershipDictionariesAndOtherMarkers) {
    const struct {
        const char* membership;
        std::int32_t marker;
        bool shown;
    } cases[] = {
        {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] >>", 6, true},
        {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AnyOn >>", 6, true},
        {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AllOn >>", 6, false},
        {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AnyOff >>", 6, true},
        {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AllOff >>", 6, false},
        {"<< /Type /OCMD /OCGs [3 0 R] /P /AllOff >>", 6, true},
        {"<< /Type /OCMD /OCGs 3 0 R >>", 6, false},
        {"<< /Type /OCMD /OCGs 4 0 R /P /AnyOff >>", 6, false},
        {"<< /Type /OCMD /OCGs [null 3 0 R] >>", 6, false},
        {"<< /Type /OCMD /OCGs [] >>", 6, true},
        {"<< /Type /OCMD >>", 6, true},
        // An unlisted group counts as on.
        {"<< /Type /OCMD /OCGs [3 0 R 5 0 R] /P /AllOn >>", 6, false},
        {"<< /Type /OCMD /OCGs [5 0 R] /P /AllOn >>", 6, true},
        // A readable expression decides over /OCGs and /P.
        {"<< /Type /OCMD /OCGs [4 0 R] /VE [/And 3 0 R 4 0 R] >>", 6, false},
        {"<< /Type /OCMD /OCGs [3 0 R] /VE [/Or 3 0 R 4 0 R] >>", 6, true},
        {"<< /Type /OCMD /OCGs [3 0 R] /VE [/Not 3 0 R] >>", 6, true},
        {"<< /Type /OCMD /VE [/And [/Not 3 0 R] [/Or 3 0 R 4 0 R]] >>", 6, true},
        {"<< /Type /OCMD /VE [/And [/Not 4 0 R] 4 0 R] >>", 6, false},
        // Unreadable expressions: /P decides.
        {"<< /Type /OCMD /OCGs [3 0 R] /VE [/Xor 3 0 R 4 0 R] >>", 6, false},
        {"<< /Type /OCMD /OCGs [3 0 R] /VE [/Not 4 0 R 4 0 R] >>", 6, false},
        {"<< /Type /OCMD /OCGs [3 0 R] /VE [/And] >>", 6, false},
        {"<< /Type /OCMD /OCGs [3 0 R] /VE [/Or 4 0 R (B)] >>", 6, false},
        {"<< /Type /OCMD /OCGs [4 0 R] /VE /On >>", 6, true},
        // Markers that are no group or membership dictionary, and a
        // reference to nothing, show their content.
        {"", 7, true},
        {"", 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.membership) + " marker " + std::to_string(c.marker));
        Document doc(kAOff, c.membership);
        EXPECT_EQ(doc.shows(c.marker), c.shown);
    }
}

// Expressions nested past the limit, or that reach the same subexpression
// over and over, are not followed to the end: /P decides, after a bounded
// number of terms.
TEST(OptionalContentTest, ExpressionsAreBounded) {
    const int levels = OptionalContent::kMaxExpressionDepth + 2;
    std::string deep;
    for (int i = 0; i < levels; ++i)
        deep += "[/Or ";
    deep += "4 0 R";
    deep.append(std::size_t(levels), ']');
    // Object 8 holds itself twice: followed, it would never end.
    const std::string pdf = testing::pdfFileFromObjects(
        {"<< /Type /Catalog /Pages 2 0 R " + kAOff + " >>", "<< /Type /Pages /Kids [] /Count 0 >>",
         "<< /Type /OCG >>", "<< /Type /OCG >>", "<< /Type /OCMD /OCGs [3 0 R] /VE " + deep + " >>",
         "<< /Type /OCMD /OCGs [3 0 R] /VE 8 0 R >>", "", "[/And 8 0 R 8 0 R]"});
    MemoryInputStream stream(pdf.data(), pdf.size());
    PdfDocument document(&stream, false);
    PdfCatalog catalog(&document);
    const OptionalContent* content = catalog.optionalContent();
    ASSERT_TRUE(content);
    for (std::int32_t number : {5, 6}) {
        SCOPED_TRACE(number);
        Ref<PdfRef> ref = makeRef<PdfRef>(&document, number, 0);
        std::uint64_t terms = 0;
        EXPECT_FALSE(content->visible(ref.get(), terms));
        EXPECT_LE(terms, std::uint64_t(OptionalContent::kMaxExpressionTerms) + 2);
    }
}

}  // namespace
}  // namespace vistrel
