// What readers make of a document's stream objects and keep for as long as
// the document lives, so that the work is done once however many objects use
// the stream: the parsed form of an embedded font program, which every font
// dictionary naming the program draws from. Kept data is immutable and
// shared with its users, who may outlive the document.
//
// The store keeps no more than its budget of bytes; data that does not fit
// is not kept, and its maker makes it again for each user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

namespace vistrel {

class DerivedData {
public:
    virtual ~DerivedData() = default;
    // About how many bytes the data holds.
    virtual std::size_t memorySize() const = 0;
};

class DerivedDataStore {
public:
    static constexpr std::size_t kDefaultBudget = std::size_t(64) << 20;

    // The stream object the data is made from, and which of the reader's
    // forms of it (a reader that reads one stream in more than one way
    // keeps each under a form of its own).
    struct Key {
        std::int32_t number = 0;
        std::int32_t generation = 0;
        std::int32_t form = 0;
        friend bool operator<(const Key& a, const Key& b) {
            return std::tie(a.number, a.generation, a.form) <
                   std::tie(b.number, b.generation, b.form);
        }
    };

    explicit DerivedDataStore(std::size_t budget = kDefaultBudget) : budget_(budget) {}
    DerivedDataStore(const DerivedDataStore&) = delete;
    DerivedDataStore& operator=(const DerivedDataStore&) = delete;

    // The data kept under the key, or null.
    std::shared_ptr<const DerivedData> find(const Key& key) const;
    // Keeps the data under the key; false, keeping nothing, for null data,
    // a key that holds data already, or data beyond what is left of the
    // budget.
    bool keep(const Key& key, std::shared_ptr<const DerivedData> data);

    std::size_t count() const { return kept_.size(); }
    std::size_t bytesKept() const { return bytes_; }

private:
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::map<Key, std::shared_ptr<const DerivedData>> kept_;
};

}  // namespace vistrel
