/*
 * Checks CryptKey against values the tests work out themselves. These cover object-key lengths and
 * MD5 inputs per method, encrypt-then-decrypt round trips, short or damaged AES input, padding
 * detection and the lookup of named crypt filters. Every file key is a prefix of kKey.
 */
#include "engine/parser/crypt_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vistrel {
namespace {

std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Byte i is i + 1, so its first n bytes serve as an n-byte file key.
const uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

TEST(CryptKeyTest, ObjectKeysOfEachMethod) {
    struct Case {
        size_t keyLength;
        CryptMethod method;
        size_t objectKeyLength;
        const char* salt;  // appended to the MD5 input; null: the file key itself
    } cases[] = {
        {5, CryptMethod::kRc4, 10, ""},  // the 40-bit form
        {7, CryptMethod::kRc4, 12, ""},
        {16, CryptMethod::kRc4, 16, ""},  // min(n + 5, 16)
        {16, CryptMethod::kAes128, 16, "sAlT"},
        {32, CryptMethod::kAes256, 32, nullptr},
    };
    for (const Case& c : cases) {
        CryptKey key(kKey, c.keyLength, c.method);
        ObjectKey k = key.objectKey(c.method, 0x123456, 0x0789);
        EXPECT_EQ(k.method, c.method);
        ASSERT_EQ(k.length, c.objectKeyLength) << c.keyLength;
        if (!c.salt) {
            // AES-256 compares all 32 bytes with the file key itself.
            EXPECT_EQ(std::memcmp(k.bytes, kKey, 32), 0);
            continue;
        }
        std::vector<uint8_t> input(kKey, kKey + c.keyLength);
        // Object 0x123456 and generation 0x0789 give these bytes: the low three bytes of the
        // number, then the low two of the generation, lowest first.
        for (uint8_t b : {0x56, 0x34, 0x12, 0x89, 0x07})
            input.push_back(b);
        // Only the AES-128 case appends a salt; the RC4 cases append nothing, so their digest
        // comes from key, number and generation alone.
        input.insert(input.end(), c.salt, c.salt + std::strlen(c.salt));
        uint8_t digest[16];
        Md5Digest(input.data(), input.size(), digest);
        EXPECT_EQ(std::memcmp(k.bytes, digest, c.objectKeyLength), 0) << c.keyLength;
    }
    CryptKey key(kKey, 16, CryptMethod::kAes128);
    // kNone derives no key bytes, whatever the file key holds.
    EXPECT_EQ(key.objectKey(CryptMethod::kNone, 1, 0).length, 0u);
}

TEST(CryptKeyTest, EncryptThenDecryptGivesTheBytesBack) {
    struct Case {
        CryptMethod method;
        size_t keyLength;
    } cases[] = {
        {CryptMethod::kNone, 16},
        {CryptMethod::kRc4, 5},
        {CryptMethod::kRc4, 16},
        {CryptMethod::kAes128, 16},
        {CryptMethod::kAes256, 32},
    };
    for (const Case& c : cases) {
        CryptKey key(kKey, c.keyLength, c.method);
        // For kNone the object key is empty, and both calls leave the bytes as they are.
        ObjectKey k = key.objectKey(c.method, 12, 0);
        const bool aes = c.method == CryptMethod::kAes128 || c.method == CryptMethod::kAes256;
        // These sizes surround a block: 0 and 15 pad to one block, while 16 needs a whole block of
        // padding, so n = 16 encrypts to 16 + 32 = 48 bytes.
        for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(40)}) {
            const std::vector<uint8_t> plain = bytesOf(std::string(n, 'p'));
            std::vector<uint8_t> once = plain, twice = plain;
            ASSERT_TRUE(CryptKey::encrypt(k, once));
            ASSERT_TRUE(CryptKey::encrypt(k, twice));
            // AES: an IV and one to sixteen bytes of padding, the IV random.
            EXPECT_EQ(once.size(), aes ? 16 + (n / 16 + 1) * 16 : n);
            if (aes) {
                // Two encryptions of the same bytes differ only because each draws its own IV.
                EXPECT_NE(once, twice) << n;
            }
            CryptKey::decrypt(k, once);
            // RC4 comes back because encrypt and decrypt apply the same keystream to the bytes.
            EXPECT_EQ(once, plain) << int(c.method) << " " << n;
        }
    }
}

// AES data that is short or damaged decrypts to what it holds, never more.
TEST(CryptKeyTest, DamagedAesData) {
    CryptKey key(kKey, 16, CryptMethod::kAes128);
    ObjectKey k = key.objectKey(CryptMethod::kAes128, 3, 0);
    std::vector<uint8_t> sixteen = bytesOf("0123456789abcdef");
    std::vector<uint8_t> whole = sixteen;
    ASSERT_TRUE(CryptKey::encrypt(k, whole));  // IV, the block, a block of padding
    ASSERT_EQ(whole.size(), 48u);

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        size_t expected;  // bytes that come out
    } cases[] = {
        {"empty", {}, 0},
        {"shorter than the IV", std::vector<uint8_t>(whole.begin(), whole.begin() + 10), 0},
        {"the IV alone", std::vector<uint8_t>(whole.begin(), whole.begin() + 16), 0},
        // The padding block lost: the data block's last byte is no padding.
        {"no padding block", std::vector<uint8_t>(whole.begin(), whole.begin() + 32), 16},
        {"a partial block after", [&] {
             // The 5 stray bytes make 53, of which decrypt uses (53 - 16) / 16 * 16 = 32, so the
             // padding block still ends what it decrypts.
             std::vector<uint8_t> v = whole;
             v.insert(v.end(), 5, 0xAA);
             return v;
         }(), 16},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = c.data;
        CryptKey::decrypt(k, data);
        EXPECT_EQ(data.size(), c.expected) << c.what;
        if (c.expected == 16) {
            EXPECT_EQ(data, sixteen) << c.what;
        }
    }
}

TEST(CryptKeyTest, PaddingLength) {
    struct Case {
        std::vector<uint8_t> tail;  // the last block's end
        size_t padding;
    } cases[] = {
        {{1}, 1},
        {{3, 3, 3}, 3},
        {std::vector<uint8_t>(16, 16), 16},
        {{0}, 0},           // zero is no padding
        {{17}, 0},          // more than a block
        {{9, 3, 2, 3}, 0},  // the bytes disagree
    };
    for (const Case& c : cases) {
        // The tail overwrites the end of a 16-byte block of 'x', so a pad longer than its tail
        // meets an 'x' and fails.
        std::vector<uint8_t> block(16, 'x');
        std::copy(c.tail.begin(), c.tail.end(), block.end() - std::ptrdiff_t(c.tail.size()));
        EXPECT_EQ(aesPaddingLength(block.data(), block.size()), c.padding);
    }
    const uint8_t shortData[3] = {1, 1, 1};
    // Fewer than 16 bytes give 0, even when they would pass as padding.
    EXPECT_EQ(aesPaddingLength(shortData, 3), 0u);
}

TEST(CryptKeyTest, NamedFilters) {
    CryptKey key(kKey, 16, CryptMethod::kAes128);
    key.addFilter(u"StdCF", CryptMethod::kAes128, true);
    key.addFilter(u"Odd", CryptMethod::kNone, false);
    struct Case {
        const char16_t* name;
        bool found;
        CryptMethod method;
    } cases[] = {
        {u"Identity", true, CryptMethod::kNone},
        {u"StdCF", true, CryptMethod::kAes128},
        {u"Odd", false, CryptMethod::kNone},
        {u"Missing", false, CryptMethod::kNone},
    };
    for (const Case& c : cases) {
        // method starts as kRc4, which no found case expects, so a true result shows filterMethod
        // wrote it.
        CryptMethod method = CryptMethod::kRc4;
        EXPECT_EQ(key.filterMethod(c.name, method), c.found);
        if (c.found) {
            EXPECT_EQ(method, c.method);
        }
    }
    // Odd is defined though its method is unknown, so hasFilter sees it while filterMethod refuses
    // it.
    EXPECT_TRUE(key.hasFilter(u"Odd"));
    EXPECT_FALSE(key.hasFilter(u"Missing"));
}

}  // namespace
}  // namespace vistrel
