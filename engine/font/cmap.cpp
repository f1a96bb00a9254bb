/*
 * Turns CMap text into lookup tables and answers code, CID and Unicode queries from them. A
 * Tokenizer splits the bytes into tokens, and a Reader dispatches on block keywords, validates
 * each operand group and puts it into ordered maps keyed by low code. A usecmap name is read from
 * the library and parsed recursively into the same maps at the point it is met. Reader::finish
 * must run once after all reading: it flattens the maps into sorted vectors that find searches by
 * binary search. cut splits shown bytes into codes by the code space ranges, and cid and unicode
 * look the codes up.
 */
#include "engine/font/cmap.h"

#include <algorithm>
#include <new>

#include "engine/core/streams.h"
#include "engine/font/font_program_reader.h"
#include "engine/font/range_map.h"

namespace vistrel {

void stringBytes(const WString& text, std::vector<std::uint8_t>& out) {
    out.clear();
    out.reserve(std::size_t(text.size()));
    for (std::int32_t i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i);
        if (c > 0xFF)
            out.push_back(std::uint8_t(c >> 8));
        out.push_back(std::uint8_t(c & 0xFF));
    }
}

namespace {

// The registries and orderings the system folder is laid out by.
constexpr std::string_view kOrderings[] = {
    "Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1", "Adobe-KR", "Adobe-Japan2",
};

// The library used while theLibrary is null, reading from kSystemFolder.
CMapFolder theSystemFolder;
CMapLibrary* theLibrary = nullptr;

// Refuses empty names, names over 64 characters, a leading '.' and any character but letters,
// digits, '-', '_' and '.', so the name joined in CMapFolder::read can hold no '/'.
bool isPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

// PDF white space, NUL included.
bool isSpace(std::uint8_t c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(std::uint8_t c) {
    return isSpace(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' ||
           c == '{' || c == '}' || c == '/' || c == '%';
}

// One token of a CMap's text.
struct Token {
    // kEnd comes only when the data is used up. kOther covers "<<", ">", ">>", braces and a stray
    // ')', which no block accepts as an operand.
    enum Kind { kEnd, kHex, kString, kName, kNumber, kWord, kOpenArray, kCloseArray, kOther };
    Kind kind = kEnd;
    // The bytes of a string, the characters of a name (without "/") or word.
    std::string text;
    std::int64_t number = 0;
};

class Tokenizer {
public:
    explicit Tokenizer(std::span<const std::uint8_t> data) : data_(data) {}

    // '<' is a hex string unless a second '<' follows. A byte that opens no token of its own is
    // stepped back over so readRegular reads it as a number or a word.
    Token next() {
        Token t;
        skipBlanks();
        if (pos_ >= data_.size())
            return t;
        const std::uint8_t c = data_[pos_++];
        switch (c) {
            case '<':
                if (pos_ < data_.size() && data_[pos_] == '<') {
                    ++pos_;
                    t.kind = Token::kOther;
                    return t;
                }
                readHex(t);
                return t;
            case '>':
                if (pos_ < data_.size() && data_[pos_] == '>')
                    ++pos_;
                t.kind = Token::kOther;
                return t;
            case '(':
                readString(t);
                return t;
            case '[':
                t.kind = Token::kOpenArray;
                return t;
            case ']':
                t.kind = Token::kCloseArray;
                return t;
            case '{':
            case '}':
            case ')':
                t.kind = Token::kOther;
                return t;
            case '/':
                t.kind = Token::kName;
                readRegular(t.text);
                return t;
            default:
                --pos_;
                readRegular(t.text);
                t.kind = numberOf(t.text, t.number) ? Token::kNumber : Token::kWord;
                return t;
        }
    }

private:
    // A '%' comment runs to the end of its line. The line end itself is then passed over as a
    // space.
    void skipBlanks() {
        while (pos_ < data_.size()) {
            const std::uint8_t c = data_[pos_];
            if (c == '%') {
                while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r')
                    ++pos_;
            } else if (isSpace(c)) {
                ++pos_;
            } else {
                return;
            }
        }
    }

    // Bytes that are not hex digits, white space included, are ignored. An unterminated string
    // runs to the end of the data. An odd last digit is padded with 0, so "<414>" gives the bytes
    // 0x41, 0x40.
    void readHex(Token& t) {
        t.kind = Token::kHex;
        int high = -1;
        while (pos_ < data_.size()) {
            const std::uint8_t c = data_[pos_++];
            if (c == '>')
                break;
            const int v = hexDigitValue(c);
            if (v < 0)
                continue;
            if (high < 0) {
                high = v;
            } else {
                t.text.push_back(char(high * 16 + v));
                high = -1;
            }
        }
        if (high >= 0)
            t.text.push_back(char(high * 16));
    }

    // Balanced inner parentheses stay in the text, and only the one that brings depth to 0 ends
    // it. The byte after a backslash is kept as it is, with no escape decoding.
    void readString(Token& t) {
        t.kind = Token::kString;
        int depth = 1;
        while (pos_ < data_.size()) {
            std::uint8_t c = data_[pos_++];
            if (c == '\\') {
                if (pos_ < data_.size())
                    t.text.push_back(char(data_[pos_++]));
                continue;
            }
            if (c == '(')
                ++depth;
            if (c == ')' && --depth == 0)
                break;
            t.text.push_back(char(c));
        }
    }

    void readRegular(std::string& text) {
        const std::size_t start = pos_;
        while (pos_ < data_.size() && !isDelimiter(data_[pos_]))
            ++pos_;
        text.assign(reinterpret_cast<const char*>(data_.data()) + start, pos_ - start);
        // A delimiter that is no token of its own would stop the reader here
        // for ever: it is passed over.
        if (pos_ == start && pos_ < data_.size())
            ++pos_;
    }

    // Only signed decimal integers count. "1.5", "+" or "-" alone are words. The cap of 18
    // characters keeps v within int64.
    static bool numberOf(const std::string& text, std::int64_t& value) {
        if (text.empty() || text.size() > 18)
            return false;
        std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
        if (i == text.size())
            return false;
        std::int64_t v = 0;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            v = v * 10 + (text[i] - '0');
        }
        value = text[0] == '-' ? -v : v;
        return true;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// The value of a code's bytes, big-endian; false for none or more than 4.
bool codeOf(const std::string& bytes, std::uint64_t& code) {
    // The key holds the byte count in its high half, so <41> is (1 << 32) | 0x41 and <0041> is (2
    // << 32) | 0x41, two different codes.
    if (bytes.empty() || bytes.size() > 4)
        return false;
    std::uint32_t v = 0;
    for (char c : bytes)
        v = (v << 8) | std::uint8_t(c);
    code = (std::uint64_t(bytes.size()) << 32) | v;
    return true;
}

}  // namespace

// The orderings are tried in turn, and the first file that opens is read, up to kMaxDataSize. A
// name found in no folder leaves data untouched and gives false.
bool CMapFolder::read(std::string_view name, std::vector<std::uint8_t>& data) {
    if (!isPlainFileName(name))
        return false;
    for (std::string_view ordering : kOrderings) {
        std::string path = folder_;
        path.append("/").append(ordering).append("/").append(name);
        FileInputStream file(WString::fromUtf8(path).view(), 16384);
        if (!file.isOpen())
            continue;
        data.clear();
        return readAll(file, data, CMap::kMaxDataSize);
    }
    return false;
}

CMapLibrary& cmapLibrary() {
    return theLibrary ? *theLibrary : theSystemFolder;
}

// No ownership is taken; the library must outlive its use, and null restores the system folder.
void setCMapLibrary(CMapLibrary* library) {
    theLibrary = library;
}

// Reads the text of a CMap, and of those it uses, into the maps.
class CMap::Reader {
public:
    Reader(CMap& cmap, CMapLibrary* library) : cmap_(cmap), library_(library) {}

    // depth counts usecmap nesting, and used limits each CMap text to following one usecmap.
    void read(std::span<const std::uint8_t> data, int depth) {
        Tokenizer in(data);
        bool used = false;
        // The last two operands, for "/Name usecmap" and "/WMode n def".
        Token before, last;
        for (;;) {
            Token t = in.next();
            if (t.kind == Token::kEnd)
                return;
            // Operand tokens only shift through before and last. Every word clears them below, so
            // "/WMode 1 def" and "/Name usecmap" match only with their operands right before the
            // word.
            if (t.kind != Token::kWord) {
                before = std::move(last);
                last = std::move(t);
                continue;
            }
            const std::string& word = t.text;
            if (word == "begincodespacerange") {
                block(in, 2, [this](std::vector<Token>& g) { codeSpace(g); });
            } else if (word == "begincidrange") {
                block(in, 3, [this](std::vector<Token>& g) { cidRange(g, cids_); });
            } else if (word == "begincidchar") {
                block(in, 2, [this](std::vector<Token>& g) { cidChar(g, cids_); });
            } else if (word == "beginnotdefrange") {
                block(in, 3, [this](std::vector<Token>& g) { cidRange(g, notdefs_); });
            } else if (word == "beginnotdefchar") {
                block(in, 2, [this](std::vector<Token>& g) { cidChar(g, notdefs_); });
            } else if (word == "beginbfchar") {
                block(in, 2, [this](std::vector<Token>& g) { bfChar(g); });
            } else if (word == "beginbfrange") {
                block(in, 3, [this](std::vector<Token>& g) { bfRange(g); });
            } else if (word == "usecmap") {
                // used is set before the library is asked, so a later usecmap in the same text is
                // ignored even when this one is not found. The depth bound stops a cycle such as A
                // using B using A after kMaxNesting levels. The used CMap's mappings are assigned
                // here, in order with this text's own.
                if (!used && last.kind == Token::kName && library_ && depth < kMaxNesting) {
                    used = true;
                    std::vector<std::uint8_t> other;
                    if (library_->read(last.text, other))
                        read(other, depth + 1);
                }
            } else if (word == "def") {
                // The CMap's own writing mode wins over that of a CMap it
                // uses, whichever comes first.
                if (before.kind == Token::kName && before.text == "WMode" &&
                    last.kind == Token::kNumber && (depth == 0 || !ownMode_)) {
                    // At depth 0 the mode is always set. Deeper, it is set only until the outer
                    // text has set its own: an outer "/WMode 0 def" after a used CMap's 1 ends at
                    // 0.
                    cmap_.vertical_ = last.number == 1;
                    ownMode_ = ownMode_ || depth == 0;
                }
            }
            before = Token();
            last = Token();
        }
    }

    // Makes the lookup tables of the CMap.
    void finish() {
        flatten(cids_, cmap_.cids_);
        flatten(notdefs_, cmap_.notdefs_);
        flatten(unicode_, cmap_.unicode_);
    }

private:
    // Reads groups of count operands (an array is one) up to the next word
    // (the block's end word, or any other that cuts it short), handing each complete group on.
    template <class Take>
    void block(Tokenizer& in, std::size_t count, Take take) {
        // The word that stops the block, usually its end word, is consumed here and never reaches
        // read's dispatch. A group left incomplete at that point is dropped.
        std::vector<Token> group;
        for (;;) {
            Token t = in.next();
            if (t.kind == Token::kEnd || t.kind == Token::kWord)
                return;
            if (t.kind == Token::kOpenArray) {
                // The strings of an array are kept in the token's text, each
                // as its length (one byte) and its bytes.
                Token array;
                // Only hex strings of at most 255 bytes are kept, so the length fits the one-byte
                // prefix. For example [<0041> <00420043>] becomes 02 00 41 04 00 42 00 43.
                array.kind = Token::kOpenArray;
                for (;;) {
                    Token e = in.next();
                    if (e.kind == Token::kEnd || e.kind == Token::kCloseArray ||
                        e.kind == Token::kWord)
                        break;
                    if (e.kind == Token::kHex && e.text.size() <= 255) {
                        array.text.push_back(char(e.text.size()));
                        array.text.append(e.text);
                    }
                }
                t = std::move(array);
            }
            group.push_back(std::move(t));
            if (group.size() == count) {
                take(group);
                group.clear();
            }
        }
    }

    // Checked before each entry is added, over all three maps together.
    bool room() const { return cids_.size() + notdefs_.size() + unicode_.size() < kMaxRanges; }

    void noteLength(std::uint64_t key) {
        // codeOf has already held the length to 1..4, so a two-byte key sets bit 1 (value 2).
        cmap_.mappedLengths_ |= std::uint8_t(1u << ((key >> 32) - 1));
    }

    void codeSpace(std::vector<Token>& g) {
        if (g[0].kind != Token::kHex || g[1].kind != Token::kHex ||
            g[0].text.size() != g[1].text.size() || g[0].text.empty() || g[0].text.size() > 4 ||
            cmap_.spaces_.size() >= kMaxCodeSpaces)
            return;
        // Each byte position keeps its own bounds. For example <8140> <9FFC> allows a first byte
        // of 0x81..0x9F and a second of 0x40..0xFC.
        CodeSpace space{std::uint8_t(g[0].text.size()), {}, {}};
        for (std::size_t i = 0; i < g[0].text.size(); ++i) {
            space.low[i] = std::uint8_t(g[0].text[i]);
            space.high[i] = std::uint8_t(g[1].text[i]);
        }
        cmap_.spaces_.push_back(space);
    }

    void cidRange(std::vector<Token>& g, RangeMap& map) {
        std::uint64_t low = 0, high = 0;
        // Both ends must have the same byte count, and the CID must fit 32 bits. start is low, so
        // cid() gives value + (code - low). For example <0000> <00ff> 100 maps <0042> to CID 166.
        if (g[0].kind != Token::kHex || g[1].kind != Token::kHex || g[2].kind != Token::kNumber ||
            !codeOf(g[0].text, low) || !codeOf(g[1].text, high) || high < low ||
            (high >> 32) != (low >> 32) || g[2].number < 0 || g[2].number > UINT32_MAX || !room())
            return;
        noteLength(low);
        assign(map, Range{low, high, low, std::uint32_t(g[2].number), 0});
    }

    void cidChar(std::vector<Token>& g, RangeMap& map) {
        std::uint64_t code = 0;
        if (g[0].kind != Token::kHex || g[1].kind != Token::kNumber || !codeOf(g[0].text, code) ||
            g[1].number < 0 || g[1].number > UINT32_MAX || !room())
            return;
        noteLength(code);
        assign(map, Range{code, code, code, std::uint32_t(g[1].number), 0});
    }

    // The pool offset of a destination's UTF-16 units (big-endian pairs; a
    // lone byte is a unit of its own); false when it is empty or too long.
    bool pooled(const std::string& bytes, std::uint32_t& at, std::uint32_t& size) {
        // At most 512 bytes, and the pool check keeps offsets within 32 bits. When more than one
        // byte is given, an odd trailing byte is dropped, so <004100> pools just 0x0041.
        if (bytes.empty() || bytes.size() > 2 * kMaxUnicodeLength ||
            cmap_.pool_.size() > UINT32_MAX - kMaxUnicodeLength)
            return false;
        at = std::uint32_t(cmap_.pool_.size());
        if (bytes.size() == 1) {
            cmap_.pool_.push_back(char16_t(std::uint8_t(bytes[0])));
        } else {
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
                cmap_.pool_.push_back(
                    char16_t((std::uint8_t(bytes[i]) << 8) | std::uint8_t(bytes[i + 1])));
        }
        size = std::uint32_t(cmap_.pool_.size() - at);
        return true;
    }

    // Unicode mappings match a code by its value alone.
    static std::uint64_t valueKey(std::uint64_t key) { return key & 0xFFFFFFFFu; }

    void bfChar(std::vector<Token>& g) {
        std::uint64_t code = 0;
        std::uint32_t at = 0, size = 0;
        if (g[0].kind != Token::kHex || g[1].kind != Token::kHex || !codeOf(g[0].text, code) ||
            !room() || !pooled(g[1].text, at, size))
            return;
        // Dropping the length makes <41> and <0041> one key, matching how unicode() looks codes
        // up.
        code = valueKey(code);
        assign(unicode_, Range{code, code, code, at, size});
    }

    void bfRange(std::vector<Token>& g) {
        std::uint64_t low = 0, high = 0;
        // The ends are compared by value alone, so their byte counts may differ.
        if (g[0].kind != Token::kHex || g[1].kind != Token::kHex || !codeOf(g[0].text, low) ||
            !codeOf(g[1].text, high) || valueKey(high) < valueKey(low) || !room())
            return;
        low = valueKey(low);
        high = valueKey(high);
        std::uint32_t at = 0, size = 0;
        if (g[2].kind == Token::kHex) {
            // One range for all codes: unicode() adds code - low to the last unit. For example
            // <0041> <0043> <0061> gives 0x63 for code 0x43.
            if (pooled(g[2].text, at, size))
                assign(unicode_, Range{low, high, low, at, size});
            return;
        }
        if (g[2].kind != Token::kOpenArray)
            return;
        // One destination per code, as far as both go.
        const std::string& list = g[2].text;
        std::uint64_t code = low;
        // Each array element takes the next code, even one that pooled refuses. The loop stops at
        // the end of the array, past high, or when room runs out.
        for (std::size_t i = 0; i < list.size() && code <= high && room(); ++code) {
            const std::size_t n = std::uint8_t(list[i]);
            const std::string bytes = list.substr(i + 1, n);
            i += 1 + n;
            if (pooled(bytes, at, size))
                assign(unicode_, Range{code, code, code, at, size});
        }
    }

    static void flatten(const RangeMap& map, std::vector<Range>& out) {
        out.reserve(map.size());
        for (const auto& [low, range] : map)
            out.push_back(range);
    }

    CMap& cmap_;
    CMapLibrary* library_;
    // Whether the CMap read first set its writing mode.
    bool ownMode_ = false;
    RangeMap cids_, notdefs_, unicode_;
};

// The range is handed to assignRange, which puts it into the map in place of the codes already
// there.
void CMap::assign(RangeMap& map, const Range& range) {
    assignRange(map, range);
}

const CMap::Range* CMap::find(const std::vector<Range>& ranges, std::uint64_t key) {
    // upper_bound finds the first range starting above key. The one before it is the only
    // candidate, since ranges do not overlap. With [0..9] and [20..29], key 15 steps back to
    // [0..9] and fails 15 <= 9, giving null.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), key,
                               [](std::uint64_t k, const Range& r) { return k < r.low; });
    if (it == ranges.begin())
        return nullptr;
    --it;
    return key <= it->high ? &*it : nullptr;
}

std::unique_ptr<CMap> CMap::identity(bool vertical) {
    std::unique_ptr<CMap> cmap(new CMap);
    if (!cmap)
        return nullptr;
    // One two-byte code space of 00..FF for each byte, and one range mapping each two-byte code to
    // the CID of its own value. mappedLengths_ 2 is bit 1, two-byte codes.
    cmap->spaces_.push_back(CodeSpace{2, {0, 0}, {0xFF, 0xFF}});
    const std::uint64_t two = std::uint64_t(2) << 32;
    cmap->cids_.push_back(Range{two, two | 0xFFFF, two, 0, 0});
    cmap->mappedLengths_ = 2;
    cmap->vertical_ = vertical;
    return cmap;
}

std::unique_ptr<CMap> CMap::read(std::span<const std::uint8_t> data, CMapLibrary* library) {
    std::unique_ptr<CMap> cmap(new CMap);
    if (!cmap)
        return nullptr;
    Reader reader(*cmap, library);
    // Bytes past kMaxDataSize are not read. finish runs only after the whole text, and any CMaps
    // it uses, is read.
    reader.read(data.first(std::min(data.size(), kMaxDataSize)), 0);
    reader.finish();
    return cmap;
}

std::unique_ptr<CMap> CMap::named(std::string_view name, CMapLibrary& library) {
    // The two Identity names never reach the library, and the last letter picks the writing mode.
    if (name == "Identity-H" || name == "Identity-V")
        return identity(name.back() == 'V');
    std::vector<std::uint8_t> data;
    if (!library.read(name, data))
        return nullptr;
    return read(data, &library);
}

bool CMap::matches(const CodeSpace& space, std::span<const std::uint8_t> bytes) const {
    // Only as many bytes as given are compared: cut passes the full length of the space, or one
    // byte to test a prefix.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] < space.low[i] || bytes[i] > space.high[i])
            return false;
    }
    return true;
}

CharCode CMap::cut(std::span<const std::uint8_t> bytes, std::size_t& pos) const {
    const std::span<const std::uint8_t> rest = bytes.subspan(pos);
    // At most 4 bytes are considered. take clamps its count to between 1 and what is available and
    // builds the code big-endian.
    const std::size_t available = std::min<std::size_t>(rest.size(), 4);
    auto take = [&](std::size_t n, bool valid) {
        n = std::max<std::size_t>(1, std::min(n, available));
        CharCode c;
        for (std::size_t i = 0; i < n; ++i)
            c.code = (c.code << 8) | rest[i];
        c.length = std::uint8_t(n);
        c.valid = valid;
        pos += n;
        return c;
    };
    if (spaces_.empty()) {
        // The lengths the mappings use, shortest first; two bytes else.
        for (std::size_t n = 1; n <= 4; ++n) {
            if (mappedLengths_ & (1u << (n - 1)))
                return take(n, n <= available);
        }
        return take(2, available >= 2);
    }
    // The shortest matching length wins across all spaces.
    for (std::size_t n = 1; n <= available; ++n) {
        for (const CodeSpace& space : spaces_) {
            if (space.length == n && matches(space, rest.first(n)))
                return take(n, true);
        }
    }
    // Fallback for bytes that match no space. With a 1-byte space <00>-<80> and a 2-byte space
    // <8140>-<9FFC>, the bytes 81 20 match neither fully. The first byte fits the 2-byte space, so
    // 0x8120 is taken with 2 bytes, not valid.
    std::size_t partial = 0, shortest = 4;
    for (const CodeSpace& space : spaces_) {
        shortest = std::min<std::size_t>(shortest, space.length);
        if (matches(space, rest.first(1)) && (partial == 0 || space.length < partial))
            partial = space.length;
    }
    return take(partial ? partial : shortest, false);
}

std::uint32_t CMap::cid(const CharCode& code) const {
    // The key is built as codeOf builds it. An invalid code skips the CID mappings, and a notdef
    // range gives its one value for each code it holds.
    const std::uint64_t key = (std::uint64_t(code.length) << 32) | code.code;
    if (code.valid) {
        if (const Range* r = find(cids_, key))
            return std::uint32_t(r->value + (key - r->start));
    }
    if (const Range* r = find(notdefs_, key))
        return r->value;
    return 0;
}

bool CMap::unicode(std::uint32_t code, std::u16string& out) const {
    // The key is the value alone, as bfChar and bfRange stored it. The last appended unit is
    // offset by the code's distance from the range start.
    const Range* r = find(unicode_, code);
    if (!r || r->size == 0)
        return false;
    out.append(pool_, r->value, r->size);
    out.back() = char16_t(out.back() + (code - r->start));
    return true;
}

}  // namespace vistrel
