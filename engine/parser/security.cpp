/*
 * Implements the hashes, ciphers and key derivations of the standard security handler. MD5 and RC4
 * run in-process, while AES-CBC, SHA-256/384/512 and random bytes call OpenSSL EVP functions.
 * Those functions are bound once, from a library loaded on first use. For revisions 2 to 4,
 * padPassword, computeFileKey and checkPassword derive and verify RC4-era file keys, helped by
 * rc4Passes and userEntryMatches. For later revisions, passwordHash and checkUtf8Password verify a
 * UTF-8 password against the salts in /U and /O and unwrap the file key with AES, while
 * updatePermissionWord and computeObjectKey turn a check's result into a permission word and
 * per-object keys.
 */
#include "engine/parser/security.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/files/win_module.h"

namespace vistrel {

// ---------------------------------------------------------------- MD5

namespace {

// Every kShift value lies between 4 and 23, so n is never 0 and the right shift by 32 - n stays
// defined.
inline uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Reads little-endian whatever the host byte order, so digests are the same on every machine;
// store32 is its inverse.
inline uint32_t load32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void store32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

}  // namespace

// One compression step of a 64-byte block into the four-word state; each quarter of the 64 steps
// uses its own boolean function and message-word order, e.g. step 17 uses g = (85 + 1) & 15 = 6.
void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = load32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // Rotates the registers: only b receives the mixed value, and a, c and d each take their
        // neighbour's old value.
        uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = t;
    }
    // The block's result is added to the incoming state rather than replacing it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// Clearing finished lets one context be reused after Md5Final.
void Md5Init(Md5Context& ctx) {
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.bitCount = 0;
    std::memset(ctx.buffer, 0, sizeof ctx.buffer);
    std::memset(ctx.digest, 0, sizeof ctx.digest);
    ctx.finished = false;
}

// Calls after Md5Final are ignored; bitCount counts bits, so (bitCount >> 3) & 63 is the number of
// bytes waiting in buffer, e.g. 10 buffered plus 100 new fills 54, transforms, finds no further
// whole block at 54 and keeps the last 46.
void Md5Update(Md5Context& ctx, const uint8_t* data, size_t length) {
    if (ctx.finished || length == 0)
        return;
    // Read before bitCount grows, since it is the fill level before this call.
    size_t used = size_t((ctx.bitCount >> 3) & 63);
    ctx.bitCount += uint64_t(length) << 3;
    size_t room = 64 - used;
    size_t i = 0;
    if (length >= room) {
        std::memcpy(ctx.buffer + used, data, room);
        Md5Transform(ctx.state, ctx.buffer);
        for (i = room; i + 63 < length; i += 64)
            Md5Transform(ctx.state, data + i);
        used = 0;
    }
    std::memcpy(ctx.buffer + used, data + i, length - i);
}

// A second call returns without writing digest, so callers must take the result of the first.
void Md5Final(Md5Context& ctx, uint8_t digest[16]) {
    if (ctx.finished)
        return;
    // The length is captured before padding, because the padding's own Md5Update calls raise
    // bitCount.
    uint8_t bits[8];
    for (int i = 0; i < 8; ++i)
        bits[i] = uint8_t(ctx.bitCount >> (8 * i));
    size_t used = size_t((ctx.bitCount >> 3) & 63);
    // Padding brings the buffered length to 56 modulo 64 so the 8 length bytes end a block, e.g.
    // 60 bytes buffered take 60 bytes of padding, reaching 120 = 64 + 56.
    size_t padLength = used < 56 ? 56 - used : 120 - used;
    static const uint8_t kPad[64] = {0x80};
    Md5Update(ctx, kPad, padLength);
    Md5Update(ctx, bits, 8);
    for (int i = 0; i < 4; ++i)
        store32(ctx.digest + 4 * i, ctx.state[i]);
    std::memcpy(digest, ctx.digest, 16);
    ctx.finished = true;
}

void Md5Digest(const uint8_t* data, size_t length, uint8_t digest[16]) {
    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, data, length);
    Md5Final(ctx, digest);
}

// ---------------------------------------------------------------- RC4

void Rc4SetKey(Rc4Context& ctx, const uint8_t* key, size_t length) {
    // An empty or null key becomes one zero byte, so the modulo below never divides by zero; more
    // than 256 bytes cannot be reached by i % length and are cut.
    if (length == 0 || key == nullptr) {
        static const uint8_t kZero = 0;
        key = &kZero;
        length = 1;
    }
    if (length > 256)
        length = 256;
    for (int i = 0; i < 256; ++i)
        ctx.state[i] = uint8_t(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = uint8_t(j + ctx.state[i] + key[size_t(i) % length]);
        uint8_t t = ctx.state[i];
        ctx.state[i] = ctx.state[j];
        ctx.state[j] = t;
    }
    ctx.x = 0;
    ctx.y = 0;
}

// Advances the keystream by one byte and XORs it in, so the same call both encrypts and decrypts.
uint8_t Rc4CryptByte(Rc4Context& ctx, uint8_t byte) {
    ctx.x = uint8_t(ctx.x + 1);
    uint8_t sx = ctx.state[ctx.x];
    ctx.y = uint8_t(ctx.y + sx);
    uint8_t sy = ctx.state[ctx.y];
    ctx.state[ctx.x] = sy;
    ctx.state[ctx.y] = sx;
    return byte ^ ctx.state[uint8_t(sx + sy)];
}

void Rc4Crypt(Rc4Context& ctx, uint8_t* buffer, size_t length) {
    for (size_t i = 0; i < length; ++i)
        buffer[i] = Rc4CryptByte(ctx, buffer[i]);
}

// ---------------------------------------------------------------- AES and SHA-2

namespace {

// The functions of the crypto library the handler calls. The library is
// loaded when a document first needs AES, SHA-2 or random bytes: most
// documents need none of them, and binding the library's symbols costs
// every start about as much as drawing a simple page. Null when the library
// cannot be loaded, which fails those operations.
struct CryptoLibrary {
    decltype(&EVP_aes_256_cbc) aes256Cbc;
    decltype(&EVP_aes_128_cbc) aes128Cbc;
    decltype(&EVP_CIPHER_CTX_new) contextNew;
    decltype(&EVP_CIPHER_CTX_free) contextFree;
    decltype(&EVP_CipherInit_ex) cipherInit;
    decltype(&EVP_CIPHER_CTX_set_padding) setPadding;
    decltype(&EVP_CipherUpdate) cipherUpdate;
    decltype(&EVP_CipherFinal_ex) cipherFinal;
    decltype(&EVP_sha256) sha256;
    decltype(&EVP_sha384) sha384;
    decltype(&EVP_sha512) sha512;
    decltype(&EVP_Digest) digest;
    decltype(&EVP_MD_get_size) digestSize;
    decltype(&RAND_bytes) randomBytes;
};

// Fills a single static table; if any symbol fails to bind, the result is null and the crypto
// functions behave as if the library were absent.
const CryptoLibrary* loadCryptoLibrary() {
    const win::HMODULE library = win::LoadLibraryA(VISTREL_CRYPTO_LIBRARY);
    if (!library)
        return nullptr;
    static CryptoLibrary crypto{};
    const bool all =
        win::GetProcAddressAs(library, "EVP_aes_256_cbc", crypto.aes256Cbc) &&
        win::GetProcAddressAs(library, "EVP_aes_128_cbc", crypto.aes128Cbc) &&
        win::GetProcAddressAs(library, "EVP_CIPHER_CTX_new", crypto.contextNew) &&
        win::GetProcAddressAs(library, "EVP_CIPHER_CTX_free", crypto.contextFree) &&
        win::GetProcAddressAs(library, "EVP_CipherInit_ex", crypto.cipherInit) &&
        win::GetProcAddressAs(library, "EVP_CIPHER_CTX_set_padding", crypto.setPadding) &&
        win::GetProcAddressAs(library, "EVP_CipherUpdate", crypto.cipherUpdate) &&
        win::GetProcAddressAs(library, "EVP_CipherFinal_ex", crypto.cipherFinal) &&
        win::GetProcAddressAs(library, "EVP_sha256", crypto.sha256) &&
        win::GetProcAddressAs(library, "EVP_sha384", crypto.sha384) &&
        win::GetProcAddressAs(library, "EVP_sha512", crypto.sha512) &&
        win::GetProcAddressAs(library, "EVP_Digest", crypto.digest) &&
        win::GetProcAddressAs(library, "EVP_MD_get_size", crypto.digestSize) &&
        win::GetProcAddressAs(library, "RAND_bytes", crypto.randomBytes);
    return all ? &crypto : nullptr;
}

const CryptoLibrary* cryptoLibrary() {
    // The function-local static is initialised once, so a failed load is not retried later in the
    // process.
    static const CryptoLibrary* const crypto = loadCryptoLibrary();
    return crypto;
}

// Frees through the bound function, because the library's symbols are reached only through the
// table.
struct CipherContextFree {
    const CryptoLibrary* crypto;
    void operator()(EVP_CIPHER_CTX* ctx) const { crypto->contextFree(ctx); }
};

// Input must be whole 16-byte blocks and fit the int length that EVP takes; a 32-byte key selects
// AES-256 and 16 bytes AES-128; zero length succeeds without loading the library; a null iv means
// an all-zero IV.
bool aesCbc(bool encrypt, const uint8_t* key, size_t keyLength, const uint8_t* iv,
            const uint8_t* in, size_t length, uint8_t* out) {
    if (length % 16 != 0 || length > size_t(INT32_MAX) || (keyLength != 32 && keyLength != 16))
        return false;
    if (length == 0)
        return true;
    const CryptoLibrary* crypto = cryptoLibrary();
    if (!crypto)
        return false;
    const EVP_CIPHER* cipher = keyLength == 32 ? crypto->aes256Cbc() : crypto->aes128Cbc();
    static const uint8_t kZeroIv[16] = {};
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(crypto->contextNew(),
                                                           CipherContextFree{crypto});
    if (!ctx || crypto->cipherInit(ctx.get(), cipher, nullptr, key, iv ? iv : kZeroIv,
                                   encrypt ? 1 : 0) != 1)
        return false;
    // With padding off, the output has exactly the input's length; with it on, encryption would
    // add a block and decryption would expect one.
    crypto->setPadding(ctx.get(), 0);
    int written = 0;
    if (crypto->cipherUpdate(ctx.get(), out, &written, in, int(length)) != 1)
        return false;
    int tail = 0;
    // Success also requires that the update and final calls together produced every input byte.
    return crypto->cipherFinal(ctx.get(), out + written, &tail) == 1 &&
           size_t(written) + size_t(tail) == length;
}

}  // namespace

bool aesCbcDecrypt(const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in,
                   size_t length, uint8_t* out) {
    return aesCbc(false, key, keyLength, iv, in, length, out);
}

bool aesCbcEncrypt(const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in,
                   size_t length, uint8_t* out) {
    return aesCbc(true, key, keyLength, iv, in, length, out);
}

// Any size other than 512 or 384 gives SHA-256; without the library, or on a failed digest, the
// output is zero-filled and the caller is not told.
void shaDigest(int bits, const uint8_t* data, size_t length, uint8_t* digest) {
    const size_t size = bits == 512 ? 64 : bits == 384 ? 48 : 32;
    const CryptoLibrary* crypto = cryptoLibrary();
    if (!crypto) {
        std::memset(digest, 0, size);
        return;
    }
    const EVP_MD* md = bits == 512   ? crypto->sha512()
                       : bits == 384 ? crypto->sha384()
                                     : crypto->sha256();
    unsigned int written = 0;
    if (crypto->digest(data, length, digest, &written, md, nullptr) != 1)
        std::memset(digest, 0, size_t(crypto->digestSize(md)));
}

// Fails when the library is unavailable or the length does not fit the int that RAND_bytes takes.
bool randomBytes(uint8_t* buffer, size_t length) {
    const CryptoLibrary* crypto = cryptoLibrary();
    return crypto && length <= size_t(INT32_MAX) && crypto->randomBytes(buffer, int(length)) == 1;
}

// ---------------------------------------------------------------- standard security handler

const uint8_t kPasswordPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Takes up to 32 bytes of the password and fills the rest from the start of kPasswordPadding, e.g.
// a 5-byte password is followed by the first 27 padding bytes; a null password yields the padding
// alone.
void padPassword(const uint8_t* password, size_t length, uint8_t padded[32]) {
    if (password == nullptr)
        length = 0;
    size_t n = length < 32 ? length : 32;
    if (n)
        std::memcpy(padded, password, n);
    std::memcpy(padded + n, kPasswordPadding, 32 - n);
}

namespace {

// The RC4 key length of revisions 2 to 4: 5 to 16 bytes.
size_t rc4KeyLength(const EncryptionParams& params) {
    // Below revision 3 the stated key length is ignored.
    if (params.revision < 3)
        return kFileKeyLength;
    return params.keyLength < kFileKeyLength ? kFileKeyLength
           : params.keyLength > 16           ? 16
                                             : params.keyLength;
}

// Revision 3 and later run RC4 twenty times, with the key's bytes XORed
// with 0 to 19 (19 down to 0 to decrypt).
void rc4Passes(const uint8_t* key, size_t length, uint8_t* data, size_t count, bool decrypt) {
    // Sixteen bytes are enough because rc4KeyLength never exceeds 16.
    uint8_t passKey[16];
    for (int pass = 0; pass < 20; ++pass) {
        // Decryption applies the same twenty keys in reverse order, undoing each RC4 pass from the
        // last to the first.
        const uint8_t x = uint8_t(decrypt ? 19 - pass : pass);
        for (size_t i = 0; i < length; ++i)
            passKey[i] = key[i] ^ x;
        Rc4Context rc4;
        Rc4SetKey(rc4, passKey, length);
        Rc4Crypt(rc4, data, count);
    }
}

// The user check with a candidate file key: revision 2 decrypts /U back into
// the padding string; later ones compare its first 16 bytes with the RC4
// passes over MD5(padding, first /ID string).
bool userEntryMatches(const uint8_t* key, const EncryptionParams& params) {
    const size_t n = rc4KeyLength(params);
    if (params.revision < 3) {
        uint8_t u[32];
        std::memcpy(u, params.user, 32);
        Rc4Context rc4;
        Rc4SetKey(rc4, key, n);
        Rc4Crypt(rc4, u, 32);
        return std::memcmp(u, kPasswordPadding, 32) == 0;
    }
    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, kPasswordPadding, 32);
    // Without an /ID string the digest covers the padding alone.
    if (params.id && params.idLength)
        Md5Update(ctx, params.id, params.idLength);
    uint8_t digest[16];
    Md5Final(ctx, digest);
    rc4Passes(key, n, digest, 16, false);
    return std::memcmp(digest, params.user, 16) == 0;
}

}  // namespace

// MD5 over the padded password, /O's 32 bytes, the permissions as four little-endian bytes, the
// first /ID string, and four 0xFF bytes when revision 4 or later leaves metadata unencrypted; the
// key takes the first n bytes.
void computeFileKey(const uint8_t padded[32], const EncryptionParams& params, uint8_t* key) {
    const size_t n = rc4KeyLength(params);
    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, padded, 32);
    Md5Update(ctx, params.owner, 32);
    uint8_t p[4];
    store32(p, uint32_t(params.permissions));
    Md5Update(ctx, p, 4);
    if (params.id && params.idLength)
        Md5Update(ctx, params.id, params.idLength);
    if (params.revision >= 4 && !params.encryptMetadata) {
        static const uint8_t kClearMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        Md5Update(ctx, kClearMetadata, 4);
    }
    uint8_t digest[16];
    Md5Final(ctx, digest);
    if (params.revision >= 3) {
        // Rehashing in place works because Md5Update consumes the input before Md5Final writes the
        // digest; each round hashes only the first n bytes.
        for (int round = 0; round < 50; ++round)
            Md5Digest(digest, n, digest);
    }
    std::memcpy(key, digest, n);
}

// Tries the same password both as user and as owner password and reports both candidate keys and
// whether each matched.
PasswordCheck checkPassword(const uint8_t padded[32], const EncryptionParams& params) {
    const size_t n = rc4KeyLength(params);
    PasswordCheck result;
    computeFileKey(padded, params, result.userKey);
    result.userMatched = userEntryMatches(result.userKey, params);

    // Owner check: the padded password's digest decrypts /O into the padded
    // user password, which must then pass the user check.
    uint8_t digest[16];
    Md5Digest(padded, 32, digest);
    if (params.revision >= 3) {
        // Unlike computeFileKey, these rounds hash all 16 bytes whatever the key length.
        for (int round = 0; round < 50; ++round)
            Md5Digest(digest, 16, digest);
    }
    uint8_t userPadded[32];
    std::memcpy(userPadded, params.owner, 32);
    if (params.revision >= 3) {
        rc4Passes(digest, n, userPadded, 32, true);
    } else {
        Rc4Context rc4;
        Rc4SetKey(rc4, digest, kFileKeyLength);
        Rc4Crypt(rc4, userPadded, 32);
    }
    // The recovered padded user password yields ownerKey exactly as if the user had typed it.
    computeFileKey(userPadded, params, result.ownerKey);
    result.ownerMatched = userEntryMatches(result.ownerKey, params);
    return result;
}

// The first hash is SHA-256 over the password (cut to kMaxUtf8PasswordLength), the 8-byte salt
// and, for owner checks, /U's 48 bytes; below revision 6 its 32 bytes are the result.
void passwordHash(int32_t revision, const uint8_t* password, size_t length, const uint8_t salt[8],
                  const uint8_t* userEntry, uint8_t hash[32]) {
    if (length > kMaxUtf8PasswordLength)
        length = kMaxUtf8PasswordLength;
    const size_t extra = userEntry ? 48 : 0;
    std::vector<uint8_t> input;
    input.reserve(length + 8 + extra);
    input.insert(input.end(), password, password + length);
    input.insert(input.end(), salt, salt + 8);
    if (userEntry)
        input.insert(input.end(), userEntry, userEntry + 48);
    uint8_t k[64];
    shaDigest(256, input.data(), input.size(), k);
    if (revision < 6) {
        std::memcpy(hash, k, 32);
        return;
    }
    // Rounds of AES-128 over 64 copies of (password, K, /U) with K's first
    // half as key and second half as IV; the remainder of the first 16
    // bytes of the result modulo 3 picks the next SHA-2. At least 64 rounds,
    // then until the last byte of the result is at most the round count - 32.
    size_t kLength = 32;
    // kLength tracks the current K length (32, 48 or 64), which changes each block's size in the
    // next round.
    std::vector<uint8_t> block, encrypted;
    for (uint32_t round = 0;; ++round) {
        block.clear();
        for (int copy = 0; copy < 64; ++copy) {
            block.insert(block.end(), password, password + length);
            block.insert(block.end(), k, k + kLength);
            if (userEntry)
                block.insert(block.end(), userEntry, userEntry + 48);
        }
        encrypted.resize(block.size());
        // The block length is a multiple of 64 (64 copies), so of 16.
        if (!aesCbcEncrypt(k, 16, k + 16, block.data(), block.size(), encrypted.data()))
            break;
        // Summing the 16 bytes modulo 3 equals the 128-bit value modulo 3, because 256 leaves
        // remainder 1; e.g. a sum of 400 gives 1 and so SHA-384 with a 48-byte K.
        uint32_t sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += encrypted[size_t(i)];
        const int bits = sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512;
        shaDigest(bits, encrypted.data(), encrypted.size(), k);
        kLength = size_t(bits / 8);
        // round + 1 counts the finished rounds: after the 64th the loop stops once the last byte
        // is at most 32, and each later round raises that bound by one.
        if (round + 1 >= 64 && encrypted.back() <= round + 1 - 32)
            break;
    }
    // Only K's first 32 bytes are returned, even after a SHA-384 or SHA-512 round.
    std::memcpy(hash, k, 32);
}

// Each check needs two hashes: the validation salt must reproduce the stored hash, and only then
// does the key-salt hash decrypt the stored 32-byte key with a zero IV; a match also needs that
// decryption to succeed.
PasswordCheck checkUtf8Password(const uint8_t* password, size_t length,
                                const EncryptionParams& params) {
    static const uint8_t kNothing = 0;
    if (password == nullptr)
        password = &kNothing, length = 0;
    if (length > kMaxUtf8PasswordLength)
        length = kMaxUtf8PasswordLength;
    PasswordCheck result;
    uint8_t hash[32];
    // /U: the hash (32 bytes), the validation salt, the key salt; /O the
    // same with /U's 48 bytes hashed in.
    passwordHash(params.revision, password, length, params.user + 32, nullptr, hash);
    if (std::memcmp(hash, params.user, 32) == 0) {
        passwordHash(params.revision, password, length, params.user + 40, nullptr, hash);
        result.userMatched = aesCbcDecrypt(hash, 32, nullptr, params.userKey, 32, result.userKey);
    }
    passwordHash(params.revision, password, length, params.owner + 32, params.user, hash);
    if (std::memcmp(hash, params.owner, 32) == 0) {
        passwordHash(params.revision, password, length, params.owner + 40, params.user, hash);
        result.ownerMatched =
            aesCbcDecrypt(hash, 32, nullptr, params.ownerKey, 32, result.ownerKey);
    }
    return result;
}

// Without any match the word is unchanged; a user match keeps the low two bits and ORs in the
// document's permissions within 15 bits, and an owner-only match sets every bit from 2 to 15.
uint32_t updatePermissionWord(uint32_t before, int32_t permissions, const PasswordCheck& check,
                              bool emptyPassword) {
    if (!check.userMatched && !check.ownerMatched)
        return before;
    uint32_t word;
    if (check.userMatched)
        word = ((before & 3) | uint32_t(permissions)) & 0x7FFF;
    else
        word = (before & 3) | 0xFFFC;
    // Only the first acceptance sets the low bits, e.g. an owner-only match with a non-empty
    // password gives 0xFFFC | 1 | 2 = 0xFFFF.
    if (before == 0) {
        // First acceptance: bit 0 tells that a user password is needed, bit 1
        // that the document has an owner password of its own.
        word &= ~uint32_t(3);
        if (!(check.userMatched && emptyPassword))
            word |= 1;
        bool noOwnPassword = check.ownerMatched && (check.userMatched || emptyPassword);
        if (!noOwnPassword)
            word |= 2;
    }
    return word;
}

// MD5 over up to 16 key bytes, the object number's low three bytes and the generation's low two
// bytes (both little-endian), plus the salt for AES, e.g. a 5-byte key without AES hashes 10
// bytes.
void computeObjectKey(const uint8_t* fileKey, size_t keyLength, int32_t objectNumber,
                      int32_t generation, bool aes, uint8_t digest[16]) {
    if (keyLength > 16)
        keyLength = 16;
    // Sized for the longest case: 16 key bytes, 5 number bytes and 4 salt bytes.
    uint8_t buffer[16 + 5 + 4];
    std::memcpy(buffer, fileKey, keyLength);
    uint8_t* tail = buffer + keyLength;
    uint32_t n = uint32_t(objectNumber);
    uint32_t g = uint32_t(generation);
    tail[0] = uint8_t(n);
    tail[1] = uint8_t(n >> 8);
    tail[2] = uint8_t(n >> 16);
    tail[3] = uint8_t(g);
    tail[4] = uint8_t(g >> 8);
    size_t length = keyLength + 5;
    if (aes) {
        // The salt's four bytes, no terminator.
        static constexpr uint8_t kSalt[4] = {'s', 'A', 'l', 'T'};
        std::memcpy(tail + 5, kSalt, sizeof kSalt);
        length += sizeof kSalt;
    }
    Md5Digest(buffer, length, digest);
}

// The RC4 form for a key of the fixed length kFileKeyLength.
void computeObjectKey(const uint8_t fileKey[kFileKeyLength], int32_t objectNumber,
                      int32_t generation, uint8_t digest[16]) {
    computeObjectKey(fileKey, kFileKeyLength, objectNumber, generation, false, digest);
}

}  // namespace vistrel
