/*
 * Derives per-object keys from a document's file key and runs string and stream bytes through RC4
 * or AES-CBC. A CryptKey is filled with key bytes, methods and named filters; objectKey then turns
 * it into a self-contained ObjectKey, which the static decrypt and encrypt take on their own.
 */
#include "engine/parser/crypt_key.h"

#include <algorithm>
#include <cstring>

namespace vistrel {

CryptKey::CryptKey(const uint8_t* key, size_t length, CryptMethod method)
    : strings_(method), streams_(method) {
    setKey(key, length);
}

void CryptKey::setKey(const uint8_t* key, size_t length) {
    // A null key gives length 0 whatever length says; a longer key is cut to kMaxFileKeyLength
    // bytes.
    length_ = key ? std::min(length, kMaxFileKeyLength) : 0;
    if (length_)
        std::memcpy(key_, key, length_);
}

bool CryptKey::hasFilter(std::u16string_view name) const {
    return filters_.count(std::u16string(name)) > 0;
}

void CryptKey::addFilter(std::u16string_view name, CryptMethod method, bool known) {
    // emplace leaves an existing entry alone, so the first filter of a name wins.
    filters_.emplace(std::u16string(name), Filter{method, known});
}

bool CryptKey::filterMethod(std::u16string_view name, CryptMethod& method) const {
    // /Identity is the identity filter whatever /CF says.
    if (name == u"Identity") {
        method = CryptMethod::kNone;
        return true;
    }
    auto found = filters_.find(std::u16string(name));
    if (found == filters_.end())
        return false;
    method = found->second.method;
    return found->second.known;
}

ObjectKey CryptKey::objectKey(CryptMethod method, int32_t number, int32_t generation) const {
    ObjectKey out;
    out.method = method;
    switch (method) {
        case CryptMethod::kNone:
            break;
        case CryptMethod::kRc4:
        case CryptMethod::kAes128: {
            uint8_t digest[16];
            const bool aes = method == CryptMethod::kAes128;
            computeObjectKey(key_, length_, number, generation, aes, digest);
            // RC4 takes length_ + 5 digest bytes, up to 16: a 5-byte file key gives 10 and a
            // 16-byte one gives 16. AES-128 always takes all 16.
            out.length = aes ? 16 : std::min<size_t>(length_ + 5, 16);
            std::memcpy(out.bytes, digest, out.length);
            break;
        }
        case CryptMethod::kAes256:
            // AES-256 uses the file key itself, so number and generation play no part.
            out.length = length_;
            std::memcpy(out.bytes, key_, length_);
            break;
    }
    return out;
}

size_t aesPaddingLength(const uint8_t* data, size_t length) {
    if (length < 16)
        return 0;
    const uint8_t pad = data[length - 1];
    if (pad == 0 || pad > 16)
        return 0;
    // Each of the last pad bytes must equal pad: a tail of 3,3,3 gives 3, while 9,3,2,3 fails at
    // the 2.
    for (size_t i = 1; i <= pad; ++i) {
        if (data[length - i] != pad)
            return 0;
    }
    return pad;
}

void CryptKey::decrypt(const ObjectKey& key, std::vector<uint8_t>& bytes) {
    if (key.method == CryptMethod::kNone)
        return;
    if (key.method == CryptMethod::kRc4) {
        Rc4Context rc4;
        Rc4SetKey(rc4, key.bytes, key.length);
        Rc4Crypt(rc4, bytes.data(), bytes.size());
        return;
    }
    if (bytes.size() < 16) {
        bytes.clear();
        return;
    }
    // The first 16 bytes are the IV, and only whole blocks after it are decrypted: 53 bytes give
    // (53 - 16) / 16 * 16 = 32, dropping 5.
    const size_t blocks = (bytes.size() - 16) / 16 * 16;
    std::vector<uint8_t> plain(blocks);
    if (!aesCbcDecrypt(key.bytes, key.length, bytes.data(), bytes.data() + 16, blocks,
                       plain.data())) {
        bytes.clear();
        return;
    }
    plain.resize(blocks - aesPaddingLength(plain.data(), blocks));
    bytes.swap(plain);
}

bool CryptKey::encrypt(const ObjectKey& key, std::vector<uint8_t>& bytes) {
    if (key.method == CryptMethod::kNone)
        return true;
    if (key.method == CryptMethod::kRc4) {
        Rc4Context rc4;
        Rc4SetKey(rc4, key.bytes, key.length);
        Rc4Crypt(rc4, bytes.data(), bytes.size());
        return true;
    }
    // Padding is 1 to 16 bytes, never 0: 40 bytes get 8, and 16 bytes get a whole block of 16.
    const size_t pad = 16 - bytes.size() % 16;
    std::vector<uint8_t> padded(bytes);
    padded.insert(padded.end(), pad, uint8_t(pad));
    std::vector<uint8_t> out(16 + padded.size());
    if (!randomBytes(out.data(), 16) ||
        !aesCbcEncrypt(key.bytes, key.length, out.data(), padded.data(), padded.size(),
                       out.data() + 16)) {
        // bytes is swapped only after both steps succeed, so on failure it still holds the
        // plaintext.
        return false;
    }
    bytes.swap(out);
    return true;
}

}  // namespace vistrel
