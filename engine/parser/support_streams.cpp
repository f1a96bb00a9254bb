/*
 * Implements the wrapper streams: a window counting bytes against a limit, RC4 and AES decryptors,
 * a reader over WString characters and a text writer. Each sets openFlag_ in its constructor from
 * whether its inner object exists (and, for streams, is open) and clears it in close without
 * closing the inner object. A byte given back by unread is held by the base class in pushedBack_
 * and returned first through takePushedBack. newDecryptingStream picks the decryptor from an
 * ObjectKey's method.
 */
#include "engine/parser/support_streams.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/allocator.h"

namespace vistrel {

// ---------------------------------------------------------------- LengthLimitedStream

LengthLimitedStream::LengthLimitedStream(InputStream* inner, uint64_t limit)
    : inner_(inner), limit_(limit) {
    // The inner stream's state is checked only here; if it closes later this stream does not
    // notice.
    openFlag_ = inner_ != nullptr && inner_->isOpen();
}

void LengthLimitedStream::close() {
    openFlag_ = false;
}

// Ignored after close; a limit below count_ makes left() zero, so reads end at once.
void LengthLimitedStream::setLimit(uint64_t limit) {
    if (openFlag_)
        limit_ = limit;
}

uint16_t LengthLimitedStream::getByte() {
    if (!openFlag_)
        return kEndOfData;
    uint16_t byte;
    // unread stepped count_ back, so taking the byte again counts it once more and position()
    // stays equal to bytes delivered.
    if (takePushedBack(byte)) {
        ++count_;
        return byte;
    }
    // At the limit nothing is taken from the inner stream, so its position stays at the window's
    // end.
    if (left() == 0)
        return kEndOfData;
    byte = inner_->nextByte();
    if (byte != kEndOfData)
        ++count_;
    return byte;
}

// A null buffer skips instead: bytes are consumed through the inner skip and counted, but not
// copied.
int64_t LengthLimitedStream::read(void* buffer, size_t count) {
    if (!openFlag_ || count == 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t delivered = 0;
    uint16_t byte;
    if (takePushedBack(byte)) {
        if (out)
            *out++ = uint8_t(byte);
        ++count_;
        ++delivered;
        --count;
    }
    // Capped by the window: with limit 100 and count_ 98, asking for 10 yields at most 2.
    size_t want = size_t(std::min<uint64_t>(count, left()));
    if (want > 0) {
        int64_t got = out ? inner_->read(out, want) : inner_->skip(want);
        if (got > 0) {
            count_ += uint64_t(got);
            delivered += got;
        }
    }
    return delivered;
}

size_t LengthLimitedStream::readHeld(uint8_t* buffer, size_t count) {
    // Refused while a byte is pushed back, since reading held bytes would pass over it and break
    // the order.
    if (!openFlag_ || pushedBack_)
        return 0;
    const size_t n = inner_->readHeld(buffer, size_t(std::min<uint64_t>(count, left())));
    count_ += n;
    return n;
}

int64_t LengthLimitedStream::skip(size_t count) {
    if (!openFlag_)
        return 0;
    int64_t skipped = 0;
    uint16_t byte;
    if (count > 0 && takePushedBack(byte)) {
        ++count_;
        ++skipped;
        --count;
    }
    size_t want = size_t(std::min<uint64_t>(count, left()));
    if (want > 0) {
        int64_t got = inner_->skip(want);
        if (got > 0) {
            count_ += uint64_t(got);
            skipped += got;
        }
    }
    return skipped;
}

// kEndOfData is never stored; count_ is floored at zero.
void LengthLimitedStream::unread(uint16_t byte) {
    if (byte == kEndOfData)
        return;
    InputStream::unread(byte);
    if (count_ > 0)
        --count_;
}

bool LengthLimitedStream::atEnd() {
    if (!openFlag_)
        return true;
    // A pushed-back byte counts as data even at the limit.
    if (pushedBack_)
        return false;
    if (left() == 0)
        return true;
    return inner_->atEnd();
}

// ---------------------------------------------------------------- Rc4Stream

Rc4Stream::Rc4Stream(InputStream* inner, const uint8_t* key, size_t keyLength) : inner_(inner) {
    openFlag_ = inner_ != nullptr && inner_->isOpen();
    Rc4SetKey(rc4_, key, keyLength);
}

void Rc4Stream::close() {
    openFlag_ = false;
}

uint16_t Rc4Stream::getByte() {
    if (!openFlag_)
        return kEndOfData;
    uint16_t byte;
    // The pushed-back byte is already decrypted, so it is returned without advancing the
    // keystream; each inner byte advances it once, so bytes must be decrypted in order.
    if (takePushedBack(byte))
        return byte;
    byte = inner_->getByte();
    if (byte == kEndOfData)
        return byte;
    return Rc4CryptByte(rc4_, uint8_t(byte));
}

int64_t Rc4Stream::read(void* buffer, size_t count) {
    // Unlike LengthLimitedStream, a null buffer returns 0 rather than skipping.
    if (!openFlag_ || buffer == nullptr || count == 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t delivered = 0;
    uint16_t byte;
    if (takePushedBack(byte)) {
        *out++ = uint8_t(byte);
        ++delivered;
        --count;
    }
    if (count > 0) {
        int64_t got = inner_->read(out, count);
        if (got > 0) {
            // Decrypted in place in the caller's buffer.
            Rc4Crypt(rc4_, out, size_t(got));
            delivered += got;
        }
    }
    return delivered;
}

size_t Rc4Stream::readHeld(uint8_t* buffer, size_t count) {
    if (!openFlag_ || pushedBack_)
        return 0;
    const size_t n = inner_->readHeld(buffer, count);
    Rc4Crypt(rc4_, buffer, n);
    return n;
}

uint64_t Rc4Stream::size() {
    return inner_ ? inner_->size() : 0;
}

uint64_t Rc4Stream::position() {
    if (!inner_)
        return 0;
    uint64_t p = inner_->position();
    // RC4 maps bytes one to one, so the position is the inner one, less one while a byte is pushed
    // back.
    return pushedBack_ && p > 0 ? p - 1 : p;
}

bool Rc4Stream::atEnd() {
    if (!openFlag_)
        return true;
    if (pushedBack_)
        return false;
    return inner_->atEnd();
}

// ---------------------------------------------------------------- AesStream

AesStream::AesStream(InputStream* inner, const uint8_t* key, size_t keyLength)
    : inner_(inner), keyLength_(std::min(keyLength, kMaxFileKeyLength)) {
    // A null key leaves the stream closed; a longer key is cut to 32 bytes.
    openFlag_ = inner_ != nullptr && inner_->isOpen() && key != nullptr;
    if (key)
        std::memcpy(key_, key, keyLength_);
}

void AesStream::close() {
    openFlag_ = false;
}

// Example: with no carry and an inner stream ending after 1000 more bytes, have is 1000, whole
// 992, 8 bytes are carried and more is false, so this is the last chunk.
bool AesStream::fill() {
    plainPos_ = plainEnd_ = 0;
    if (finished_)
        return false;
    // Reads what the inner stream gives, up to `want` bytes; false when it ends.
    auto readUp = [this](uint8_t* to, size_t want, size_t& got) {
        got = 0;
        while (got < want) {
            // The inner read may return less than asked, so it loops until want bytes arrive or
            // the data ends.
            int64_t n = inner_->read(to + got, want - got);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    };
    if (!started_) {
        started_ = true;
        size_t got;
        // Fewer than 16 bytes for the IV means no data at all.
        if (!readUp(iv_, 16, got)) {
            finished_ = true;
            return false;
        }
    }
    uint8_t cipher[kChunk];
    // The carried partial block goes first, keeping blocks aligned across chunks.
    std::memcpy(cipher, carry_, carryLength_);
    size_t have = carryLength_;
    size_t got = 0;
    const bool more = readUp(cipher + have, kChunk - have, got);
    have += got;
    const size_t whole = have / 16 * 16;
    carryLength_ = have - whole;
    std::memcpy(carry_, cipher + whole, carryLength_);

    // The held block goes first, so plain_ may hold up to 16 + kChunk bytes, its full size.
    if (hasHeld_) {
        std::memcpy(plain_, held_, 16);
        plainEnd_ = 16;
        hasHeld_ = false;
    }
    if (whole > 0) {
        if (!aesCbcDecrypt(key_, keyLength_, iv_, cipher, whole, plain_ + plainEnd_)) {
            finished_ = true;
            plainEnd_ = 0;
            return false;
        }
        // CBC chaining: the next chunk's IV is this chunk's last cipher block.
        std::memcpy(iv_, cipher + whole - 16, 16);
        plainEnd_ += whole;
    }
    if (more) {
        // The last decrypted block is held back while more may follow, since it could be the
        // padded final block.
        if (plainEnd_ >= 16) {
            plainEnd_ -= 16;
            std::memcpy(held_, plain_ + plainEnd_, 16);
            hasHeld_ = true;
        }
    } else {
        // The data has ended (a partial block left over is dropped): the
        // last block's padding goes.
        finished_ = true;
        plainEnd_ -= aesPaddingLength(plain_, plainEnd_);
    }
    return true;
}

uint16_t AesStream::getByte() {
    if (!openFlag_)
        return kEndOfData;
    uint16_t byte;
    if (takePushedBack(byte))
        return byte;  // counted when first delivered
    // fill can succeed with nothing ready, for instance when a chunk's only whole block is held
    // back, so it is called until bytes appear or the data ends.
    while (plainPos_ == plainEnd_) {
        if (!fill())
            return kEndOfData;
    }
    ++delivered_;
    return plain_[plainPos_++];
}

size_t AesStream::readHeld(uint8_t* buffer, size_t count) {
    if (!openFlag_ || pushedBack_)
        return 0;
    // Serves only bytes already decrypted and never calls fill.
    const size_t n = std::min(count, plainEnd_ - plainPos_);
    std::memcpy(buffer, plain_ + plainPos_, n);
    plainPos_ += n;
    delivered_ += n;
    return n;
}

int64_t AesStream::read(void* buffer, size_t count) {
    if (!openFlag_ || count == 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t delivered = 0;
    uint16_t byte;
    if (takePushedBack(byte)) {
        if (out)
            *out++ = uint8_t(byte);
        ++delivered;
        --delivered_;  // counted when first delivered, and again below
    }
    while (delivered < count) {
        if (plainPos_ == plainEnd_ && !fill())
            break;
        const size_t n = std::min(count - delivered, plainEnd_ - plainPos_);
        // A null buffer consumes and counts bytes without copying them.
        if (out) {
            std::memcpy(out, plain_ + plainPos_, n);
            out += n;
        }
        plainPos_ += n;
        delivered += n;
    }
    delivered_ += delivered;
    return int64_t(delivered);
}

bool AesStream::atEnd() {
    if (!openFlag_)
        return true;
    if (pushedBack_)
        return false;
    // May call fill, so asking whether the stream has ended can read and decrypt inner data.
    while (plainPos_ == plainEnd_) {
        if (!fill())
            return true;
    }
    return false;
}

InputStream* newDecryptingStream(InputStream* inner, const ObjectKey& key) {
    switch (key.method) {
        case CryptMethod::kNone:
            return nullptr;
        case CryptMethod::kRc4:
            // std::nothrow makes a failed allocation return null instead of throwing.
            return new (std::nothrow) Rc4Stream(inner, key.bytes, key.length);
        case CryptMethod::kAes128:
        case CryptMethod::kAes256:
            return new (std::nothrow) AesStream(inner, key.bytes, key.length);
    }
    return nullptr;
}

// ---------------------------------------------------------------- ObjectDataStream

ObjectDataStream::ObjectDataStream(const WString* text) : text_(text) {
    openFlag_ = text_ != nullptr;
}

// Rewinds and drops any pushed-back byte; returns true even when no text was given, openFlag_
// staying false.
bool ObjectDataStream::open() {
    position_ = 0;
    pushedBack_ = false;
    return true;
}

uint16_t ObjectDataStream::getByte() {
    if (!openFlag_ || position_ >= size_t(text_->size()))
        return kEndOfData;
    // The character is cast to uint16_t, so values above 255 pass through unchanged.
    return uint16_t(text_->at(int32_t(position_++)));
}

uint64_t ObjectDataStream::size() {
    return openFlag_ ? uint64_t(text_->size()) : 0;
}

void ObjectDataStream::unread(uint16_t byte) {
    if (byte != kEndOfData && position_ > 0)
        --position_;
}

bool ObjectDataStream::atEnd() {
    return !openFlag_ || position_ >= size_t(text_->size());
}

int64_t ObjectDataStream::skip(size_t count) {
    if (!openFlag_)
        return 0;
    // position_ never exceeds the text's size (getByte, seek and skip all bound it), so this
    // cannot underflow.
    size_t left = size_t(text_->size()) - position_;
    size_t n = count < left ? count : left;
    position_ += n;
    return int64_t(n);
}

bool ObjectDataStream::seek(uint64_t position) {
    // Seeking exactly to the size is allowed and leaves the stream at its end.
    if (!openFlag_ || position > uint64_t(text_->size()))
        return false;
    position_ = size_t(position);
    return true;
}

// ---------------------------------------------------------------- TextWriter

TextWriter::TextWriter(OutputStream* inner) : inner_(inner) {
    openFlag_ = inner_ != nullptr && inner_->isOpen();
}

// Only clears the flag; the inner stream is neither flushed nor closed.
TextWriter::~TextWriter() {
    openFlag_ = false;
}

void TextWriter::close() {
    openFlag_ = false;
}

size_t TextWriter::write(const void* buffer, size_t count) {
    return openFlag_ ? inner_->write(buffer, count) : 0;
}

int TextWriter::putByte(uint16_t c) {
    return openFlag_ ? inner_->putByte(c) : 0;
}

bool TextWriter::flush() {
    return openFlag_ && inner_->flush();
}

bool TextWriter::write(const WString& text) {
    if (!openFlag_)
        return false;
    // The narrowed copy is released to blockPool whether or not the write succeeds; an empty text
    // writes nothing and counts as success.
    char* narrow = NarrowDupFromWide(text.chars());
    if (!narrow)
        return false;
    size_t n = size_t(text.size());
    bool ok = n == 0 || inner_->write(narrow, n) == n;
    blockPool().free(narrow);
    return ok;
}

bool TextWriter::newLine() {
    static const char kLineEnd[2] = {'\r', '\n'};
    // True only when both bytes of the CR LF pair are written.
    return openFlag_ && inner_->write(kLineEnd, 2) == 2;
}

}  // namespace vistrel
