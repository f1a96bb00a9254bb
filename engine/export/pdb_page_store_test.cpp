#include "engine/export/pdb_page_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/gdi_test_util.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_files.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Converts a white page of the given size into the store's current record.
bool convertWhitePage(PDBPageStore& store, int width = 8, int height = 4, int page = 1,
                      std::uint16_t format = kColor4) {
    win::Canvas canvas(width, height);
    return store.convertRenderedPage(canvas.dc, width, height, page, 1.0, format);
}

std::unique_ptr<PdbLinkList> links(int n) {
    auto list = std::make_unique<PdbLinkList>();
    for (int i = 0; i < n; ++i)
        list->append(PdbLink{0, 0, 1, 1, 1, 0, 0});
    return list;
}

std::unique_ptr<PdbAnnotationList> annotations(int n) {
    auto list = std::make_unique<PdbAnnotationList>();
    for (int i = 0; i < n; ++i)
        list->append(PdbAnnotation{0, 0, 1, 1, u"c", u"t"});
    return list;
}

TEST(PDBPageStore, NameKeepsLowBytesAndATerminator) {
    const struct {
        std::u16string name;
        std::string bytes;
    } cases[] = {
        {u"report", "report"},
        {u"\u0141od\u00e9", "Aod\xe9"},
        {std::u16string(40, u'n'), std::string(31, 'n')},
        {std::u16string(u"ab\0cd", 5), "ab"},
    };
    for (const auto& c : cases) {
        std::array<char, 32> expected{};
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin());
        EXPECT_EQ(PDBPageStore(c.name).name(), expected) << c.bytes;
    }
}

TEST(PDBPageStore, CountsTheRecordsOfItsPages) {
    TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.dir().string());
    PDBPageStore store(u"count");
    EXPECT_EQ(store.countRecords(), 0);

    // Each step spills a page (or changes the store) and gives the count.
    const struct {
        const char* step;
        int links;        // -1: no list
        int annotations;  // -1: no list
        int32_t count;
    } steps[] = {
        {"page without lists", -1, -1, 3},           // index, row table, image
        {"empty lists", 0, 0, 6},                    // row table, image, annotation list
        {"two links, three annotations", 2, 3, 13},  // + links, list, 3 texts
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(convertWhitePage(store)) << s.step;
        EXPECT_GE(store.spillPage(s.links < 0 ? nullptr : links(s.links),
                                  s.annotations < 0 ? nullptr : annotations(s.annotations)),
                  0)
            << s.step;
        EXPECT_EQ(store.countRecords(), s.count) << s.step;
    }
    store.setExtraBlock({u"title"});
    EXPECT_EQ(store.countRecords(), 14);
    store.removeLastPage();
    EXPECT_EQ(store.countRecords(), 7);
    EXPECT_EQ(store.pageCount(), 2);
}

// A page kept in memory holds its coded rows in as many bytes as they take,
// which the memory budget counts: white rows code to a few bytes of their
// packed ones.
TEST(PDBPageStore, KeptPagesHoldNoMoreThanTheirCodedRows) {
    TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.dir().string());
    PDBPageStore store(u"kept");
    for (int page = 1; page <= 3; ++page) {
        ASSERT_TRUE(convertWhitePage(store, 612, 792, page));
        ASSERT_EQ(store.spillPage(nullptr, nullptr), page - 1);
        const PDBPageRecord* rec = store.page(page - 1);
        ASSERT_FALSE(rec->coded.empty());
        EXPECT_LT(rec->coded.size(), rec->packedSize / 10) << page;
        EXPECT_EQ(rec->coded.capacity(), rec->coded.size()) << page;
    }
}

TEST(PDBPageStore, SpillsIntoAPrivateFolderNamedByPosition) {
    TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.dir().string());
    fs::path folder;
    {
        PDBPageStore store(u"spill", 0);
        PDBPageStore other(u"other", 0);
        for (int page : {7, 3}) {
            ASSERT_TRUE(convertWhitePage(store, 10, 3, page));
            EXPECT_EQ(store.spillPage(nullptr, nullptr), page == 7 ? 0 : 1);
        }
        ASSERT_TRUE(convertWhitePage(other));
        ASSERT_EQ(other.spillPage(nullptr, nullptr), 0);

        folder = store.spillFolder().path();
        EXPECT_EQ(folder.parent_path(), tmp.dir());
        EXPECT_NE(folder, fs::path(other.spillFolder().path()));
        struct stat st;
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(fs::file_size(folder / "1.tmp"), 9u);  // 3 rows of 3 bytes
        EXPECT_TRUE(fs::exists(folder / "2.tmp"));
        EXPECT_EQ(store.currentRecord(), nullptr);
        EXPECT_EQ(store.page(0)->page, 7);

        store.removeLastPage();
        EXPECT_FALSE(fs::exists(folder / "2.tmp"));
        EXPECT_TRUE(fs::exists(folder / "1.tmp"));
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_empty(tmp.dir()));
}

TEST(PDBPageStore, RefusesPagesItCannotConvertOrSpill) {
    TempDir tmp;
    PDBPageStore store(u"refuse", 0);
    EXPECT_EQ(store.spillPage(nullptr, nullptr), -1);

    win::HDC gone;
    {
        win::Canvas canvas(4, 4);
        gone = canvas.dc;
    }
    win::Canvas canvas(4, 4);
    const struct {
        const char* name;
        win::HDC dc;
        int width, height;
        double zoom;
        std::uint16_t format;
    } refused[] = {
        {"no device context", gone, 4, 4, 1.0, kColor4},
        {"not a device format", canvas.dc, 4, 4, 1.0, kNotPalm},
        {"unknown format", canvas.dc, 4, 4, 1.0, 5},
        {"no width", canvas.dc, 0, 4, 1.0, kColor16},
        {"no height", canvas.dc, 4, 0, 1.0, kColor16a},
        {"zoom 0", canvas.dc, 4, 4, 0.0, kColor4},
    };
    for (const auto& r : refused) {
        ASSERT_TRUE(convertWhitePage(store));
        EXPECT_FALSE(store.convertRenderedPage(r.dc, r.width, r.height, 1, r.zoom, r.format))
            << r.name;
        EXPECT_EQ(store.currentRecord(), nullptr) << r.name;
        EXPECT_EQ(store.spillPage(nullptr, nullptr), -1) << r.name;
    }

    // A spill folder that cannot be made keeps the page for another try.
    ASSERT_TRUE(convertWhitePage(store));
    {
        ScopedEnv env("TMPDIR", tmp.path("missing"));
        EXPECT_EQ(store.spillPage(nullptr, nullptr), -1);
        EXPECT_NE(store.currentRecord(), nullptr);
    }
    ScopedEnv env("TMPDIR", tmp.dir().string());
    EXPECT_EQ(store.spillPage(nullptr, nullptr), 0);
}

// Fills a 32-bit canvas with a pattern of a page: white, with dark and grey
// marks that change with seed.
void paintPage(win::Canvas& canvas, int seed) {
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const int v = (x * 7 + y * 13 + seed * 31) % (17 + seed);
            const std::uint8_t grey = v < 3 ? std::uint8_t(v * 70) : 255;
            std::uint8_t* px = canvas.bits + (std::size_t(y) * std::size_t(canvas.width) +
                                              std::size_t(x)) * 4;
            px[0] = grey;
            px[1] = std::uint8_t(grey / 2 + (seed & 1) * 100);
            px[2] = grey;
        }
    }
}

// What a store holds of a page, and of its spill file.
struct Held {
    int32_t width, height, page;
    std::uint16_t format;
    std::vector<std::uint32_t> codedLengths;
    std::vector<int32_t> recordStarts;
    std::vector<std::uint8_t> coded, spilled;
    bool operator==(const Held&) const = default;
};

// Pages converted from their pixels and spilled on the store's thread give
// the records, spill files, counts and pixels (previews painted back or not)
// they give without it;
// the count that does not wait is never below the one that does, and the
// pixels are free once their ticket is done.
TEST(PDBPageStore, CodesOnItsThreadAsWithoutIt) {
    const struct {
        int width, height, seed;
        std::uint16_t format;
        int links, annotations;
    } pages[] = {
        {160, 120, 1, kColor4, -1, 1},   {612, 792, 0, kColor4, 2, -1},
        {301, 200, 2, kColor16a, -1, -1}, {64, 3000, 3, kColor16, 0, 0},
        {612, 792, 4, kColor4, -1, 2},   {1, 1, 5, kColor4, -1, -1},
    };
    // Small enough that the later pages go to their spill files.
    constexpr std::size_t kBudget = 20000;
    TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.dir().string());
    std::vector<Held> held[2];
    std::vector<std::vector<std::uint8_t>> previews[2];
    for (int background = 0; background < 2; ++background) {
        PDBPageStore store(u"thread", kBudget);
        if (background) {
            ASSERT_TRUE(store.startBackground());
        }
        EXPECT_EQ(store.inBackground(), background == 1);
        std::vector<std::unique_ptr<win::Canvas>> canvases;
        int32_t position = 0;
        for (const auto& p : pages) {
            canvases.push_back(std::make_unique<win::Canvas>(p.width, p.height, 32));
            win::Canvas& canvas = *canvases.back();
            paintPage(canvas, p.seed);
            const std::vector<std::uint8_t> painted(
                canvas.bits, canvas.bits + std::size_t(p.width) * p.height * 4);
            const auto pixels = pagePixelsOf(canvas.dc, p.width, p.height, true);
            ASSERT_TRUE(pixels);
            // A conversion taken back by the next is never spilled.
            ASSERT_TRUE(store.convertRenderedPixels(*pixels, p.width, p.height, p.seed + 1, 1.0,
                                                    kColor4, nullptr, false));
            ASSERT_TRUE(store.convertRenderedPixels(*pixels, p.width, p.height, p.seed + 1, 1.0,
                                                    p.format, nullptr, p.seed % 2 == 0));
            const std::uint64_t ticket = store.lastTicket();
            ASSERT_EQ(store.spillPage(p.links < 0 ? nullptr : links(p.links),
                                      p.annotations < 0 ? nullptr : annotations(p.annotations)),
                      position++);
            const int32_t atMost = store.countRecordsAtMost();
            EXPECT_GE(atMost, store.countRecords()) << p.seed;
            EXPECT_EQ(store.countRecordsAtMost(), store.countRecords()) << p.seed;
            store.waitFor(ticket);
            const auto* bytes = canvas.bits;
            previews[background].emplace_back(bytes, bytes + std::size_t(p.width) * p.height * 4);
            EXPECT_EQ(previews[background].back() == painted, p.seed % 2 != 0) << p.seed;
        }
        EXPECT_TRUE(store.finishBackground());
        for (int32_t i = 0; i < store.pageCount(); ++i) {
            const PDBPageRecord& rec = *store.page(i);
            Held h{rec.width, rec.height, rec.page, rec.format, rec.codedLengths,
                   rec.recordStarts, rec.coded, {}};
            if (rec.coded.empty()) {
                std::ifstream in(store.spillFolder().pagePath(i + 1), std::ios::binary);
                h.spilled.assign(std::istreambuf_iterator<char>(in), {});
                EXPECT_EQ(h.spilled.size(), rec.packedSize) << i;
            }
            held[background].push_back(std::move(h));
        }
        const auto inFile = std::count_if(held[background].begin(), held[background].end(),
                                          [](const Held& h) { return h.coded.empty(); });
        EXPECT_GT(inFile, 0);
        EXPECT_LT(inFile, std::ssize(held[background]));
    }
    EXPECT_TRUE(held[0] == held[1]);
    EXPECT_TRUE(previews[0] == previews[1]);
}

// A failed piece of the thread's work fails the spills after it and the
// end of the background coding.
TEST(PDBPageStore, WorkFailedOnItsThreadFailsTheRest) {
    TempDir tmp;
    PDBPageStore store(u"failed", 0);
    win::Canvas canvas(16, 16, 32);
    const auto pixels = pagePixelsOf(canvas.dc, 16, 16, true);
    ASSERT_TRUE(pixels);
    {
        // No spill folder can be made there.
        ScopedEnv env("TMPDIR", tmp.path("missing"));
        ASSERT_TRUE(store.startBackground());
        ASSERT_TRUE(store.convertRenderedPixels(*pixels, 16, 16, 1, 1.0, kColor4, nullptr, true));
        EXPECT_EQ(store.spillPage(nullptr, nullptr), 0);
        store.waitFor(store.lastTicket());
    }
    ASSERT_TRUE(store.convertRenderedPixels(*pixels, 16, 16, 2, 1.0, kColor4, nullptr, true));
    EXPECT_EQ(store.spillPage(nullptr, nullptr), -1);
    EXPECT_FALSE(store.finishBackground());
}

}  // namespace
}  // namespace vistrel
