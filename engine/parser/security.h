// MD5, RC4, the AES and SHA-2 primitives (from libcrypto) and the standard
// security handler's password algorithms of every revision (2 to 6).
//
// Everything here works on plain byte arrays; PdfDocument gathers the inputs
// (/O, /U, /OE, /UE, /P, the first /ID string) from the trailer and calls these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vistrel {

// ---------------------------------------------------------------- MD5 (RFC 1321)

struct Md5Context {
    uint32_t state[4];
    uint64_t bitCount;
    uint8_t buffer[64];
    uint8_t digest[16];
    bool finished;
};

void Md5Init(Md5Context& ctx);
void Md5Update(Md5Context& ctx, const uint8_t* data, size_t length);
// Writes the 16-byte digest; after the first call update does nothing and a
// second final writes nothing.
void Md5Final(Md5Context& ctx, uint8_t digest[16]);
// The RFC 1321 block transform over one 64-byte block.
void Md5Transform(uint32_t state[4], const uint8_t block[64]);

// One-shot helper.
void Md5Digest(const uint8_t* data, size_t length, uint8_t digest[16]);

// ---------------------------------------------------------------- RC4

struct Rc4Context {
    uint8_t state[256];
    uint8_t x;
    uint8_t y;
};

// Key schedule; length 1 to 256 (other lengths are clamped into that range).
void Rc4SetKey(Rc4Context& ctx, const uint8_t* key, size_t length);
// Encrypts or decrypts in place.
void Rc4Crypt(Rc4Context& ctx, uint8_t* buffer, size_t length);
uint8_t Rc4CryptByte(Rc4Context& ctx, uint8_t byte);

// ---------------------------------------------------------------- AES and SHA-2

// AES-CBC over whole 16-byte blocks, without padding; keyLength 16 or 32, a
// null iv is sixteen zero bytes. False when length is no multiple of 16 or
// the library fails.
bool aesCbcDecrypt(const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in,
                   size_t length, uint8_t* out);
bool aesCbcEncrypt(const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in,
                   size_t length, uint8_t* out);
// SHA-256, SHA-384 or SHA-512 (bits) over data; the digest has bits / 8 bytes.
void shaDigest(int bits, const uint8_t* data, size_t length, uint8_t* digest);
// Fills buffer with random bytes from the library; false when it cannot.
bool randomBytes(uint8_t* buffer, size_t length);

// ---------------------------------------------------------------- standard security handler

// The 40-bit key of revision 2, and its RC4 object key.
constexpr size_t kFileKeyLength = 5;
constexpr size_t kObjectKeyLength = kFileKeyLength + 5;
// The longest file key (AES-256).
constexpr size_t kMaxFileKeyLength = 32;
// Revision 5 and 6 passwords are cut to this many UTF-8 bytes.
constexpr size_t kMaxUtf8PasswordLength = 127;

extern const uint8_t kPasswordPadding[32];

// The 32-byte padded password. A null password (none given) and the empty
// password both give the padding string.
void padPassword(const uint8_t* password, size_t length, uint8_t padded[32]);

// What the security handler reads from /Encrypt and the trailer.
struct EncryptionParams {
    uint8_t owner[48] = {};       // /O: 32 bytes, 48 in revisions 5 and 6
    uint8_t user[48] = {};        // /U, likewise
    int32_t permissions = 0;      // /P
    const uint8_t* id = nullptr;  // first /ID string (not owned)
    size_t idLength = 0;
    int32_t revision = 2;  // /R
    // Key length in bytes: 5 to 16 for revisions 2 to 4, 32 for 5 and 6.
    size_t keyLength = kFileKeyLength;
    // /EncryptMetadata false (revision 4 adds four FF bytes to the key's digest).
    bool encryptMetadata = true;
    uint8_t ownerKey[32] = {};  // /OE (revisions 5 and 6)
    uint8_t userKey[32] = {};   // /UE
};

// Revisions 2 to 4: MD5 over the padded password, /O, /P (least significant
// byte first), the first /ID string (and FF FF FF FF in revision 4 when the
// metadata stays clear); from revision 3 on, 50 more rounds of MD5 over the
// first keyLength bytes. The first keyLength bytes of the digest.
void computeFileKey(const uint8_t padded[32], const EncryptionParams& params, uint8_t* key);

// Revisions 5 and 6: the password hash over the password (UTF-8, at most 127
// bytes), an 8-byte salt and, for the owner, the 48 bytes of /U (else null).
// Revision 5 is SHA-256 alone; revision 6 the iterated hash of SHA-256/384/512
// and AES-128. Writes 32 bytes.
void passwordHash(int32_t revision, const uint8_t* password, size_t length, const uint8_t salt[8],
                  const uint8_t* userEntry, uint8_t hash[32]);

struct PasswordCheck {
    bool userMatched = false;
    bool ownerMatched = false;
    uint8_t userKey[kMaxFileKeyLength] = {};
    uint8_t ownerKey[kMaxFileKeyLength] = {};
};

// Runs the user check and the owner check with the same padded password
// (revisions 2 to 4).
PasswordCheck checkPassword(const uint8_t padded[32], const EncryptionParams& params);
// Both checks for revisions 5 and 6 with the password's UTF-8 bytes (cut to
// 127); the keys are the 32-byte file key unwrapped from /UE or /OE.
PasswordCheck checkUtf8Password(const uint8_t* password, size_t length,
                                const EncryptionParams& params);

// The permission word after an accepted check. `before` is the word before the
// call (0 at the first acceptance, which fixes bits 0 and 1); `emptyPassword`
// is true for no password or the empty one. Returns `before` unchanged when
// neither check matched.
uint32_t updatePermissionWord(uint32_t before, int32_t permissions, const PasswordCheck& check,
                              bool emptyPassword);

// The per-object key: MD5 over the file key (keyLength bytes), the low 3
// bytes of the object number, the low 2 bytes of the generation and, for
// AES-128, "sAlT"; the whole digest is written. The RC4 key is its first
// min(keyLength + 5, 16) bytes, the AES-128 key all 16.
void computeObjectKey(const uint8_t* fileKey, size_t keyLength, int32_t objectNumber,
                      int32_t generation, bool aes, uint8_t digest[16]);
// The 40-bit form: the 5-byte file key, RC4.
void computeObjectKey(const uint8_t fileKey[kFileKeyLength], int32_t objectNumber,
                      int32_t generation, uint8_t digest[16]);

}  // namespace vistrel
