/*
 * Tests the hash, cipher and security-handler functions declared in security.h against fixed
 * vectors. Hex helpers turn expected values into bytes and digests back into lower-case text for
 * comparison. Each Document holds the trailer entries of a sample file as hex, and paramsOf turns
 * one into EncryptionParams with a shared /ID and /P. The password test picks the padded check for
 * revisions 2 to 4 and the UTF-8 check for 5 and 6, then compares any recovered key with the
 * document's fileKey.
 */
#include "engine/parser/security.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vistrel {
namespace {

// Reads two digits at a time and stops when fewer than two characters remain, so an odd trailing
// digit is dropped and "" gives an empty vector; std::stoi throws on a non-hex pair.
std::vector<uint8_t> fromHex(const char* hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        out.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    }
    return out;
}

// Lower-case, high nibble first: the byte 0xA5 becomes "a5", matching the case of every expected
// string.
std::string toHex(const uint8_t* data, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

// Views a C string's characters as bytes without copying; callers pass strlen, so the terminating
// NUL is never hashed or encrypted.
const uint8_t* bytes(const char* s) {
    return reinterpret_cast<const uint8_t*>(s);
}

// The two adjacent literals of the last case join into one 80-character input.
TEST(Md5Test, Rfc1321Vectors) {
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        uint8_t digest[16];
        Md5Digest(bytes(c.input), std::strlen(c.input), digest);
        EXPECT_EQ(toHex(digest, 16), c.digest) << '"' << c.input << '"';

        // The same input fed in uneven pieces (crossing the 64-byte block
        // boundary at different points) gives the same digest.
        size_t n = std::strlen(c.input);
        // Split 64 ends the first update on a full block, 55 and 63 end it near the point where
        // the final padding needs a second block, and 1 and 7 leave a short buffer. Splits longer
        // than the input are skipped: "" runs none, "abc" only split 1. A split equal to the
        // length makes the second update empty.
        for (size_t split : {size_t(1), size_t(7), size_t(55), size_t(63), size_t(64)}) {
            if (split > n)
                continue;
            Md5Context ctx;
            Md5Init(ctx);
            Md5Update(ctx, bytes(c.input), split);
            Md5Update(ctx, bytes(c.input) + split, n - split);
            Md5Final(ctx, digest);
            EXPECT_EQ(toHex(digest, 16), c.digest) << '"' << c.input << "\" split " << split;
        }
    }
}

// Checks Md5Final's contract: the update after it is ignored, and the second final writes nothing.
// Filling with 0xAA makes an untouched buffer print as 32 'a' characters; ctx.digest keeps the
// first result.
TEST(Md5Test, NothingChangesAfterFinal) {
    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, bytes("abc"), 3);
    uint8_t digest[16];
    Md5Final(ctx, digest);
    Md5Update(ctx, bytes("more"), 4);
    uint8_t second[16];
    std::memset(second, 0xAA, sizeof second);
    Md5Final(ctx, second);
    EXPECT_EQ(toHex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(toHex(second, 16), std::string(32, 'a'));  // untouched
    EXPECT_EQ(toHex(ctx.digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

// RC4 XORs a keystream, so the same call encrypts and decrypts.
TEST(Rc4Test, PublishedVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(bytes(c.plain), bytes(c.plain) + std::strlen(c.plain));
        Rc4Context ctx;
        Rc4SetKey(ctx, bytes(c.key), std::strlen(c.key));
        Rc4Crypt(ctx, data.data(), data.size());
        EXPECT_EQ(toHex(data.data(), data.size()), c.cipher) << c.key;

        // Decrypting byte by byte with a fresh schedule restores the text.
        Rc4SetKey(ctx, bytes(c.key), std::strlen(c.key));
        for (uint8_t& b : data)
            b = Rc4CryptByte(ctx, b);
        EXPECT_EQ(std::string(data.begin(), data.end()), c.plain);
    }
}

// A null password and "" must both give exactly the 32 padding bytes.
TEST(SecurityTest, PaddedPassword) {
    uint8_t padded[32];
    padPassword(nullptr, 0, padded);
    EXPECT_EQ(0, std::memcmp(padded, kPasswordPadding, 32));
    padPassword(bytes(""), 0, padded);
    EXPECT_EQ(0, std::memcmp(padded, kPasswordPadding, 32));

    padPassword(bytes("abc"), 3, padded);
    EXPECT_EQ(0, std::memcmp(padded, "abc", 3));
    EXPECT_EQ(0, std::memcmp(padded + 3, kPasswordPadding, 29));

    // forty has 40 characters; padding it with length 32 and with length 40 must agree, showing
    // bytes past 32 are ignored.
    const char* forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    padPassword(bytes(forty), 32, padded);
    EXPECT_EQ(0, std::memcmp(padded, forty, 32));
    uint8_t longer[32];
    padPassword(bytes(forty), 40, longer);
    EXPECT_EQ(0, std::memcmp(padded, longer, 32));
}

// /O, /U (/OE, /UE), /P and the first /ID string of documents written by
// qpdf (user password empty or "user", owner password "owner"); the expected
// file keys are those qpdf reports for them.
struct Document {
    const char* owner;
    const char* user;
    const char* fileKey;
    // The defaults describe a revision 2, 40-bit document with /Encrypt /EncryptMetadata left
    // true.
    int32_t revision = 2;
    size_t keyLength = kFileKeyLength;
    bool encryptMetadata = true;
    // Empty for revisions before 5, so fromHex yields nothing and paramsOf leaves /OE and /UE
    // zero.
    const char* ownerKey = "";
    const char* userKey = "";
};
const Document kEmptyUser = {"c92422687facee686e373f10b5c7d04738053152f7e2ee30e11c69ec442576ab",
                             "ac040a2978b7c85f8fe80d88b24ca08c107362d17be737fbcac6b20d7ef3459e",
                             "aae16a1c58"};
// Same owner password as kEmptyUser but a user password of "user", so the empty password must fail
// here.
const Document kUserPassword = {"94e85687802b3b9146270a8887e35cc5525a78b1c04b291cf8ebb5bde2940961",
                                "80fc3da3cb96a4ce9b8e9e6e4b1714fbc10e41c2cfbfb235edef6bec4c4a6630",
                                "c65fb88361"};
// RC4 128-bit, revision 3.
const Document kRevision3 = {"0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
                             "bb5a1876ea714b9f85467bc7af435b7a0122456a91bae5134273a6db134c87c4",
                             "7804df64eb2d3c077e4fef62f2550c94", 3, 16};
// AES-128, revision 4, the metadata left clear (FF FF FF FF in the key).
const Document kRevision4 = {"0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
                             "fdba046123ff5432880f2c66c6d776c60122456a91bae5134273a6db134c87c4",
                             "9eee2f0c36fbef87c947af22c04e3223",
                             4,
                             16,
                             false};
// AES-256, revisions 5 and 6.
const Document kRevision5 = {
    "cb8e5e18c16b5f66a71984630ad47d6fae2cf490bb92f461e8c82f7e139ed5171be8bef8defb26b3a4ec26ea66de3"
    "adc",
    "7e6ff9297ea2997c59b846bc094615bcc97249e9e3ebe8c66b08cf884571b0e3c54454bd4a062073f57ace234d15a"
    "efd",
    "170b4b3d29d23bc145884b3b2d0812e2ea992926391df49b6efdd8938d8419f5",
    5,
    32,
    true,
    "123bfe9a26558ebe200da1a7e1d4fcbbc109d4ef133e9901c697113dcb3e36f7",
    "69e901284e36c5f83e51d791bf4593275603bd985b518585f5f3791db7b37345"};
// Adjacent literals join into one 96-digit string, the 48 bytes that /O and /U have from revision
// 5 on.
const Document kRevision6 = {
    "4d8559e3ffff50a846551c0bdf851d9d827d049f89dff220ab73ebcbf6f6a359b376648b806c543414fdb38090f42"
    "9b9",
    "bdb9045ba3b48af1baaef37fbf4c39285eaf29351a7f4adf88cd23f98637bcb58ae279a3e26b5f9cfa3af0dbabd1b"
    "0ff",
    "97cb121d12ab8c378fa8f838a3424667621a986508d7b3580206489a6f6d5cb6",
    6,
    32,
    true,
    "052cb332adf147e606ed659001010401d01892253e08e4f670adab01fc754cd4",
    "79d8c21f3522cf52b2a8013795c1cfdcca31004bf4c4081a9d9663115955d86c"};
// Revisions 2 to 4 hash this string into the file key, so their expected fileKey values assume it.
const std::vector<uint8_t> kId = fromHex("0123456789abcdef0123456789abcdef");

// p.id points into kId, which lives for the whole program, so the returned params stay valid. Each
// hex string must decode to at most 48 bytes for /O and /U and 32 for /OE and /UE, the sizes of
// the arrays copied into.
EncryptionParams paramsOf(const Document& d) {
    EncryptionParams p;
    std::vector<uint8_t> o = fromHex(d.owner), u = fromHex(d.user);
    std::vector<uint8_t> oe = fromHex(d.ownerKey), ue = fromHex(d.userKey);
    // Revisions before 5 have no /OE and /UE: empty vectors copy nothing.
    std::copy(o.begin(), o.end(), p.owner);
    std::copy(u.begin(), u.end(), p.user);
    std::copy(oe.begin(), oe.end(), p.ownerKey);
    std::copy(ue.begin(), ue.end(), p.userKey);
    p.permissions = -4;
    p.id = kId.data();
    p.idLength = kId.size();
    p.revision = d.revision;
    p.keyLength = d.keyLength;
    p.encryptMetadata = d.encryptMetadata;
    return p;
}

// The near misses ("Owner", "usr", "user " with a trailing space, "wrong") must fail both checks,
// so comparison is exact and case-sensitive.
TEST(SecurityTest, PasswordChecks) {
    struct Case {
        const Document* doc;
        const char* password;  // null: no password
        bool user;
        bool owner;
    } cases[] = {
        {&kEmptyUser, nullptr, true, false},     {&kEmptyUser, "", true, false},
        {&kEmptyUser, "owner", false, true},     {&kEmptyUser, "wrong", false, false},
        {&kUserPassword, nullptr, false, false}, {&kUserPassword, "user", true, false},
        {&kUserPassword, "owner", false, true},  {&kUserPassword, "Owner", false, false},
        {&kRevision3, "user", true, false},      {&kRevision3, "owner", false, true},
        {&kRevision3, nullptr, false, false},    {&kRevision4, "user", true, false},
        {&kRevision4, "owner", false, true},     {&kRevision4, "usr", false, false},
        {&kRevision5, "user", true, false},      {&kRevision5, "owner", false, true},
        {&kRevision5, "", false, false},         {&kRevision6, "user", true, false},
        {&kRevision6, "owner", false, true},     {&kRevision6, "user ", false, false},
    };
    for (const Case& c : cases) {
        EncryptionParams params = paramsOf(*c.doc);
        // A null password is passed as "" with length 0; padPassword treats both alike. In
        // revision 5 the empty case expects no match because that document's user password is
        // "user".
        const char* password = c.password ? c.password : "";
        PasswordCheck check;
        if (params.revision >= 5) {
            check = checkUtf8Password(bytes(password), std::strlen(password), params);
        } else {
            uint8_t padded[32];
            padPassword(bytes(password), std::strlen(password), padded);
            check = checkPassword(padded, params);
        }
        std::string label = std::string(c.password ? c.password : "(none)") + " revision " +
                            std::to_string(params.revision);
        EXPECT_EQ(check.userMatched, c.user) << label;
        EXPECT_EQ(check.ownerMatched, c.owner) << label;
        // Keys are compared only after a match and over keyLength bytes: 10 hex digits for 40-bit,
        // 32 for 128-bit, 64 for AES-256.
        if (check.userMatched) {
            EXPECT_EQ(toHex(check.userKey, c.doc->keyLength), c.doc->fileKey) << label;
        }
        if (check.ownerMatched) {
            EXPECT_EQ(toHex(check.ownerKey, c.doc->keyLength), c.doc->fileKey) << label;
        }
    }
}

// Only the first 127 bytes of a long password count in revisions 5 and 6.
TEST(SecurityTest, LongPasswordsAreCut) {
    // A 200-byte password hashed whole must equal its first 127 bytes, while 126 bytes must
    // differ, so the cut falls exactly at 127. A null userEntry gives the user form of the hash.
    const std::string longer(200, 'x');
    const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int32_t revision : {5, 6}) {
        uint8_t cut[32], whole[32], shorter[32];
        passwordHash(revision, bytes(longer.data()), 127, salt, nullptr, cut);
        passwordHash(revision, bytes(longer.data()), longer.size(), salt, nullptr, whole);
        passwordHash(revision, bytes(longer.data()), 126, salt, nullptr, shorter);
        EXPECT_EQ(toHex(cut, 32), toHex(whole, 32)) << revision;
        EXPECT_NE(toHex(cut, 32), toHex(shorter, 32)) << revision;
    }
}

// Worked values: 0xFFD4 & 0x7FFF is 0x7FD4, so the first two cases expect 0x7FD6 and 0x7FD7. With
// before 0x7FD6 the owner check yields 0xFFFE, keeping bit 1 set and bit 0 clear; with before
// 0xFFFD the user check yields 0x7FD5, keeping bit 0 and dropping bit 15.
TEST(SecurityTest, PermissionWord) {
    PasswordCheck user, owner, both, none;
    user.userMatched = true;
    owner.ownerMatched = true;
    both.userMatched = both.ownerMatched = true;
    const int32_t p = -44;  // 0xFFFFFFD4: printing and copying refused
    struct Case {
        uint32_t before;
        const PasswordCheck* check;
        bool empty;
        uint32_t after;
    } cases[] = {
        // First acceptance with the empty user password of a document that has
        // an owner password: bit 0 clear, bit 1 set, bits 2..14 from /P.
        {0, &user, true, (0xFFD4u & 0x7FFF) | 2},
        // A user password given: bit 0 set too.
        {0, &user, false, (0xFFD4u & 0x7FFF) | 3},
        // Owner password alone: every permission, both flags.
        {0, &owner, false, 0xFFFF},
        // The empty password matching both checks: no flags.
        {0, &both, true, 0xFFD4u & 0x7FFF},
        // Owner matched with the empty password: no owner password of its own.
        {0, &owner, true, 0xFFFD},
        // Later acceptances keep bits 0 and 1 as they were.
        {0x7FD6, &owner, false, 0xFFFE},
        {0xFFFD, &user, false, (0xFFD4u & 0x7FFF) | 1},
        // Nothing matched: nothing changes.
        {0, &none, false, 0},
        {0xFFFC, &none, true, 0xFFFC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(updatePermissionWord(c.before, p, *c.check, c.empty), c.after)
            << std::hex << "before " << c.before << " expected " << c.after;
    }
}

// Uses the 40-bit overload with kUserPassword's 5-byte file key, object 6, generation 0. The
// second call only passes if 0x7F123456 counts as 0x123456 and 0x10789 as 0x0789.
TEST(SecurityTest, ObjectKey) {
    std::vector<uint8_t> key = fromHex("c65fb88361");
    uint8_t digest[16];
    computeObjectKey(key.data(), 6, 0, digest);
    EXPECT_EQ(toHex(digest, 16), "35e5cb7b1c5805af50ae60291e059a3b");
    // Only the low 3 bytes of the number and 2 of the generation count.
    computeObjectKey(key.data(), 0x7F123456, 0x10789, digest);
    EXPECT_EQ(toHex(digest, 16), "895b76e1f0e4b84b9c3f54cd1fea02cc");
}

TEST(SecurityTest, AesRoundTripsAndRefusesPartialBlocks) {
    // FIPS-197 appendix C.1 and C.3 (one block, so the IV of zeros is ECB).
    struct Case {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    // With one block and a zero IV, CBC equals single-block ECB, so the published vectors apply
    // directly.
    const std::vector<uint8_t> plain = fromHex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        std::vector<uint8_t> key = fromHex(c.key);
        uint8_t out[16], back[16];
        ASSERT_TRUE(aesCbcEncrypt(key.data(), key.size(), nullptr, plain.data(), 16, out));
        EXPECT_EQ(toHex(out, 16), c.cipher);
        ASSERT_TRUE(aesCbcDecrypt(key.data(), key.size(), nullptr, out, 16, back));
        EXPECT_EQ(toHex(back, 16), toHex(plain.data(), 16));
        // 15 bytes is no multiple of 16 and must be refused.
        EXPECT_FALSE(aesCbcDecrypt(key.data(), key.size(), nullptr, out, 15, back));
        EXPECT_FALSE(aesCbcDecrypt(key.data(), 24, nullptr, out, 16, back));  // no AES-192
    }
}

}  // namespace
}  // namespace vistrel
