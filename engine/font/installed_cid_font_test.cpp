/*
 * Tests the CID-to-Unicode tables, the style and family chosen for a non-embedded CID font, and
 * which composite fonts get an installed-face renderer. The table tests feed hex text straight to
 * the constructor, or write files into a temporary folder named through setCidUnicodeFolder before
 * the first lookup, because a collection's table is kept once read. The renderer tests build small
 * documents whose objects are numbered from 1 in list order (composite, descendant, descriptor,
 * /ToUnicode stream, program stream) and pass no device. The missing-family message is checked by
 * counting the collection's name in captured stderr.
 */
#include "engine/font/installed_cid_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/font/cmap.h"
#include "engine/font/font_dict.h"
#include "engine/font/font_test_util.h"

namespace vistrel {
namespace {

using testing::FontTestDocument;
using testing::pdfStreamBody;

// The bytes of the text, one per char, with no terminator added.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Lines of hex, one a CID: unreadable lines, surrogates and values past
// Unicode give no character; CIDs past the table neither.
TEST(CidUnicodeTableTest, ReadsOneCharacterALine) {
    // Each line's index is its CID, so "1f600" at index 3 gives a character past the 16-bit range,
    // while "zz" (4), the empty line (5), the surrogate D800 (6), 110000 (7) and the seven-digit
    // 1234567 (9) give none.
    const CidUnicodeTable table(
        bytesOf("0000\n0020\r\n3042\n1f600\nzz\n\nD800\n110000\n0041\n1234567\n0042"));
    const struct {
        std::uint32_t cid;
        char32_t expected;
    } cases[] = {
        {0, 0},   {1, 0x20}, {2, 0x3042}, {3, 0x1F600}, {4, 0},  {5, 0},
        {6, 0},   {7, 0},    {8, 0x41},   {9, 0},       {10, 0x42}, {11, 0},
        {70000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.unicode(c.cid), c.expected) << c.cid;
    // Unreadable lines still count, so the eleven lines make eleven CIDs, and CID 11 and 70000
    // fall past the end.
    EXPECT_EQ(table.size(), 11u);
}

TEST(CidUnicodeTableTest, ReadsNoMoreThanTheCidsThereAre) {
    std::string text;
    // 65546 lines of three bytes, about 196 KB, stay well under kMaxDataSize (2 << 20 = 2097152
    // bytes), so the CID cap alone stops the reading here.
    for (std::size_t i = 0; i < CidUnicodeTable::kMaxCids + 10; ++i)
        text += "41\n";
    const CidUnicodeTable table(bytesOf(text));
    EXPECT_EQ(table.size(), CidUnicodeTable::kMaxCids);
    // CID 65535, the last one kept, still holds 'A'.
    EXPECT_EQ(table.unicode(65535), U'A');
}

// The collections' tables come from a folder, once each: a collection of
// another name is never looked for, a missing table stays missing.
TEST(CidUnicodeTableTest, TablesAreReadOnceFromTheFolder) {
    // The process id in the name keeps test processes running side by side out of each other's
    // folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cid-tables-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Each temporary stream closes at the end of its statement, so the file is written before it
    // is read.
    std::ofstream(folder / "Adobe-GB1") << "0000\n0020\n4e2d\n";
    std::ofstream(folder / "Adobe-Identity") << "0000\n0041\n";
    setCidUnicodeFolder(folder.string());
    const CidUnicodeTable* gb1 = cidUnicodeTable("Adobe-GB1");
    ASSERT_NE(gb1, nullptr);
    EXPECT_EQ(gb1->unicode(2), U'\u4e2d');
    // Changed on disk: the table read first stays.
    std::ofstream(folder / "Adobe-GB1") << "0000\n";
    EXPECT_EQ(cidUnicodeTable("Adobe-GB1"), gb1);
    EXPECT_EQ(cidUnicodeTable("Adobe-Japan1"), nullptr);
    // The file exists, but Identity is not one of the four collections, so it is never looked for.
    EXPECT_EQ(cidUnicodeTable("Adobe-Identity"), nullptr);
    // A name that climbs out of the folder finds nothing either.
    EXPECT_EQ(cidUnicodeTable("../Adobe-GB1"), nullptr);
    // Points the lookup back at the system's folder for the tests after this one.
    setCidUnicodeFolder(cidUnicodeFolder());
    std::filesystem::remove_all(folder);
}

TEST(CidUnicodeTableTest, SystemTablesBesideTheCMaps) {
    // The test needs the system's tables and is skipped without them.
    if (!std::filesystem::exists(cidUnicodeFolder() + "/Adobe-Japan1"))
        GTEST_SKIP() << "no CID-to-Unicode tables installed";
    const struct {
        const char* collection;
        std::uint32_t cid;
        char32_t expected;
    } cases[] = {
        {"Adobe-Japan1", 34, U'A'},
        {"Adobe-Japan1", 843, U'\u3042'},
        {"Adobe-GB1", 34, U'A'},
        {"Adobe-CNS1", 34, U'A'},
        {"Adobe-Korea1", 34, U'A'},
    };
    // CID 34 is 'A' in each of the four collections.
    for (const auto& c : cases) {
        const CidUnicodeTable* table = cidUnicodeTable(c.collection);
        ASSERT_NE(table, nullptr) << c.collection;
        EXPECT_EQ(table->unicode(c.cid), c.expected) << c.collection << " " << c.cid;
    }
}

// The flags follow the PDF descriptor bits: 2 is Serif, 4 is Symbolic, 0x40000 is ForceBold. The
// name wins: "ABCDEF+MSGothic" with flags 6 is sans, but "Font1", whose name says nothing, takes
// serif from flags 6 and bold from weight 700 (600 or more), not from 500.
TEST(InstalledCidFaceTest, StyleFromTheNameThenTheDescriptor) {
    const struct {
        const char* name;
        std::uint32_t flags;
        std::int32_t weight;
        bool serif, bold;
    } cases[] = {
        {"Ryumin-Light", 4, 0, true, false},
        {"MS-Mincho", 4, 0, true, false},
        {"HeiseiMin-W3", 4, 0, true, false},
        {"STSong-Light,Bold", 4, 0, true, true},
        {"MingLiU", 4, 0, true, false},
        {"Batang", 4, 0, true, false},
        {"GothicBBB-Medium", 6, 0, false, false},
        {"HeiseiKakuGo-W5", 6, 0, false, false},
        {"STHeiti-Regular", 6, 0, false, false},
        {"KaiTi", 6, 0, false, false},
        {"Dotum", 6, 0, false, false},
        {"NotoSansCJKjp-Bold", 6, 0, false, true},
        {"ABCDEF+MSGothic", 6, 0, false, false},
        {"Font1", 6, 0, true, false},        // the serif flag
        {"Font1", 4, 0, false, false},
        {"Font1", 4 | 0x40000, 0, false, true},  // force bold
        {"Font1", 4, 700, false, true},
        {"Font1", 4, 500, false, false},
    };
    for (const auto& c : cases) {
        const CidFaceStyle style = cidFaceStyle(c.name, c.flags, c.weight);
        EXPECT_EQ(style.serif, c.serif) << c.name;
        EXPECT_EQ(style.bold, c.bold) << c.name;
    }
}

// An ordering outside the four, such as Identity, gets the Japanese family.
TEST(InstalledCidFaceTest, FamilyOfTheOrdering) {
    const struct {
        const char* ordering;
        bool serif;
        const char* family;
    } cases[] = {
        {"Japan1", true, "Noto Serif CJK JP"}, {"GB1", false, "Noto Sans CJK SC"},
        {"CNS1", true, "Noto Serif CJK TC"},   {"Korea1", false, "Noto Sans CJK KR"},
        {"Identity", false, "Noto Sans CJK JP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installedCidFamily(c.ordering, c.serif), c.family) << c.ordering;
}

// Which composite fonts the installed faces draw. The tests' pinned font
// configuration has no CJK family: a font of the four collections then
// gets a renderer that leaves its text out, any other falls back to the
// composite font's substitute (null).
TEST(InstalledCidFontTest, ChoosesTheFontsItDraws) {
    const std::string japan1 = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >>";
    const std::string identity = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >>";
    // A renderer comes only for Japan1 without an embedded program (FontFile2 or FontFile3), with
    // or without a descriptor; Identity fonts and a font with no collection get null, since the
    // pinned configuration has no CJK family.
    const struct {
        const char* what;
        std::string encoding;
        std::string info;
        std::string descriptor;
        bool toUnicode;
        bool renderer;
    } cases[] = {
        {"Japan1, not embedded", "/UniJIS-UCS2-H", japan1, "/Flags 4", false, true},
        {"Japan1, no descriptor", "/UniJIS-UCS2-H", japan1, "", false, true},
        {"Japan1, embedded", "/UniJIS-UCS2-H", japan1, "/Flags 4 /FontFile2 5 0 R", false,
         false},
        {"Japan1, embedded CFF", "/Identity-H", japan1, "/FontFile3 5 0 R", false, false},
        {"Identity without a map", "/Identity-H", identity, "/Flags 4", false, false},
        {"Identity with a map, no family", "/Identity-H", identity, "/Flags 4", true, false},
        {"no collection", "/Identity-H", "", "/Flags 4", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The descriptor is referenced only when the case has one, so the "no descriptor" case
        // leaves object 3 unreferenced.
        const std::string descriptor =
            c.descriptor.empty() ? "" : " /FontDescriptor 3 0 R";
        // Object 4 maps code 0041 to 'A'; object 5 is the program that /FontFile2 or /FontFile3
        // points to.
        FontTestDocument doc({
            "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding " + c.encoding +
                " /DescendantFonts [2 0 R]" + (c.toUnicode ? " /ToUnicode 4 0 R" : "") + " >>",
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light " + c.info +
                descriptor + " >>",
            "<< /Type /FontDescriptor /FontName /Ryumin-Light " + c.descriptor + " >>",
            pdfStreamBody("", "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                              "1 beginbfchar <0041> <0041> endbfchar\n"),
            pdfStreamBody("", "program"),
        });
        FontDict* composite = asFontDict(doc.object(1));
        ASSERT_NE(composite, nullptr);
        std::unique_ptr<FontRenderer> renderer = loadInstalledCidFont(*composite, nullptr);
        EXPECT_EQ(renderer != nullptr, c.renderer);
        if (renderer) {
            WString description;
            // With no family installed, nothing follows "CID: " in the description.
            renderer->description(description);
            EXPECT_EQ(description.toUtf8(), "CID: ");
        }
    }
}

// Without the family, the first font of a collection tells that its text
// is left out; the others alive with it say nothing; once the fonts are gone
// (the document closed) the next one tells again.
TEST(InstalledCidFontTest, TellsOfAMissingFamilyOncePerDocument) {
    FontTestDocument doc({
        "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /UniKS-UCS2-H "
        "/DescendantFonts [2 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Batang "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Korea1) >> >>",
    });
    FontDict* composite = asFontDict(doc.object(1));
    ASSERT_NE(composite, nullptr);
    // Counts every occurrence of the collection's name, searching again from one character past
    // each match.
    const auto told = [](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = text.find("Adobe-Korea1"); at != std::string::npos;
             at = text.find("Adobe-Korea1", at + 1))
            ++n;
        return n;
    };
    ::testing::internal::CaptureStderr();
    {
        // Both renderers live together inside this block, so only the first may print, and both
        // are gone before stderr is read.
        std::unique_ptr<FontRenderer> first = loadInstalledCidFont(*composite, nullptr);
        std::unique_ptr<FontRenderer> second = loadInstalledCidFont(*composite, nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
    }
    EXPECT_EQ(told(::testing::internal::GetCapturedStderr()), 1u);
    ::testing::internal::CaptureStderr();
    // The renderer returned here is a temporary, destroyed at once; the message comes again
    // because no earlier font of the collection is still alive.
    loadInstalledCidFont(*composite, nullptr);
    EXPECT_EQ(told(::testing::internal::GetCapturedStderr()), 1u);
}

}  // namespace
}  // namespace vistrel
