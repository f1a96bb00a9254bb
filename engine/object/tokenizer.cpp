/*
 * Splits a PDF byte stream into tokens. NextToken skips white space and comments, then dispatches
 * on the first significant character to readers for strings, names, keywords and numbers. Those
 * readers collect UTF-16 units in units_ and the bytes of a string in raw_, and finish copies
 * units_ into text. get and pushBack wrap the stream and keep taken_ equal to the net bytes
 * consumed. readNumber first tries readNumberInPlace over the stream's ready bytes and falls back
 * to single bytes; both use the same arithmetic. decodeStringBytes rebuilds a string's text from
 * raw bytes with the tokenizer's FE FF rule.
 */
#include "engine/object/tokenizer.h"

#include <cstring>
#include <limits>

#include "engine/core/allocator.h"
#include "engine/core/streams.h"

namespace vistrel {
namespace {

// Token characters and string bytes grow in buffers from the general heap.
constinit AllocatorHandle tokenBufferHandle{kAllocGeneral, 0};

// Character classes. Units above 255 (streams over wide text can deliver
// them) are regular characters.
enum : std::uint8_t {
    kWhite = 1,      // space, tab, line feed, carriage return, form feed
    kDelim = 2,      // % < > [ ] { } ( ) / and the white space
    kNumberEnd = 4,  // what ends a number without making it a name
};

struct Classes {
    std::uint8_t bits[256] = {};
    constexpr Classes() {
        for (char c : {' ', '\t', '\n', '\r', '\f'})
            bits[static_cast<std::uint8_t>(c)] |= kWhite | kDelim;
        for (char c : {'%', '<', '>', '[', ']', '{', '}', '(', ')', '/'})
            bits[static_cast<std::uint8_t>(c)] |= kDelim;
        // Because '.', 'E' and 'e' end a number, "1e5" reads as the number 1 and then the keyword
        // e5, and "1.2.3" reads as 1.2 and then .3; form feed is absent, so "12\f3" continues as a
        // name.
        for (char c : {'%', '<', '>', '[', ']', '{', '}', '/', '(', ')', '.', 'E', 'e', ' ', '\t',
                       '\v', '\n', '\r'}) {
            bits[static_cast<std::uint8_t>(c)] |= kNumberEnd;
        }
    }
};
// Built at compile time, so the lookups below index a ready table; the c < 256 tests keep wide
// units out of its range.
constexpr Classes kClasses;

bool isWhite(std::uint16_t c) {
    return c < 256 && (kClasses.bits[c] & kWhite);
}
bool isNumberEnd(std::uint16_t c) {
    return c < 256 && (kClasses.bits[c] & kNumberEnd);
}
bool isDigit(std::uint16_t c) {
    return c >= '0' && c <= '9';
}
bool isOctal(std::uint16_t c) {
    return c >= '0' && c <= '7';
}

// Escape letters of literal strings and what they stand for.
int escapeValue(std::uint16_t e) {
    switch (e) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 'b':
            return '\b';
        case 't':
            return '\t';
        case 'f':
            return '\f';
        case '\\':
            return '\\';
        case ')':
            return ')';
        case '(':
            return '(';
        // -1 lets readLiteralString treat the character as a line continuation, an octal digit or
        // itself.
        default:
            return -1;
    }
}

// Number magnitudes stop growing here; intValue is clamped to 32 bits.
constexpr std::int64_t kMagnitudeCap = std::int64_t{1} << 53;

// Longest token text a WString can hold (its length counts the terminator).
constexpr std::size_t kMaxUnits =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - 1;

// Returns false when the buffer cannot be sized; it then tries to leave text empty (length 1 holds
// only the terminator). For example, n = 3 sets length 4, copies 6 bytes and writes the terminator
// at d[3].
bool storeText(WString& text, const char16_t* units, std::size_t n) {
    if (n > kMaxUnits)
        n = kMaxUnits;
    if (!text.setLength(static_cast<std::int32_t>(n + 1))) {
        if (text.setLength(1))
            text.data()[0] = 0;
        return false;
    }
    char16_t* d = text.data();
    if (d == nullptr)
        return false;
    if (n > 0)
        std::memcpy(d, units, n * sizeof(char16_t));
    d[n] = 0;
    return true;
}

}  // namespace

// readRun ends names and keywords here, so a tilde stays inside "/F~1".
bool isDelimiter(std::uint16_t c) {
    return c < 256 && (kClasses.bits[c] & kDelim);
}

// --------------------------------------------------------------------- Buffer

template <class T>
Tokenizer::Buffer<T>::~Buffer() {
    // The size passed is the one last given to reallocate; a buffer that never grew frees a null
    // pointer of size 0.
    tokenBufferHandle.free(data, capacity * sizeof(T));
}

template <class T>
bool Tokenizer::Buffer<T>::grow() {
    // Once the cap is reached, overflow is set and push drops every further unit.
    if (capacity >= kMaxUnits) {
        overflow = true;
        return false;
    }
    // Capacities run 64, 128, 256 and so on, clamped so the units always fit storeText's limit.
    std::size_t next = capacity == 0 ? 64 : capacity * 2;
    if (next > kMaxUnits)
        next = kMaxUnits;
    void* p = tokenBufferHandle.reallocate(data, next * sizeof(T));
    // On failure, data and capacity keep their old values, so the units already pushed survive.
    if (p == nullptr) {
        overflow = true;
        return false;
    }
    data = static_cast<T*>(p);
    capacity = next;
    return true;
}

// The member definitions exist only in this file, so both element types used by units_ and raw_
// are instantiated here.
template struct Tokenizer::Buffer<char16_t>;
template struct Tokenizer::Buffer<std::uint8_t>;

// ------------------------------------------------------------------ Tokenizer

Tokenizer::Tokenizer(InputStream* stream) : stream_(stream) {}

Tokenizer::~Tokenizer() = default;

inline std::uint16_t Tokenizer::get() {
    const std::uint16_t c = stream_->nextByte();
    // The end marker is not a byte, so it is not counted.
    if (c != kEndOfData)
        ++taken_;
    return c;
}

inline void Tokenizer::pushBack(std::uint16_t c) {
    // The end of the data is never given back: it would come again as a byte.
    if (c != kEndOfData) {
        stream_->giveBack(c);
        // This keeps bytesTaken net of bytes handed back.
        --taken_;
    }
}

WString Tokenizer::textCopy() const {
    // The copy is sized to this token, not to text's capacity. If setLength fails, text itself is
    // returned; otherwise length() units, terminator included, are copied.
    WString copy(text.size());
    if (!copy.setLength(text.length()))
        return text;
    std::memcpy(copy.data(), text.chars(), static_cast<std::size_t>(text.length()) * 2);
    return copy;
}

// Every token, punctuation included, passes through here, so text always mirrors units_; for
// punctuation it is empty.
int Tokenizer::finish(int k) {
    kind = k;
    storeText(text, units_.data, units_.size);
    return k;
}

int Tokenizer::NextToken() {
    kind = kNone;
    isReal = false;
    intValue = 0;
    realValue = 0.0;
    // clear also resets overflow, so one token's dropped units do not mark the next.
    units_.clear();
    if (stream_ == nullptr)
        return finish(kEnd);

    // White space and comments.
    std::uint16_t c = get();
    for (;;) {
        if (c == kEndOfData)
            return finish(kEnd);
        if (isWhite(c)) {
            c = get();
        } else if (c == '%') {
            // A comment ends before its line end; the loop then meets that \n or \r as white
            // space.
            do {
                c = get();
            } while (c != kEndOfData && c != '\n' && c != '\r');
        } else {
            break;
        }
    }

    // Dispatch on the first significant character. Stray characters that are
    // dropped loop back here rather than recurse.
    for (;;) {
        switch (c) {
            case kEndOfData:
                return finish(kEnd);
            case '(':
                readLiteralString();
                return finish(kString);
            case '<': {
                // Any byte other than '<' or '~' is given back, so readHexString sees it as the
                // first digit, as in "<4>".
                const std::uint16_t d = get();
                if (d == '<')
                    return finish(kDictOpen);
                if (d == '~') {
                    skipAscii85String();
                    return finish(kString);
                }
                pushBack(d);
                readHexString();
                return finish(kString);
            }
            case '>': {
                const std::uint16_t d = get();
                if (d == '>')
                    return finish(kDictClose);
                // d is dispatched in place of the dropped '>': ">>>" yields one kDictClose, then
                // the lone '>' is dropped and the end follows.
                c = d;  // the single '>' is dropped
                continue;
            }
            case '[':
                return finish(kLeftBracket);
            case ']':
                return finish(kRightBracket);
            case '{':
                return finish(kLeftBrace);
            case '}':
                return finish(kRightBrace);
            case ')':
            case '%':
                // Past the comment loop, a '%' is dropped alone and starts no comment, so ")% x"
                // yields only the keyword x.
                c = get();
                continue;
            case '+':
            case '-':
            case '.':
                break;
            case '/':
                kind = kName;
                units_.push(u'/');
                readRun();
                return finish(kName);
            default:
                if (isWhite(c)) {
                    c = get();
                    continue;
                }
                // No delimiter reaches this point, because each has its own case, so readRun
                // always takes c back as the keyword's first unit.
                if (!isDigit(c)) {
                    kind = kKeyword;
                    pushBack(c);
                    readRun();
                    return finish(kKeyword);
                }
                break;
        }
        // A sign, a full stop or a digit: a number, or a name when it is none.
        pushBack(c);
        if (readNumber())
            return numberText_ ? finish(kNumber) : kNumber;
        kind = kName;
        // readNumber has already pushed the run so far plus the byte that broke it; for "12abc"
        // units_ holds "12a" and readRun adds "bc".
        readRun();
        return finish(kName);
    }
}

void Tokenizer::readRun() {
    for (;;) {
        const std::uint16_t c = get();
        if (c == kEndOfData)
            return;
        if (isDelimiter(c)) {
            // The delimiter is given back to start the next token; the end of the data is simply
            // returned.
            pushBack(c);
            return;
        }
        if (c != '#') {
            units_.push(static_cast<char16_t>(c));
            continue;
        }
        // "#41" gives 'A'; a single hex digit, as in "/A#4G", gives that digit's value; a '#'
        // followed by a non-hex character stays '#', and that character is read again.
        const std::uint16_t h1 = get();
        const int v1 = hexDigitValue(h1);
        if (v1 < 0) {
            pushBack(h1);
            units_.push(u'#');
            continue;
        }
        const std::uint16_t h2 = get();
        const int v2 = hexDigitValue(h2);
        if (v2 < 0) {
            pushBack(h2);
            units_.push(static_cast<char16_t>(v1));
        } else {
            units_.push(static_cast<char16_t>(v1 * 16 + v2));
        }
    }
}

int Tokenizer::readNumberInPlace() {
    const std::uint8_t* const start = stream_->readyBytes();
    const std::uint8_t* const end = start + stream_->readyCount();
    const std::uint8_t* p = start;
    // The same steps as readNumber below, byte for byte and with the same
    // arithmetic; running out of ready bytes gives up before anything is
    // taken. The text is the bytes taken, as they are.
    if (p == end)
        return -1;
    std::uint8_t b = *p++;
    int sign = 1;
    if (b == '-' || b == '+') {
        if (b == '-')
            sign = -1;
        if (p == end)
            return -1;
        b = *p++;
    }
    std::int64_t magnitude = 0;
    while (isDigit(b)) {
        // Digits after the magnitude reaches 2^53 still count as text but no longer change the
        // value.
        if (magnitude < kMagnitudeCap)
            magnitude = magnitude * 10 + (b - '0');
        if (p == end)
            return -1;
        b = *p++;
    }
    const std::int64_t signedValue = sign * magnitude;
    bool number = true;
    // p already points past b, so b joins the taken bytes and the name text, as readNumber does.
    if (!isNumberEnd(b)) {
        number = false;  // the run goes on as a name, from this byte on
    } else if (b != '.') {
        // Stepping back leaves the ending byte unconsumed, the in-place form of pushBack.
        --p;
    } else {
        double fraction = 0.0;
        double scale = 0.1;
        for (;;) {
            if (p == end)
                return -1;
            b = *p++;
            if (!isDigit(b))
                break;
            // These steps and their order match readNumber, so realValue comes out bit for bit the
            // same.
            fraction += (b - '0') * scale;
            scale *= 0.1;
        }
        --p;
        isReal = true;
        const double whole = static_cast<double>(signedValue);
        // The sign is applied through sign, not through whole, because whole is 0 for "-.5": 0 -
        // 0.5 gives -0.5.
        realValue = sign > 0 ? whole + fraction : whole - fraction;
    }
    intValue = static_cast<std::int32_t>(signedValue > std::numeric_limits<std::int32_t>::max()
                                             ? std::numeric_limits<std::int32_t>::max()
                                         : signedValue < std::numeric_limits<std::int32_t>::min()
                                             ? std::numeric_limits<std::int32_t>::min()
                                             : signedValue);
    const std::size_t used = static_cast<std::size_t>(p - start);
    if (!number || numberText_) {
        for (std::size_t i = 0; i < used; ++i)
            units_.push(start[i]);
    }
    // Bytes are consumed only here, so taken_ is raised directly instead of through get.
    stream_->takeReady(used);
    taken_ += used;
    return number ? 1 : 0;
}

bool Tokenizer::readNumber() {
    kind = kNumber;
    if (const int inPlace = readNumberInPlace(); inPlace >= 0)
        return inPlace == 1;
    std::uint16_t b = get();
    int sign = 1;
    if (b == '-' || b == '+') {
        // A sign alone, as in "-", reaches the end of the data and becomes the number 0 with text
        // "-".
        units_.push(static_cast<char16_t>(b));
        if (b == '-')
            sign = -1;
        b = get();
    }
    // Integer part, accumulated wide: the magnitude saturates, and intValue is
    // clamped to the 32-bit range, for integers and reals alike.
    std::int64_t magnitude = 0;
    while (isDigit(b)) {
        units_.push(static_cast<char16_t>(b));
        if (magnitude < kMagnitudeCap)
            magnitude = magnitude * 10 + (b - '0');
        b = get();
    }
    const std::int64_t signedValue = sign * magnitude;
    // For example, "2147483648" clamps to INT_MAX and "-2147483649" to INT_MIN; a real's integer
    // part is clamped the same way.
    intValue = static_cast<std::int32_t>(signedValue > std::numeric_limits<std::int32_t>::max()
                                             ? std::numeric_limits<std::int32_t>::max()
                                         : signedValue < std::numeric_limits<std::int32_t>::min()
                                             ? std::numeric_limits<std::int32_t>::min()
                                             : signedValue);
    // End of data after the digits ends the number, with nothing to give back.
    if (b == kEndOfData)
        return true;
    // "--5" stops at the second '-', which is no number end, and then continues as a name.
    if (!isNumberEnd(b)) {
        // Not a number after all: the run goes on as a name.
        units_.push(static_cast<char16_t>(b));
        return false;
    }
    if (b != '.') {
        // The ending byte starts the next token, as 'e' does in "1e5".
        pushBack(b);
        return true;
    }
    units_.push(u'.');
    double fraction = 0.0;
    double scale = 0.1;
    for (;;) {
        b = get();
        if (!isDigit(b))
            break;
        units_.push(static_cast<char16_t>(b));
        fraction += (b - '0') * scale;
        scale *= 0.1;
    }
    // The non-digit after the fraction, such as the second '.' in "1.2.3", starts the next token.
    pushBack(b);
    isReal = true;
    const double whole = static_cast<double>(signedValue);
    realValue = sign > 0 ? whole + fraction : whole - fraction;
    return true;
}

void Tokenizer::readLiteralString() {
    raw_.clear();
    rawIsHex_ = false;
    // Characters are one byte each until the string opens with FE FF; then
    // two bytes (UTF-16BE, first byte high) make one character.
    bool wide = false;
    std::uint32_t partial = 0;
    int partialBytes = 0;
    // Every byte goes into raw_; in narrow mode it is also one unit, and in wide mode two bytes
    // make one unit, high byte first.
    auto addByte = [&](std::uint16_t value) {
        raw_.push(static_cast<std::uint8_t>(value & 0xFF));
        if (!wide) {
            units_.push(static_cast<char16_t>(value));
            // Only the first two units can switch to wide mode; raw_ still keeps FE FF. An odd
            // final byte left in partial is never pushed and is dropped.
            if (units_.size == 2 && units_.data[0] == 0xFE && units_.data[1] == 0xFF) {
                units_.clear();
                wide = true;
            }
            return;
        }
        partial = (partial << 8) | (value & 0xFF);
        if (++partialBytes == 2) {
            units_.push(static_cast<char16_t>(partial));
            partial = 0;
            partialBytes = 0;
        }
    };

    // Unescaped parentheses nest: "(a(b)c)" keeps the inner pair, and only the ')' at depth 0 ends
    // the string without being added.
    std::size_t depth = 1;
    for (;;) {
        std::uint16_t b = get();
        // An unterminated string ends with what has been collected.
        if (b == kEndOfData)
            return;
        if (b == '(') {
            ++depth;
            addByte(b);
        } else if (b == ')') {
            if (--depth == 0)
                return;
            addByte(b);
        } else if (b == '\\') {
            const std::uint16_t e = get();
            if (e == kEndOfData)
                return;
            const int value = escapeValue(e);
            if (value >= 0) {
                addByte(static_cast<std::uint16_t>(value));
            } else if (e == '\n' || e == '\r') {
                // Line continuation: this and every line end right after it vanish.
                do {
                    // Every \n and \r after the backslash is skipped; the first other byte is
                    // given back.
                    b = get();
                } while (b == '\n' || b == '\r');
                pushBack(b);
            } else if (isOctal(e)) {
                // At most three digits are taken, so "\1012" gives 'A' and then '2'; & 0xFF keeps
                // values up to 0777 to one byte.
                int octal = e - '0';
                for (int i = 1; i < 3; ++i) {
                    b = get();
                    if (!isOctal(b)) {
                        pushBack(b);
                        break;
                    }
                    octal = octal * 8 + (b - '0');
                }
                addByte(static_cast<std::uint16_t>(octal & 0xFF));
            } else {
                // An unknown escape stands for its letter, so "\q" gives q.
                addByte(e);
            }
        } else {
            addByte(b);
        }
    }
}

void Tokenizer::readHexString() {
    raw_.clear();
    rawIsHex_ = true;
    int digitsPerChar = 2;
    std::uint32_t value = 0;
    int digits = 0;
    std::uint8_t rawValue = 0;
    bool rawHalf = false;
    for (;;) {
        std::uint16_t c = get();
        // The end of the data ends the string as '>' does.
        if (c == kEndOfData || c == '>')
            break;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<std::uint16_t>(c + ('a' - 'A'));
        const int d = hexDigitValue(c);
        // Anything that is not a hex digit is ignored, so "<4x1\n>" reads as 41, which is 'A'.
        if (d < 0)
            continue;  // white space and other characters are skipped
        // raw_ always pairs digits into bytes, whatever the width of a character.
        if (rawHalf) {
            raw_.push(static_cast<std::uint8_t>(rawValue | d));
            rawHalf = false;
        } else {
            rawValue = static_cast<std::uint8_t>(d << 4);
            rawHalf = true;
        }
        value = value * 16 + static_cast<std::uint32_t>(d);
        if (++digits == digitsPerChar) {
            units_.push(static_cast<char16_t>(value));
            value = 0;
            digits = 0;
            // After FE FF a character takes four digits; raw_ still keeps FE FF.
            if (digitsPerChar == 2 && units_.size == 2 && units_.data[0] == 0xFE &&
                units_.data[1] == 0xFF) {
                units_.clear();
                digitsPerChar = 4;
            }
        }
    }
    // A partly filled character counts its missing digits as 0 and is kept
    // when not 0.
    if (digits > 0) {
        // "<4>" gives 0x40 ('@'); "<410>" drops the lone 0; in wide mode "04" becomes 0x0400.
        value <<= 4 * (digitsPerChar - digits);
        if (value != 0)
            units_.push(static_cast<char16_t>(value));
    }
    // A lone last digit is kept as a high nibble, unless it is 0, by the same rule as for units,
    // so decodeStringBytes rebuilds the same text.
    if (rawHalf && rawValue != 0)
        raw_.push(rawValue);
}

void Tokenizer::skipAscii85String() {
    // The data is not decoded: raw_ and units_ stay empty, so the string's text is empty.
    raw_.clear();
    rawIsHex_ = false;
    std::uint16_t c;
    do {
        c = get();
    } while (c != kEndOfData && c != '~');
    // The byte after '~' is taken as the closing '>'.
    if (c != kEndOfData)
        get();  // the closing '>'
}

// ------------------------------------------------------------ string decoding

bool decodeStringBytes(const std::uint8_t* bytes, std::size_t n, bool hexForm, WString& out) {
    Tokenizer::Buffer<char16_t> units;
    if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        std::size_t i = 2;
        for (; i + 1 < n; i += 2)
            units.push(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
        // This mirrors readHexString: raw {FE, FF, 04} gives U+0400. In a literal string the odd
        // byte is dropped, as addByte leaves it in partial.
        if (i < n && hexForm && bytes[i] != 0)
            units.push(static_cast<char16_t>(bytes[i] << 8));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            units.push(bytes[i]);
    }
    // Also false when a unit was dropped for want of memory, even if the store succeeded.
    return storeText(out, units.data, units.size) && !units.overflow;
}

}  // namespace vistrel
