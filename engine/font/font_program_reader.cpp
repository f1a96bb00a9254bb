/*
 * Implements small readers for Type 1 font programs over an InputStream: tokens and integers that
 * only spaces separate, reals through std::from_chars, keyword scans one at a time or by table,
 * and the decoding of charstrings. EexecStream sits between these readers and the raw data. Its
 * getByte takes PFB segment headers off, and after startDecrypting it runs each byte through the
 * eexec key, so readers that call readChar on it see plain text. The key changes with every byte,
 * so bytes must be read once and in order; a character given back returns through the push-back
 * without touching the key.
 */
#include "engine/font/font_program_reader.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <limits>

namespace vistrel {

// Reads 8192-byte blocks until a read gives 0 or less, which returns true. The limit is checked
// before a block is appended: with a limit of 10000, a second full block would make 16384, so
// false is returned with 8192 bytes in out.
bool readAll(InputStream& stream, std::vector<std::uint8_t>& out, std::size_t limit) {
    std::uint8_t block[8192];
    for (;;) {
        const std::int64_t n = stream.read(block, sizeof block);
        if (n <= 0)
            return true;
        if (out.size() + std::size_t(n) > limit)
            return false;
        out.insert(out.end(), block, block + n);
    }
}

namespace {

// Only this character separates tokens. Tabs and line ends belong to tokens and are skipped only
// at the start of parseInteger and parseReal.
constexpr std::int32_t kSpace = ' ';

bool isDigit(std::int32_t c) {
    return c >= '0' && c <= '9';
}

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The first character that is not a space (-1 at the end).
std::int32_t skipSpaces(InputStream& in) {
    std::int32_t c = readChar(in);
    while (c == kSpace)
        c = readChar(in);
    return c;
}

// The leading whole number of a text in base 10, clamped to 32 bits.
std::int32_t parseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isWhite(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    // The cap is 2^31, one past INT32_MAX, so "-2147483648" negates to exactly INT32_MIN. Capping
    // inside the loop keeps any run of digits from overflowing. "+3000000000" caps at 2147483648
    // and is then held to 2147483647, while "-99999999999" gives INT32_MIN.
    constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        value = -value;
    // Only a positive value can be over the range, because a negative one is at least -2^31 after
    // the cap.
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return std::int32_t(value);
}

}  // namespace

std::int32_t readInteger(InputStream& in) {
    std::int32_t c = skipSpaces(in);
    if (c < 0)
        return 0;
    // The first character is kept whatever it is, so "-12" reads as -12. "x5" becomes the text
    // "x5", and parseInteger returns 0 for it because it starts with no digit.
    std::string text(1, char(c));
    c = readChar(in);
    while (isDigit(c)) {
        // Digits past any 32-bit number change nothing but the clamp.
        if (text.size() < 16)
            text.push_back(char(c));
        c = readChar(in);
    }
    // A delimiter such as "]" or "/" after the digits is given back for the next reader.
    if (c >= 0 && c != kSpace)
        in.unread(std::uint16_t(c));
    return parseInteger(text);
}

bool readToken(InputStream& in, std::string& token) {
    token.clear();
    std::int32_t c = skipSpaces(in);
    if (c < 0)
        return false;
    while (c >= 0 && c != kSpace) {
        // A token longer than any number or name the readers use is cut.
        if (token.size() < 256)
            token.push_back(char(c));
        c = readChar(in);
    }
    return true;
}

double parseReal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isWhite(text[i]))
        ++i;
    // from_chars takes no leading '+', so a single '+' is stepped over. In "+-5" the '+' is kept,
    // which from_chars rejects, giving 0.
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-')
        ++i;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value,
                                              std::chars_format::general);
    (void)end;
    if (error == std::errc::result_out_of_range)
        return 0.0;
    // from_chars accepts "inf" and "nan", and the finiteness test turns them into 0, as "1e999"
    // and "abc" become 0 above.
    if (error != std::errc() || !std::isfinite(value))
        return 0.0;
    return value;
}

double readNumber(InputStream& in) {
    std::string token;
    readToken(in, token);
    // At the end of the stream the token stays empty and parses as 0; "0.001" gives 1.0.
    return parseReal(token) * 1000.0;
}

bool readFontMatrix(InputStream& in, std::array<double, 6>& matrix) {
    // skipTo consumes the "[", so "[0.001 0 0 0.001 0 0]" reads as 1, 0, 0, 1, 0, 0, and the last
    // token "0]" parses to its leading 0. If the stream ends early, the remaining entries read 0
    // and true is still returned.
    if (!skipTo(in, "["))
        return false;
    for (double& v : matrix)
        v = readNumber(in);
    return true;
}

bool skipTo(InputStream& in, std::string_view keyword) {
    // An empty keyword matches at once, without reading anything.
    if (keyword.empty())
        return true;
    std::size_t matched = 0;
    for (std::int32_t c = readChar(in); c >= 0; c = readChar(in)) {
        if (char(c) == keyword[matched]) {
            if (++matched == keyword.size())
                return true;
        } else {
            matched = 0;
        }
    }
    return false;
}

void KeywordTable::reset() {
    for (Entry& e : entries_)
        e.position = 0;
}

std::int32_t findNextKeyword(InputStream& in, KeywordTable& table) {
    for (std::int32_t c = readChar(in); c >= 0; c = readChar(in)) {
        for (KeywordTable::Entry& e : table.entries()) {
            // An entry completed in an earlier call has its position at the keyword's size. This
            // test therefore sends it back to 0 on the next character instead of reading past the
            // keyword.
            if (e.position < e.keyword.size() && char(c) == e.keyword[e.position]) {
                if (++e.position == e.keyword.size())
                    return e.kind;
            } else {
                e.position = 0;
            }
        }
    }
    return -1;
}

void buildType1KeywordTable(KeywordTable& table) {
    table.add("eexec", kKeywordEexec);
    table.add("/FontBBox", kKeywordFontBBox);
    table.add("/FontMatrix", kKeywordFontMatrix);
    table.add("/lenIV", kKeywordLenIV);
    table.add("/Subrs", kKeywordSubrs);
    table.add("/CharStrings", kKeywordCharStrings);
    table.add("/Encoding", kKeywordEncoding);
}

// ------------------------------------------------------------ EexecStream

std::int32_t EexecStream::rawByte() {
    // The block is refilled only when all of it has been handed out, and once the inner stream has
    // given 0 or less it is not read again.
    if (next_ == filled_) {
        if (innerEnded_)
            return -1;
        const std::int64_t n = inner_.read(block_, sizeof block_);
        if (n <= 0) {
            innerEnded_ = true;
            return -1;
        }
        next_ = 0;
        filled_ = std::size_t(n);
    }
    return block_[next_++];
}

bool EexecStream::readSegmentHeader() {
    const std::int32_t type = rawByte();
    if (type < 0 || type == 3)
        return false;
    // Four bytes, least significant first: 0x10 0x27 0x00 0x00 give a length of 10000.
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        const std::int32_t b = rawByte();
        if (b < 0)
            return false;
        length |= std::uint32_t(b) << (8 * i);
    }
    segmentLength_ = length;
    segmentPosition_ = 0;
    return true;
}

std::int32_t EexecStream::dataByte() {
    if (ended_)
        return -1;
    // The first byte decides the form for the whole stream. A 128 marks a PFB, and its header is
    // read at once; any other byte is plain data and is returned as the first data byte.
    if (form_ == 0) {
        const std::int32_t first = rawByte();
        if (first != 128) {
            form_ = -1;
            return first;
        }
        form_ = 1;
        if (!readSegmentHeader()) {
            ended_ = true;
            return -1;
        }
    }
    if (form_ < 0)
        return rawByte();
    // A segment used up (an empty one at once) is followed by the next
    // header: marker byte, type, length.
    while (segmentPosition_ >= segmentLength_) {
        // The marker byte is read and discarded whatever its value, and a failed header makes the
        // end stick through ended_.
        if (rawByte() < 0 || !readSegmentHeader()) {
            ended_ = true;
            return -1;
        }
    }
    const std::int32_t b = rawByte();
    if (b < 0) {
        ended_ = true;
        return -1;
    }
    ++segmentPosition_;
    return b;
}

void EexecStream::startDecrypting() {
    // Read through readChar on this stream, so a byte given back is taken first, and the line is
    // read undecrypted because decrypting_ is still false.
    std::int32_t c = readChar(*this);
    while (c >= 0 && c != '\r' && c != '\n')
        c = readChar(*this);
    // After a CR the next data byte is examined. A LF belongs to the line end; anything else is
    // the first cipher byte and is kept in readAhead_, which getByte decrypts because decrypting_
    // is set by then.
    if (c == '\r') {
        const std::int32_t next = dataByte();
        if (next != '\n')
            readAhead_ = next;
    }
    decrypting_ = true;
}

std::uint16_t EexecStream::getByte() {
    std::uint16_t pushed;
    // Bytes given back were decrypted when first read, so they return as they are and leave the
    // key alone.
    if (takePushedBack(pushed))
        return pushed;
    std::int32_t c = readAhead_;
    if (c >= 0)
        readAhead_ = -1;
    else
        c = dataByte();
    if (c < 0)
        return kEndOfData;
    if (!decrypting_)
        return std::uint16_t(c);
    // The plain byte is the cipher byte XOR the key's high byte, and the key then moves on from
    // the cipher byte, kept to 16 bits. With the start key 55665 (0xD971), a cipher byte 0x00
    // gives plain 0xD9.
    const std::uint16_t plain = std::uint16_t(c ^ (key_ >> 8));
    key_ = std::uint16_t((c + key_) * 52845u + 22719u);
    return plain;
}

// ------------------------------------------------------------ charstrings

bool readCharStringNumber(const CharString& charstring, std::size_t& position,
                          std::int32_t& value) {
    const std::size_t size = charstring.size();
    if (position >= size)
        return false;
    const std::int32_t v = std::uint8_t(charstring[position]);
    // One byte: 139 gives 0, 32 gives -107 and 246 gives 107.
    if (v <= 246) {
        value = v - 139;
        position += 1;
        return true;
    }
    if (v <= 254) {
        // Without the second byte the position jumps to the end, so later reads of this charstring
        // fail too.
        if (position + 1 >= size) {
            position = size;
            return false;
        }
        const std::int32_t w = std::uint8_t(charstring[position + 1]);
        // 247 0 gives 108, and 250 255 gives 3*256 + 255 + 108 = 1131; 251 0 gives -108, and 254
        // 255 gives -1131.
        value = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
        position += 2;
        return true;
    }
    if (position + 4 >= size) {
        position = size;
        return false;
    }
    std::uint32_t u = 0;
    for (std::size_t i = 1; i <= 4; ++i)
        u = (u << 8) | std::uint8_t(charstring[position + i]);
    // The big-endian word is read as two's complement, so FF FF FF FF gives -1.
    value = std::int32_t(u);
    position += 5;
    return true;
}

CharString type1Decrypt(std::string_view bytes, std::int32_t lenIV) {
    CharString plain;
    // A lenIV of 0 or below drops nothing, and bytes no more than lenIV long decrypt to an empty
    // charstring.
    const std::size_t skip = lenIV > 0 ? std::size_t(lenIV) : 0;
    if (bytes.size() > skip)
        plain.reserve(bytes.size() - skip);
    std::uint16_t key = 4330;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t c = std::uint8_t(bytes[i]);
        if (i >= skip)
            plain.push_back(char(c ^ (key >> 8)));
        // The key advances on every cipher byte, dropped ones included. With lenIV 4 and 10 bytes,
        // six bytes come out, the first decrypted with the key after four steps.
        key = std::uint16_t((c + key) * 52845u + 22719u);
    }
    return plain;
}

}  // namespace vistrel
