// The key an encrypted document decrypts with: the file key, the method for
// strings and the one for streams, the named crypt filters, and whether the
// metadata streams are encrypted. Owned by the document; the stream objects
// take their object key from it when they are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/parser/security.h"

namespace vistrel {

enum class CryptMethod : uint8_t {
    kNone,    // stored as it is (/Identity, /None)
    kRc4,     // RC4 under the MD5 object key
    kAes128,  // AES-128-CBC under the salted MD5 object key, IV first
    kAes256,  // AES-256-CBC under the file key itself, IV first
};

// An object key as a stream or string needs it: the method and up to 32
// key bytes.
struct ObjectKey {
    CryptMethod method = CryptMethod::kNone;
    uint8_t bytes[kMaxFileKeyLength] = {};
    size_t length = 0;
};

class CryptKey {
public:
    CryptKey() = default;
    // A key of 5 to 32 bytes (longer ones are cut) with one method for all.
    CryptKey(const uint8_t* key, size_t length, CryptMethod method);

    // Sets the key bytes (at most 32 are taken).
    void setKey(const uint8_t* key, size_t length);
    const uint8_t* key() const { return key_; }
    size_t length() const { return length_; }

    CryptMethod stringMethod() const { return strings_; }
    CryptMethod streamMethod() const { return streams_; }
    void setMethods(CryptMethod strings, CryptMethod streams) {
        strings_ = strings;
        streams_ = streams;
    }
    bool encryptMetadata() const { return encryptMetadata_; }
    void setEncryptMetadata(bool encrypt) { encryptMetadata_ = encrypt; }

    // A crypt filter of /CF by name (the first of a name counts); /Identity
    // is always known. A filter whose method is unknown is recorded with
    // known false.
    void addFilter(std::u16string_view name, CryptMethod method, bool known);
    // The method of a named filter; false when the name is not defined or
    // its method is unknown.
    bool filterMethod(std::u16string_view name, CryptMethod& method) const;
    // Whether /CF defines the name (its method known or not).
    bool hasFilter(std::u16string_view name) const;

    // The key of one object for a method.
    ObjectKey objectKey(CryptMethod method, int32_t number, int32_t generation) const;

    // Decrypts the bytes of a string or stream held by an object. AES data
    // loses its IV and padding: fewer than 16 bytes give nothing, a partial
    // last block is dropped, bad padding is kept.
    static void decrypt(const ObjectKey& key, std::vector<uint8_t>& bytes);
    // Encrypts them; AES puts a random IV first and pads to whole blocks.
    // False when no random IV could be had (bytes unchanged).
    static bool encrypt(const ObjectKey& key, std::vector<uint8_t>& bytes);

private:
    uint8_t key_[kMaxFileKeyLength] = {};
    size_t length_ = 0;
    CryptMethod strings_ = CryptMethod::kRc4;
    CryptMethod streams_ = CryptMethod::kRc4;
    bool encryptMetadata_ = true;
    struct Filter {
        CryptMethod method;
        bool known;
    };
    // By name: every stream with a /Crypt filter looks its name up.
    std::unordered_map<std::u16string, Filter> filters_;
};

// The length of PKCS#5 padding at the end of decrypted AES data (0 when the
// last block's padding is not sound: the bytes are kept as they are).
size_t aesPaddingLength(const uint8_t* data, size_t length);

}  // namespace vistrel
