/*
 * Decodes LZW and Flate (zlib) data as filter streams over an inner stream, each optionally
 * passing its output through a predictor built from the filter parameters. The LZW decoder reads
 * variable-width codes through a BitReader, grows a table of prefix and last-byte entries from
 * code 258, and hands out each code's string one byte at a time. The Flate decoder inflates into
 * out_ in passes, refilling in_ from the inner stream when zlib can make no progress. Its read()
 * can also inflate straight into the caller's buffer. In both decoders, any unreadable or
 * out-of-range input ends the data rather than failing the stream.
 */
#include "engine/codec/lzw_flate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace vistrel {

// ---------------------------------------------------------------------------
// LzwDecodeStream

LzwDecodeStream::LzwDecodeStream(InputStream* inner, std::unique_ptr<FilterParams> params)
    : FilterStream(inner, std::move(params)) {
    if (!openFlag_)
        return;
    // Allocated without throwing; a failed allocation or an unopened reader leaves the stream
    // closed, and every later read sees no data.
    bits_.reset(new (std::nothrow) BitReader(inner));
    if (!bits_ || !bits_->isOpen()) {
        openFlag_ = false;
        return;
    }
    resetTable();
    predictor_ = Predictor::fromParameters(params_.get());
}

// The predictor is rebuilt from the parameters the base class kept, so new parameters also change
// the row decoding.
FilterParams* LzwDecodeStream::setParameters(std::unique_ptr<FilterParams> params) {
    FilterParams* set = FilterStream::setParameters(std::move(params));
    predictor_ = Predictor::fromParameters(set);
    return set;
}

void LzwDecodeStream::close() {
    bits_.reset();
    FilterStream::close();
}

// Each root entry has prefix -1, which ends the chain walks in expand(); codes 256 and 257 are
// skipped, so the first added entry is 258, at 9 bits.
void LzwDecodeStream::resetTable() {
    for (int i = 0; i < 256; ++i)
        table_[i] = Entry{-1, uint8_t(i)};
    nextCode_ = 258;
    width_ = 9;
}

int LzwDecodeStream::readCode() {
    if (!bits_)
        return -1;
    uint16_t code = bits_->readBits(width_);
    // No byte left at the start of the code; or the input ran out inside it:
    // the bits left over are the padding behind the last code, not a code.
    if (code == kEndOfData || bits_->currentByte == kEndOfData)
        return -1;
    return code;
}

// On a full table no entry is added, but the width check still runs. Example: adding code 510
// makes nextCode_ 511 = 2^9 - 1, so later codes are read with 10 bits.
void LzwDecodeStream::addEntry(int prefix, uint8_t last) {
    if (nextCode_ < kTableSize) {
        table_[nextCode_] = Entry{int16_t(prefix), last};
        ++nextCode_;
    }
    // The width changes one code early (as with /EarlyChange 1) and stays at 12.
    if (nextCode_ != 4095 && nextCode_ == (1 << width_) - 1)
        ++width_;
}

// Walks the prefix chain twice, first to count its length and then to fill string_ from its end
// backwards, so string_ holds the bytes in order. The first byte is returned and the rest go out
// from index 1. previous_ and firstChar_ are set here for the next entry.
uint16_t LzwDecodeStream::expand(int code) {
    int length = 0;
    for (int c = code; c >= 0; c = table_[c].prefix)
        ++length;
    int pos = length;
    for (int c = code; c >= 0; c = table_[c].prefix)
        string_[--pos] = table_[c].last;
    firstChar_ = string_[0];
    previous_ = int16_t(code);
    stringLength_ = int16_t(length);
    stringIndex_ = 1;
    return string_[0];
}

// Drops any pending string as well, so every later call returns kEndOfData.
uint16_t LzwDecodeStream::end() {
    ended_ = true;
    stringIndex_ = stringLength_ = 0;
    return kEndOfData;
}

// With a predictor, decompressed bytes are pulled in blocks; the callback stops early at end of
// data and reports how many bytes it got.
uint16_t LzwDecodeStream::decodeByte() {
    if (!predictor_)
        return decompressedByte();
    return predictor_->nextByte([this](uint8_t* out, size_t n) {
        size_t got = 0;
        for (uint16_t c; got < n && (c = decompressedByte()) != kEndOfData;)
            out[got++] = uint8_t(c);
        return got;
    });
}

uint16_t LzwDecodeStream::decompressedByte() {
    if (stringIndex_ < stringLength_)
        return string_[stringIndex_++];
    if (ended_)
        return kEndOfData;
    int code = readCode();
    if (code < 0 || code == kEndCode)
        return end();
    if (code == kClearCode || previous_ < 0) {
        // The first code of the data and the code after a clear code: a single
        // byte, remembered, no entry added. Repeated clear codes are allowed.
        while (code == kClearCode) {
            resetTable();
            code = readCode();
        }
        if (code < 0 || code > 255)
            return end();
        stringLength_ = stringIndex_ = 0;
        previous_ = int16_t(code);
        firstChar_ = uint8_t(code);
        return uint16_t(code);
    }
    // A code past the next free one cannot be decoded, so the data ends there.
    if (code > nextCode_)
        return end();
    if (code == nextCode_) {
        // The string is not in the table yet: previous string + its first byte.
        addEntry(previous_, firstChar_);
        return expand(code);
    }
    // expand() overwrites previous_ and firstChar_, so the previous code is saved first. The new
    // entry is then the previous string plus the first byte of this code's string.
    int previous = previous_;
    uint16_t first = expand(code);
    addEntry(previous, firstChar_);
    return first;
}

// ---------------------------------------------------------------------------
// FlateDecodeStream

namespace {

// zlib takes its memory from the engine's default allocator.
voidpf zlibAlloc(voidpf, uInt items, uInt size) {
    size_t bytes;
    if (!checkedMultiply(items, size, &bytes))
        return Z_NULL;
    return globalNew(bytes);
}

void zlibFree(voidpf, voidpf block) {
    globalDelete(block);
}

}  // namespace

FlateDecodeStream::FlateDecodeStream(InputStream* inner, std::unique_ptr<FilterParams> params,
                                     bool inlineImage)
    : FilterStream(inner, std::move(params)) {
    if (!openFlag_)
        return;
    // For inline images the buffers hold one byte, so the inner stream is read one byte at a time.
    bufferSize_ = inlineImage ? 1 : kBlockSize;
    in_.reset(new (std::nothrow) uint8_t[bufferSize_]);
    out_.reset(new (std::nothrow) uint8_t[bufferSize_]);
    z_.reset(new (std::nothrow) z_stream());
    // If any of the three allocations failed, all three are freed together and the stream is
    // marked closed.
    if (!in_ || !out_ || !z_) {
        in_.reset();
        out_.reset();
        z_.reset();
        openFlag_ = false;
        return;
    }
    z_->zalloc = zlibAlloc;
    z_->zfree = zlibFree;
    z_->opaque = Z_NULL;
    z_->next_in = in_.get();
    z_->avail_in = 0;
    // A failed initialisation makes the first inflate fail, which ends the data.
    zopen_ = inflateInit(z_.get()) == Z_OK;
    predictor_ = Predictor::fromParameters(params_.get());
}

FilterParams* FlateDecodeStream::setParameters(std::unique_ptr<FilterParams> params) {
    FilterParams* set = FilterStream::setParameters(std::move(params));
    predictor_ = Predictor::fromParameters(set);
    return set;
}

FlateDecodeStream::~FlateDecodeStream() {
    close();
}

// inflateEnd runs only after a successful inflateInit. zopen_ is then cleared so that a second
// close, as from the destructor, does not end zlib twice.
void FlateDecodeStream::close() {
    if (openFlag_ && zopen_)
        inflateEnd(z_.get());
    zopen_ = false;
    FilterStream::close();
}

// Counts compressed bytes zlib has consumed, not bytes handed out.
uint64_t FlateDecodeStream::position() {
    return z_ ? z_->total_in : 0;
}

// Returns the number of bytes read. It returns 0 at the inner stream's end or on its error.
size_t FlateDecodeStream::refill() {
    if (!z_ || z_->avail_in != 0)
        return 0;  // input still pending: no progress possible
    int64_t n = inner_->read(in_.get(), bufferSize_);
    if (n <= 0)
        return 0;
    z_->next_in = in_.get();
    z_->avail_in = uInt(n);
    return size_t(n);
}

// Discards the held output and inflates up to a full buffer into out_.
int FlateDecodeStream::inflatePass() {
    available_ = index_ = 0;
    size_t produced = 0;
    return inflateInto(out_.get(), bufferSize_, &produced);
}

int FlateDecodeStream::inflateInto(uint8_t* out, size_t n, size_t* produced) {
    z_->next_out = out;
    // uInt is 32 bits, so larger requests are capped.
    z_->avail_out = uInt(std::min<size_t>(n, UINT32_MAX));
    const uInt room = z_->avail_out;
    *produced = 0;
    if (!zopen_)
        return Z_STREAM_ERROR;
    int result = inflate(z_.get(), Z_SYNC_FLUSH);
    *produced = room - z_->avail_out;
    return result;
}

uint16_t FlateDecodeStream::getByte() {
    // Bytes of the last pass go out without the checks of a fresh pass.
    if (index_ < available_ && !pushedBack_ && openFlag_ && !predictor_)
        return out_[index_++];
    return FilterStream::getByte();
}

uint16_t FlateDecodeStream::decodeByte() {
    if (!predictor_)
        return decompressedByte();
    return predictor_->nextByte([this](uint8_t* out, size_t n) {
        bool failed = false;
        return readDecompressed(out, n, &failed);
    });
}

uint16_t FlateDecodeStream::decompressedByte() {
    for (;;) {
        if (index_ < available_)
            return out_[index_++];
        if (ended_)
            return kEndOfData;
        int result = inflatePass();
        // Z_BUF_ERROR means no progress without more input, so the pass is retried once after a
        // refill.
        if (result == Z_BUF_ERROR) {
            refill();
            result = inflatePass();
        }
        // At stream end, the bytes of this last pass are still handed out before kEndOfData.
        if (result != Z_OK) {
            ended_ = true;
            if (result != Z_STREAM_END)
                return kEndOfData;
        }
        available_ = bufferSize_ - z_->avail_out;
        index_ = 0;
    }
}

int64_t FlateDecodeStream::read(void* buffer, size_t count) {
    if (!openFlag_ || count == 0)
        return 0;
    if (buffer == nullptr)
        return skip(count);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t n = 0;
    uint16_t c;
    // A pushed-back byte goes out before any newly decoded byte.
    if (takePushedBack(c))
        out[n++] = uint8_t(c);
    if (!predictor_) {
        bool failed = false;
        n += readDecompressed(out + n, count - n, &failed);
        return failed ? -1 : int64_t(n);
    }
    // A decoding error ends the data after the rows made before it.
    n += predictor_->read(out + n, count - n, [this](uint8_t* into, size_t want) {
        bool failed = false;
        return readDecompressed(into, want, &failed);
    });
    return int64_t(n);
}

// Hands out only bytes already inflated into out_ and never inflates. It returns 0 while a byte is
// pushed back, a predictor is set or out_ is drained.
size_t FlateDecodeStream::readHeld(uint8_t* buffer, size_t count) {
    if (!openFlag_ || pushedBack_ || predictor_ || index_ >= available_)
        return 0;
    const size_t n = std::min<size_t>(count, available_ - index_);
    std::memcpy(buffer, out_.get() + index_, n);
    index_ += uint32_t(n);
    return n;
}

size_t FlateDecodeStream::readDecompressed(uint8_t* out, size_t count, bool* failed) {
    size_t n = 0;
    while (n < count) {
        if (index_ < available_) {
            size_t take = std::min<size_t>(available_ - index_, count - n);
            std::memcpy(out + n, out_.get() + index_, take);
            index_ += uint32_t(take);
            n += take;
            continue;
        }
        if (ended_)
            break;
        // A block or more still wanted: inflated where the caller wants it,
        // without passing through the output buffer.
        const bool direct = bufferSize_ > 1 && count - n >= kBlockSize;
        size_t produced = 0;
        int result = direct ? inflateInto(out + n, count - n, &produced) : inflatePass();
        // Bytes produced before the stall are kept. An inner stream with nothing more to give ends
        // the data.
        if (result == Z_BUF_ERROR) {
            n += produced;
            if (refill() == 0)
                ended_ = true;
            continue;
        }
        if (result == Z_STREAM_END) {
            ended_ = true;
        } else if (result != Z_OK) {
            ended_ = true;
            *failed = true;
            return n;
        }
        // In direct mode the bytes are already in place; otherwise they wait in out_ and are
        // copied on the next loop turn.
        if (direct)
            n += produced;
        else
            available_ = bufferSize_ - z_->avail_out;
    }
    return n;
}

}  // namespace vistrel
