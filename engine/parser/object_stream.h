// Object streams: the decoded data of a /Type /ObjStm stream with the table of
// the objects it holds, and the document's cache of decoded object streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/streams.h"
#include "engine/object/pdf_object.h"

namespace vistrel {

class DecryptingParser;
class PdfCatalog;
class PdfDocument;
class PdfStream;

// What the document keeps of an indirect object just parsed: names and
// keywords, which a parser shares among all that hold them, are copied.
ObjectRef ownIndirectObject(ObjectRef parsed);

class ObjectStream {
public:
    // Decoded data beyond this is not read from one stream, nor more than
    // kMaxExpansion times its encoded length (at least kMinDecodedBytes).
    static constexpr size_t kMaxDecodedBytes = size_t{32} << 20;
    static constexpr size_t kMinDecodedBytes = size_t{256} << 10;
    static constexpr size_t kMaxExpansion = 256;

    // The stream's decoded data and the table of its first /N objects; null
    // when it is no object stream (no /Type /ObjStm, no whole /N and /First).
    static std::shared_ptr<ObjectStream> read(PdfDocument* document, PdfStream& stream);

    ObjectStream(PdfDocument* document, std::vector<uint8_t> data, int64_t count, int64_t first);
    ~ObjectStream();
    ObjectStream(const ObjectStream&) = delete;
    ObjectStream& operator=(const ObjectStream&) = delete;

    // The object at the index, when the table gives it that number, parsed
    // now with generation 0 (never a stream object, its strings never
    // decrypted); null when it is not there.
    ObjectRef parse(int32_t number, int32_t index, PdfCatalog* catalog, bool rawStrings);

    // Objects in the table, and the number at an index (-1 outside it).
    int32_t count() const { return int32_t(slots_.size()); }
    int32_t numberAt(int32_t index) const {
        return index >= 0 && index < count() ? slots_[size_t(index)].number : -1;
    }
    // Memory held, for the cache's budget.
    size_t bytes() const { return data_.size() + slots_.size() * sizeof(Slot) + sizeof *this; }

private:
    struct Slot {
        int32_t number = -1;
        int64_t start = -1;  // -1: past the data
        int64_t end = 0;     // where the next object (or the data) begins
    };

    std::vector<uint8_t> data_;
    std::vector<Slot> slots_;
    MemoryInputStream input_;
    std::unique_ptr<DecryptingParser> parser_;
};

// The decoded object streams of a document, the least recently used dropped
// beyond a budget of bytes (the newest always stays). All the streams decoded
// for one document, again after being dropped included, stay within an
// allowance: streams that are dropped and asked for in turn cannot make a
// small file decode without end.
class ObjectStreamCache {
public:
    static constexpr size_t kDefaultBudget = size_t{32} << 20;
    static constexpr size_t kDefaultAllowance = size_t{128} << 20;

    explicit ObjectStreamCache(size_t budget = kDefaultBudget, size_t allowance = kDefaultAllowance)
        : budget_(budget), allowance_(allowance) {}

    // Whether another stream may be decoded.
    bool mayDecode() const { return decoded_ < allowance_; }

    // The stream with that object number, now the most recently used; null
    // when not held.
    std::shared_ptr<ObjectStream> find(int32_t number);
    void add(int32_t number, std::shared_ptr<ObjectStream> stream);
    // Numbers found to name no object stream, not read again.
    void refuse(int32_t number) { refused_.insert(number); }
    bool refused(int32_t number) const { return refused_.count(number) != 0; }

    size_t count() const { return order_.size(); }
    size_t bytes() const { return bytes_; }

private:
    using Entry = std::pair<int32_t, std::shared_ptr<ObjectStream>>;
    std::list<Entry> order_;  // most recent first
    std::unordered_map<int32_t, std::list<Entry>::iterator> index_;
    std::unordered_set<int32_t> refused_;
    size_t budget_;
    size_t bytes_ = 0;
    size_t allowance_;
    size_t decoded_ = 0;
};

}  // namespace vistrel
