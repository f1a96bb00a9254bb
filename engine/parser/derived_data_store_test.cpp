#include "engine/parser/derived_data_store.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

struct Blob final : DerivedData {
    explicit Blob(std::size_t n) : size(n) {}
    std::size_t memorySize() const override { return size; }
    std::size_t size;
};

// Data is kept once per key, within the budget; a refused keep changes
// nothing.
TEST(DerivedDataStoreTest, KeepsOncePerKeyWithinTheBudget) {
    DerivedDataStore store(100);
    const auto first = std::make_shared<Blob>(60);
    const struct {
        DerivedDataStore::Key key;
        std::size_t size;  // 0: null data
        bool kept;
    } cases[] = {
        {{5, 0, 0}, 60, true},
        {{5, 0, 0}, 10, false},  // the key holds data already
        {{5, 0, 1}, 10, true},   // another form of the same stream
        {{5, 1, 0}, 10, true},   // another generation
        {{6, 0, 0}, 21, false},  // beyond the budget (20 left)
        {{6, 0, 0}, 0, false},
        {{6, 0, 0}, 20, true},
        {{7, 0, 0}, 1, false},
    };
    std::size_t bytes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key.number) + " " + std::to_string(c.size));
        std::shared_ptr<const DerivedData> data;
        if (c.size == 60)
            data = first;
        else if (c.size > 0)
            data = std::make_shared<Blob>(c.size);
        const std::shared_ptr<const DerivedData> before = store.find(c.key);
        EXPECT_EQ(store.keep(c.key, data), c.kept);
        if (c.kept) {
            bytes += c.size;
            EXPECT_EQ(store.find(c.key), data);
        } else {
            EXPECT_EQ(store.find(c.key), before);
        }
        EXPECT_EQ(store.bytesKept(), bytes);
    }
    EXPECT_EQ(store.count(), 4u);
    EXPECT_EQ(store.find({5, 0, 0}), first);
    EXPECT_EQ(store.find({8, 0, 0}), nullptr);
}

}  // namespace
}  // namespace vistrel
