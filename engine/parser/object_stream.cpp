/*
 * Decodes an object stream's data under a size limit, reads the table of object numbers and
 * offsets before /First, and parses single objects from windows of that data with a parser of its
 * own. read checks /Type, /N, /First and /Length, then decodes. The constructor turns the table
 * into slots, each with a start and an end. parse points the parser at one slot's window, then
 * restores the parser's stream, id and raw-string flag. The cache holds decoded streams by object
 * number and drops the least recently used. Its decoded_ total only grows, so mayDecode can stop
 * streams being decoded again and again.
 */
#include "engine/parser/object_stream.h"

#include <algorithm>
#include <utility>

#include "engine/constants/name_constants.h"
#include "engine/object/tokenizer.h"
#include "engine/parser/pdf_document.h"
#include "engine/parser/pdf_stream.h"
#include "engine/parser/xref_stream.h"

namespace vistrel {

// Names and keywords are copied into objects of their own; every other kind, and null, passes
// through as it is.
ObjectRef ownIndirectObject(ObjectRef parsed) {
    if (parsed && parsed->kind() == kKindName)
        return makeRef<PdfName>(*static_cast<PdfName*>(parsed.get()));
    if (parsed && parsed->kind() == kKindKeyword)
        return makeRef<PdfKeyword>(*static_cast<PdfKeyword*>(parsed.get()));
    return parsed;
}

// ---------------------------------------------------------------- ObjectStream

std::shared_ptr<ObjectStream> ObjectStream::read(PdfDocument* document, PdfStream& stream) {
    if (!hasType(stream, u"/ObjStm"))
        return nullptr;
    PdfNumber* n = asNumber(stream.get(names::N));
    PdfNumber* first = asNumber(stream.get(names::First));
    if (!n || !n->isInteger() || !first || !first->isInteger() || n->intValue() < 0 ||
        first->intValue() < 0) {
        return nullptr;
    }
    // A /Length that does not resolve (one stored in this very stream) leaves
    // the data's end unknown: no object stream.
    if (stream.get(names::Length) && !asNumber(stream.get(names::Length)))
        return nullptr;
    // For example, an encoded length of 1000 gives 256000, which is below kMinDecodedBytes
    // (262144), so the limit is 262144; a length of 1 MiB gives 256 MiB, capped at 32 MiB.
    size_t limit = kMaxDecodedBytes;
    if (stream.length() != PdfStream::kNoLength)
        limit =
            std::min(limit, std::max(kMinDecodedBytes, size_t(stream.length()) * kMaxExpansion));
    std::vector<uint8_t> data;
    if (stream.open()) {
        uint8_t buffer[16384];
        while (data.size() < limit) {
            // Each read asks for no more than what remains below the limit, so data never grows
            // past it.
            int64_t got = stream.read(buffer, std::min(sizeof buffer, limit - data.size()));
            if (got <= 0)
                break;
            data.insert(data.end(), buffer, buffer + got);
        }
        stream.close();
    }
    data.shrink_to_fit();
    return std::make_shared<ObjectStream>(document, std::move(data), n->intValue(),
                                          first->intValue());
}

ObjectStream::ObjectStream(PdfDocument* document, std::vector<uint8_t> data, int64_t count,
                           int64_t first)
    : data_(std::move(data)), input_(data_.data(), data_.size()) {
    parser_ = std::make_unique<DecryptingParser>(document, nullptr, &input_);
    const int64_t size = int64_t(data_.size());
    // The table of number and offset pairs before /First; as many pairs as
    // it holds, at most /N.
    MemoryInputStream head(data_.data(), size_t(std::min(first, size)));
    Tokenizer t(&head);
    t.setNumberText(false);
    // The loop also ends at the first token that is not an integer, so a large /N with a short
    // table stops early.
    while (int64_t(slots_.size()) < count) {
        if (t.NextToken() != Tokenizer::kNumber || t.isReal)
            break;
        const int64_t number = t.intValue;
        if (t.NextToken() != Tokenizer::kNumber || t.isReal)
            break;
        Slot slot;
        // A negative number becomes -1, which parse never matches; an offset that is negative or
        // past the data leaves start at -1.
        slot.number = number >= 0 ? int32_t(number) : -1;
        const int64_t start = first + int64_t(t.intValue);
        slot.start = t.intValue >= 0 && start < size ? start : -1;
        slots_.push_back(slot);
    }
    // Each object ends where the next one (by place in the data) begins, so
    // that parsing one never reads on through the others.
    std::vector<int64_t> starts;
    starts.reserve(slots_.size());
    for (const Slot& s : slots_) {
        if (s.start >= 0)
            starts.push_back(s.start);
    }
    std::sort(starts.begin(), starts.end());
    for (Slot& s : slots_) {
        if (s.start < 0)
            continue;
        // upper_bound finds the first start strictly greater, so slots with equal starts share one
        // end. With starts 10, 30, 30, 50 and size 80, they end at 30, 50, 50 and 80.
        auto next = std::upper_bound(starts.begin(), starts.end(), s.start);
        s.end = next == starts.end() ? size : *next;
    }
}

ObjectStream::~ObjectStream() = default;

ObjectRef ObjectStream::parse(int32_t number, int32_t index, PdfCatalog* catalog, bool rawStrings) {
    if (index < 0 || index >= count())
        return nullptr;
    const Slot& slot = slots_[size_t(index)];
    if (slot.number != number || slot.start < 0)
        return nullptr;
    MemoryInputStream window(data_.data() + slot.start, size_t(slot.end - slot.start));
    Tokenizer* t = parser_->tokenizer();
    InputStream* saved = t->stream();
    const int32_t savedNumber = parser_->objectNumber();
    const int32_t savedGeneration = parser_->generation();
    const bool savedRaw = parser_->rawStrings();
    t->setStream(&window);
    parser_->setCatalog(catalog);
    parser_->setRawStrings(rawStrings);
    // The parser's queued entries are set aside, and its state is put back afterwards, so a parse
    // already in progress on this parser resumes unchanged.
    parser_->pushList();
    parser_->setId(number, 0);
    ObjectRef result = ownIndirectObject(ObjectRef::share(parser_->entryAt(0)));
    parser_->popList();
    parser_->setId(savedNumber, savedGeneration);
    parser_->setRawStrings(savedRaw);
    t->setStream(saved);
    return result;
}

// ---------------------------------------------------------------- ObjectStreamCache

std::shared_ptr<ObjectStream> ObjectStreamCache::find(int32_t number) {
    auto found = index_.find(number);
    if (found == index_.end())
        return nullptr;
    // splice moves the node to the front without invalidating iterators, so the entries in index_
    // stay valid.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
}

void ObjectStreamCache::add(int32_t number, std::shared_ptr<ObjectStream> stream) {
    // A number already held is ignored, and the newly offered stream is not kept.
    if (!stream || index_.count(number))
        return;
    bytes_ += stream->bytes();
    decoded_ += stream->bytes();
    order_.emplace_front(number, std::move(stream));
    index_[number] = order_.begin();
    // Eviction leaves the newest stream even when it alone exceeds the budget. With a 32 MiB
    // budget, adding two 20 MiB streams drops the first and leaves 20 MiB held.
    while (bytes_ > budget_ && order_.size() > 1) {
        const Entry& last = order_.back();
        bytes_ -= last.second->bytes();
        index_.erase(last.first);
        order_.pop_back();
    }
}

}  // namespace vistrel
