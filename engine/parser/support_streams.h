// Small streams the document core puts around other streams: the /Length
// window under every filter chain, RC4 and AES decryption, a stream over the
// characters of a WString, and a writer of 8-bit text lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/streams.h"
#include "engine/core/wstring.h"
#include "engine/parser/crypt_key.h"
#include "engine/parser/security.h"

namespace vistrel {

// The raw data of a stream object: the inner stream cut off after `limit`
// bytes. The inner stream is not owned.
class LengthLimitedStream : public InputStream {
public:
    static constexpr uint64_t kNoLimit = ~uint64_t{0};

    LengthLimitedStream(InputStream* inner, uint64_t limit);

    void close() override;
    int64_t read(void* buffer, size_t count) override;
    uint16_t getByte() override;
    uint64_t size() override { return limit_; }
    uint64_t position() override { return count_; }
    void unread(uint16_t byte) override;
    bool atEnd() override;
    int64_t skip(size_t count) override;
    size_t readHeld(uint8_t* buffer, size_t count) override;

    // Sets a new limit while open.
    void setLimit(uint64_t limit);

private:
    uint64_t left() const { return count_ < limit_ ? limit_ - count_ : 0; }

    InputStream* inner_;
    uint64_t limit_;
    uint64_t count_ = 0;
};

// Decrypts its inner stream with RC4 under a stream object's key (10 bytes
// unless told otherwise). The inner stream is not owned.
class Rc4Stream : public InputStream {
public:
    Rc4Stream(InputStream* inner, const uint8_t* key, size_t keyLength = kObjectKeyLength);

    void close() override;
    int64_t read(void* buffer, size_t count) override;
    uint16_t getByte() override;
    uint64_t size() override;
    uint64_t position() override;
    bool atEnd() override;
    size_t readHeld(uint8_t* buffer, size_t count) override;

private:
    InputStream* inner_;
    Rc4Context rc4_;
};

// Decrypts its inner stream with AES-CBC (a 16- or 32-byte key): the first
// 16 bytes are the IV, the padding of the last block is removed. A short IV
// gives no data, a partial last block is dropped, and a last block whose
// padding is not sound is delivered whole. The inner stream is not owned.
class AesStream : public InputStream {
public:
    AesStream(InputStream* inner, const uint8_t* key, size_t keyLength);

    void close() override;
    int64_t read(void* buffer, size_t count) override;
    uint16_t getByte() override;
    uint64_t position() override { return delivered_ - (pushedBack_ ? 1 : 0); }
    bool atEnd() override;
    size_t readHeld(uint8_t* buffer, size_t count) override;

private:
    static constexpr size_t kChunk = 4096;
    // Decrypts the next chunk into plain_; false at the end of the data.
    bool fill();

    InputStream* inner_;
    uint8_t key_[kMaxFileKeyLength] = {};
    size_t keyLength_;
    uint8_t iv_[16] = {};  // the IV, then the last cipher block
    bool started_ = false;
    bool finished_ = false;
    // Decrypted bytes ready to deliver; the last decrypted block is held
    // back until the data ends, for its padding.
    uint8_t plain_[kChunk + 16];
    size_t plainPos_ = 0;
    size_t plainEnd_ = 0;
    uint8_t held_[16] = {};
    bool hasHeld_ = false;
    uint8_t carry_[16] = {};  // the start of a block not yet complete
    size_t carryLength_ = 0;
    uint64_t delivered_ = 0;
};

// The decryption link for an object key: RC4 or AES, null for no method (or
// when memory runs out).
InputStream* newDecryptingStream(InputStream* inner, const ObjectKey& key);

// An input stream over the characters of a WString (not owned). Characters
// are delivered as they are, 16-bit values not cut to 8 bits.
class ObjectDataStream : public InputStream, public Seekable {
public:
    explicit ObjectDataStream(const WString* text);

    bool open() override;
    void close() override {}
    uint16_t getByte() override;
    uint64_t size() override;
    uint64_t position() override { return position_; }
    // Steps back one character (the byte itself is not stored).
    void unread(uint16_t byte) override;
    bool atEnd() override;
    int64_t skip(size_t count) override;
    bool seek(uint64_t position) override;

private:
    const WString* text_;
    size_t position_ = 0;
};

// Writes WStrings as 8-bit text and line ends to an output stream (not owned).
class TextWriter : public OutputStream {
public:
    explicit TextWriter(OutputStream* inner);
    ~TextWriter() override;

    void close() override;
    size_t write(const void* buffer, size_t count) override;
    int putByte(uint16_t c) override;
    bool flush() override;

    // The text's characters narrowed to 8 bits; false when closed or short.
    bool write(const WString& text);
    // Carriage return and line feed.
    bool newLine();

private:
    OutputStream* inner_;
};

}  // namespace vistrel
