/*
 * Tests the stream wrappers the parser reads and writes through: a window over an inner stream cut
 * to a length, RC4 and AES-CBC decrypting streams, a stream over a wide string's characters, and a
 * text writer over an output sink. A shared helper drains a stream with a repeating mix of
 * single-byte reads, block reads, unreads and skips, so each wrapper is checked under several
 * access patterns. Skipped bytes are recorded as -1 and not compared. Most tests wrap a
 * MemoryInputStream over a local vector and then check positions and the end state of the wrapper,
 * and of the inner stream where it matters.
 */
#include "engine/parser/support_streams.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace vistrel {
namespace {

// Byte i holds i, so a delivered byte's value tells where it came from. Past 255 the values wrap,
// and no test here that compares by position uses that many bytes.
std::vector<uint8_t> iota(size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t(0));
    return v;
}

// Reads everything left with a pattern of operations: 'g' getByte, 'r' read of
// 3, 'u' getByte followed by unread of the same byte, 's' skip 2 (skipped bytes
// are recorded as -1 so that positions stay comparable).
std::vector<int> drain(InputStream& s, const std::string& pattern) {
    std::vector<int> out;
    // The 200-step cap ends the loop even if a stream never reports its end. It leaves room for
    // all the data used here: an "ug" pattern over 37 bytes needs 74 steps.
    for (size_t step = 0; step < 200; ++step) {
        // The pattern repeats; it must not be empty, or the modulo divides by zero.
        char op = pattern[step % pattern.size()];
        if (op == 'g') {
            uint16_t b = s.getByte();
            if (b == kEndOfData)
                break;
            out.push_back(b);
        } else if (op == 'u') {
            uint16_t b = s.getByte();
            if (b == kEndOfData)
                break;
            // Nothing is appended, so the indexes in out keep matching stream positions once the
            // byte is read again.
            s.unread(b);
        } else if (op == 's') {
            int64_t n = s.skip(2);
            if (n <= 0)
                break;
            // One -1 per skipped byte keeps out's index equal to the stream position, so callers
            // can still compare got[i] with the byte expected at i.
            out.insert(out.end(), size_t(n), -1);
        } else {
            uint8_t buf[3];
            // A read may return fewer than 3 bytes near the end; zero or a negative count ends the
            // drain.
            int64_t n = s.read(buf, sizeof buf);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
    }
    return out;
}

TEST(LengthLimitedStreamTest, DeliversExactlyTheLimit) {
    std::vector<uint8_t> data = iota(110);
    // The patterns mix unread and skip with both kinds of read, so the limit must hold however the
    // window is reached.
    for (const std::string pattern : {"g", "r", "ug", "ur", "grug", "sg", "usr"}) {
        MemoryInputStream inner(data.data(), data.size());
        // The inner stream holds 110 bytes, and the window must stop after 10 of them.
        LengthLimitedStream s(&inner, 10);
        ASSERT_TRUE(s.isOpen());
        EXPECT_EQ(s.size(), 10u);
        std::vector<int> got = drain(s, pattern);
        // Skipped bytes count as -1 entries, so every pattern must produce exactly 10 entries.
        ASSERT_EQ(got.size(), 10u) << pattern;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i] >= 0) {
                EXPECT_EQ(got[i], int(i)) << pattern << " at " << i;
            }
        }
        EXPECT_EQ(s.position(), 10u) << pattern;
        EXPECT_TRUE(s.atEnd()) << pattern;
        EXPECT_EQ(s.getByte(), kEndOfData);
        // With the inner stream at 10, the window never fetched past its limit: a 3-byte read at
        // position 9 must return one byte.
        EXPECT_EQ(inner.position(), 10u) << pattern;  // nothing read beyond the window
    }
}

// A byte given back and read again must count once against the limit.
TEST(LengthLimitedStreamTest, UnreadCountsOnce) {
    std::vector<uint8_t> data = iota(20);
    MemoryInputStream inner(data.data(), data.size());
    LengthLimitedStream s(&inner, 4);
    uint16_t b = s.getByte();
    EXPECT_EQ(s.position(), 1u);
    s.unread(b);
    EXPECT_EQ(s.position(), 0u);
    EXPECT_FALSE(s.atEnd());
    uint8_t buf[8];
    // The buffer asks for 8, but only 4 come: the byte given back plus 3 more, which together make
    // the limit, not 5.
    EXPECT_EQ(s.read(buf, sizeof buf), 4);
    EXPECT_EQ(s.position(), 4u);
    EXPECT_TRUE(s.atEnd());
}

TEST(LengthLimitedStreamTest, InnerEndAndClosedStreams) {
    std::vector<uint8_t> data = iota(5);
    MemoryInputStream inner(data.data(), data.size());
    // With kNoLimit the window ends only when the inner stream does.
    LengthLimitedStream s(&inner, LengthLimitedStream::kNoLimit);
    EXPECT_EQ(drain(s, "g").size(), 5u);
    EXPECT_EQ(s.position(), 5u);  // the end mark is not counted
    EXPECT_TRUE(s.atEnd());

    // With no inner stream the window is not open and behaves as an empty stream.
    LengthLimitedStream none(nullptr, 10);
    EXPECT_FALSE(none.isOpen());
    EXPECT_EQ(none.getByte(), kEndOfData);
    EXPECT_TRUE(none.atEnd());

    MemoryInputStream again(data.data(), data.size());
    LengthLimitedStream closed(&again, 3);
    // After close, read and skip deliver nothing and return 0.
    closed.close();
    uint8_t buf[4];
    EXPECT_EQ(closed.read(buf, 4), 0);
    EXPECT_EQ(closed.skip(2), 0);
}

TEST(Rc4StreamTest, DecryptsWhateverTheReadPattern) {
    const uint8_t key[kObjectKeyLength] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<uint8_t> plain = iota(37);
    std::vector<uint8_t> cipher = plain;
    Rc4Context rc4;
    Rc4SetKey(rc4, key, sizeof key);
    // RC4 XORs with a keystream, so the same call with the same key produces the ciphertext that
    // Rc4Stream must turn back into plain.
    Rc4Crypt(rc4, cipher.data(), cipher.size());

    for (const std::string pattern : {"g", "r", "ug", "ur", "grurg", "sgr"}) {
        MemoryInputStream inner(cipher.data(), cipher.size());
        // The patterns with 'u' pass only if a byte given back is not decrypted again, so the
        // keystream stays aligned with the position.
        Rc4Stream s(&inner, key);
        std::vector<int> got = drain(s, pattern);
        ASSERT_EQ(got.size(), plain.size()) << pattern;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i] >= 0) {
                EXPECT_EQ(got[i], plain[i]) << pattern << " at " << i;
            }
        }
        EXPECT_TRUE(s.atEnd());
        EXPECT_EQ(s.getByte(), kEndOfData);  // the end mark is not decrypted
    }
}

// The IV (bytes 100 to 115), then the data under AES-CBC; with `pad`, PKCS#5
// padding first.
std::vector<uint8_t> aesData(const uint8_t* key, size_t keyLength, std::vector<uint8_t> plain,
                             bool pad) {
    // PKCS#5: pad with k = 16 - size % 16 bytes, each holding k. Size 5 gets 11 bytes of 11, size
    // 16 a whole block of 16, size 0 a block of 16. Both arguments are evaluated before the
    // insert, so both use the old size.
    if (pad)
        plain.insert(plain.end(), 16 - plain.size() % 16, uint8_t(16 - plain.size() % 16));
    std::vector<uint8_t> out(16 + plain.size());
    // The IV is bytes 100 to 115, written at the front where the stream expects it.
    std::iota(out.begin(), out.begin() + 16, uint8_t(100));
    // The first 16 bytes of out serve as the IV, and the ciphertext is written right after them.
    EXPECT_TRUE(
        aesCbcEncrypt(key, keyLength, out.data(), plain.data(), plain.size(), out.data() + 16));
    return out;
}

TEST(AesStreamTest, DecryptsWhateverTheReadPattern) {
    const uint8_t key[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    // Key lengths 16 and 32 select AES-128 and AES-256. Only the first 9 key bytes are set and the
    // rest are zero.
    for (size_t keyLength : {size_t(16), size_t(32)}) {
        // 0 gives a lone padding block, 16 a whole extra block of padding, and 47 a single padding
        // byte.
        for (size_t n : {size_t(0), size_t(5), size_t(16), size_t(47)}) {
            std::vector<uint8_t> plain = iota(n);
            std::vector<uint8_t> cipher = aesData(key, keyLength, plain, true);
            for (const std::string pattern : {"g", "r", "ug", "ur", "grurg", "sgr"}) {
                MemoryInputStream inner(cipher.data(), cipher.size());
                AesStream s(&inner, key, keyLength);
                std::vector<int> got = drain(s, pattern);
                // The output must be exactly plain's length, so the IV and the padding are never
                // delivered.
                ASSERT_EQ(got.size(), plain.size()) << pattern << " " << n;
                for (size_t i = 0; i < got.size(); ++i) {
                    if (got[i] >= 0) {
                        EXPECT_EQ(got[i], plain[i]) << pattern << " at " << i;
                    }
                }
                EXPECT_TRUE(s.atEnd());
                EXPECT_EQ(s.getByte(), kEndOfData);
                // The position counts decrypted bytes only: no IV and no padding.
                EXPECT_EQ(s.position(), plain.size());
            }
        }
    }
}

// Data longer than the stream's chunk, data cut short and data whose last
// block is no padding: what decrypts comes out, nothing beyond.
TEST(AesStreamTest, LongShortAndDamagedData) {
    const uint8_t key[16] = {1, 2, 3};
    std::vector<uint8_t> plain(10000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 7 + i / 256);
    const std::vector<uint8_t> padded = aesData(key, 16, plain, true);
    // Its last decrypted byte, 31, is larger than a block, so it cannot be padding, and all 32
    // bytes must come out.
    const std::vector<uint8_t> unpadded = aesData(key, 16, iota(32), false);  // ends in 31
    std::vector<uint8_t> partial = padded;
    // 7 stray bytes after the last whole block form a partial block. Only plain is expected, so
    // they are dropped and the padding is still stripped.
    partial.insert(partial.end(), 7, 0x55);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"long", padded, plain},
        {"a partial block after the data", partial, plain},
        {"no padding", unpadded, iota(32)},
        {"the IV alone", std::vector<uint8_t>(padded.begin(), padded.begin() + 16), {}},
        {"a short IV", std::vector<uint8_t>(padded.begin(), padded.begin() + 9), {}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        MemoryInputStream inner(c.data.data(), c.data.size());
        AesStream s(&inner, key, 16);
        // 64 spare bytes let any extra output show up as a size mismatch instead of being cut off.
        std::vector<uint8_t> got(c.expected.size() + 64);
        size_t total = 0;
        // Reads until read returns zero or less, appending each batch.
        for (int64_t n; (n = s.read(got.data() + total, got.size() - total)) > 0;)
            total += size_t(n);
        got.resize(total);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_TRUE(s.atEnd()) << c.what;
    }
}

TEST(ObjectDataStreamTest, ReadsTheCharacters) {
    // getByte returns a uint16_t, so the character 0x142 arrives as one value instead of being
    // split into bytes.
    WString text(u"a\u0142c");  // a character above 255 comes out whole
    ObjectDataStream s(&text);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.getByte(), u'a');
    EXPECT_EQ(s.getByte(), 0x142);
    s.unread(0x142);  // steps back: the character is read again
    EXPECT_EQ(s.position(), 1u);
    EXPECT_EQ(s.getByte(), 0x142);
    EXPECT_EQ(s.getByte(), u'c');
    EXPECT_EQ(s.getByte(), kEndOfData);
    EXPECT_TRUE(s.atEnd());
    s.unread(kEndOfData);  // the end mark is not given back
    EXPECT_EQ(s.position(), 3u);
    // Seeking to the size, 3, is allowed; one past it is refused.
    EXPECT_TRUE(s.seek(3));
    EXPECT_FALSE(s.seek(4));
    EXPECT_TRUE(s.seek(0));
    // Skip is bounded by what is left: 10 asked from position 0 gives 3.
    EXPECT_EQ(s.skip(10), 3);
    EXPECT_TRUE(s.atEnd());

    ObjectDataStream none(nullptr);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.getByte(), kEndOfData);
    EXPECT_TRUE(none.atEnd());
    // With no text, even position 0 is refused, unlike seek(3) on a 3-character string.
    EXPECT_FALSE(none.seek(0));
}

// Collects what is written.
class ByteSink : public OutputStream {
public:
    // Returns how many bytes were taken. With full set it takes none, which simulates a short
    // write. char(c) keeps only the low 8 bits.
    int putByte(uint16_t c) override {
        if (full)
            return 0;
        bytes.push_back(char(c));
        return 1;
    }
    std::string bytes;
    bool full = false;
};

TEST(TextWriterTest, WritesNarrowTextAndLineEnds) {
    ByteSink sink;
    TextWriter w(&sink);
    // An empty string writes nothing and still succeeds.
    EXPECT_TRUE(w.write(WString(u"")));
    EXPECT_EQ(sink.bytes, "");
    EXPECT_TRUE(w.write(WString(u"ab\u00e9")));
    EXPECT_TRUE(w.newLine());
    // U+00E9 becomes the single byte 0xE9, and newLine writes CR LF.
    EXPECT_EQ(sink.bytes, "ab\xe9\r\n");

    sink.full = true;
    EXPECT_FALSE(w.write(WString(u"x")));  // a short write is reported
    EXPECT_FALSE(w.newLine());
    sink.full = false;
    // Closing the writer leaves the sink open, and later writes through the writer fail.
    w.close();
    EXPECT_TRUE(sink.isOpen());  // the inner stream stays open
    EXPECT_FALSE(w.write(WString(u"x")));
}

}  // namespace
}  // namespace vistrel
