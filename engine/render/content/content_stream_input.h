// A page's /Contents (one stream or an array of streams) as one byte stream.
// The streams are joined directly, with no byte between them, so a token can
// run from the end of one stream into the next. Length and position count
// the streams' encoded bytes (what their decoded data reports).
//
// The bytes are taken from the streams in blocks and offered as ready bytes
// (InputStream::nextByte), so that the tokenizer makes no call a byte. A
// block holds what the current stream has decoded already (readHeld) after
// the byte that made it do the work, so every stream below reads, decodes
// and reports its position as it would for a reader of one byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/ref.h"
#include "engine/core/streams.h"
#include "engine/object/pdf_object.h"

namespace vistrel {

class PdfStream;

class ContentStreamInput : public InputStream {
    VISTREL_GLOBAL_ALLOCATOR()

public:
    // contents: null, a stream or an array. The input is usable when its
    // first element is a stream; an element that is not a stream ends it.
    explicit ContentStreamInput(PdfObject* contents);
    ~ContentStreamInput() override;

    bool ok() const { return ok_; }
    // The stream being read, or null once the input ended.
    PdfStream* currentStream() const { return ok_ ? current_ : nullptr; }

    std::uint16_t getByte() override;
    // Puts the byte back into the block (one byte at most).
    void unread(std::uint16_t byte) override;
    // The sum of the streams' lengths.
    std::uint64_t size() override { return total_; }
    // The lengths of the streams read to their end plus the position in the
    // current one.
    std::uint64_t position() override;
    bool atEnd() override;

private:
    // Opens the stream at index_ as the current one; false when that element
    // is not a stream.
    bool openCurrent();
    void closeCurrent();
    // The next byte of the current stream and the bytes it holds after it,
    // as the block; false at the end of the current stream.
    bool fillBlock();
    // The current stream's position after the bytes taken from the block.
    std::uint64_t streamPosition();

    static constexpr std::size_t kBlockSize = 4096;

    bool ok_ = false;
    std::uint64_t total_ = 0;
    std::uint64_t finished_ = 0;
    std::int32_t index_ = 0;
    Ref<PdfArray> elements_;
    PdfStream* current_ = nullptr;  // open while read
    // The block: one byte of room in front for a byte put back there.
    std::uint8_t block_[kBlockSize + 1];
    // The current stream's position before the block's first byte, after it,
    // and after the whole block. The held bytes after the first either move
    // the position one a byte (stored data) or not at all (decoded data,
    // whose position counts the encoded bytes the decoder took).
    std::uint64_t positionBefore_ = 0;
    std::uint64_t positionFirst_ = 0;
    std::uint64_t positionAfter_ = 0;
};

}  // namespace vistrel
