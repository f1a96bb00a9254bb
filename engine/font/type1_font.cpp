/*
 * Reads Type 1 font programs and turns their charstrings into glyph outlines. Type1ProgramReader
 * scans the stream by keyword and turns on decryption at eexec. It stores the font matrix,
 * subroutines, encoding or layout, and charstrings as sections, in the order it meets them, in a
 * ParsedType1Program; sharedType1Program caches that result per encoding mode.
 * Type1Font::applyProgram replays the sections in the same order, so subroutines serve only the
 * charstrings that follow them. It then builds an outline for each encoded code with
 * CharStringRunner, which interprets operators onto a Path, including flex and accented
 * characters. An incomplete program keeps no sections.
 */
#include "engine/font/type1_font.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include "engine/constants/font_constants.h"
#include "engine/font/encoding_table.h"
#include "engine/font/font_description.h"
#include "engine/font/font_encoding.h"
#include "engine/font/glyph_names.h"
#include "engine/render/raster/path.h"

namespace vistrel {
namespace {

// Operators; an escaped operator is its second byte plus 32.
enum Op : std::int32_t {
    // Below 32 these are the operator bytes as read. The escaped ones start at 32, a range that
    // cannot clash because run reads any byte of 32 or more as the start of a number before it
    // looks for operators.
    kHstem = 1,
    kVstem = 3,
    kVmoveto = 4,
    kRlineto = 5,
    kHlineto = 6,
    kVlineto = 7,
    kRrcurveto = 8,
    kClosepath = 9,
    kCallsubr = 10,
    kReturn = 11,
    kEscape = 12,
    kHsbw = 13,
    kEndchar = 14,
    kRmoveto = 21,
    kHmoveto = 22,
    kVhcurveto = 30,
    kHvcurveto = 31,
    kSeac = 32 + 6,
    kSbw = 32 + 7,
    kDiv = 32 + 12,
    kCallothersubr = 32 + 16,
    kPop = 32 + 17,
    kSetcurrentpoint = 32 + 33,
};

// callOtherSubr's answer when the charstring goes on.
constexpr int kGoOn = 2;

// Saturates a 64-bit sum into int32 range: INT32_MAX + 1 gives INT32_MAX. It is used wherever two
// operands, or an operand and a base offset, are added.
std::int32_t clamp32(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// One glyph's run: the charstring, its subroutines and the flex being
// recorded.
class CharStringRunner {
public:
    // Holds references only. The caller owns the subroutines, path, stack and accent request, and
    // reads the request back after a kCharStringAccent result.
    CharStringRunner(const SubrList& subrs, Path& path, OperandStack& stack, AccentRequest& accent)
        : subrs_(subrs), path_(path), stack_(stack), accent_(accent) {}

    // Returns kCharStringDone at return, endchar, a finished flex or the end of data. It returns
    // kCharStringAccent for seac and kCharStringFailed on a bad subroutine call, excess nesting or
    // the operation cap; depth counts subroutine nesting.
    int run(const CharString& charstring, std::int32_t baseX, std::int32_t baseY, int depth);

private:
    // Pops the top k operands into a[0..k-1] in push order; false, the
    // stack untouched, when fewer are there.
    bool take(int k, std::int32_t* a) {
        // Example: with the stack holding 1, 2, 3, take(2) gives a = {2, 3} and leaves 1.
        if (stack_.depth() < k)
            return false;
        for (int i = k - 1; i >= 0; --i)
            a[i] = stack_.pop();
        return true;
    }
    // A move: closes the subpath and moves, or, while a flex is recorded,
    // leaves (dx, dy) on the stack for the flex to take.
    void move(std::int32_t dx, std::int32_t dy) {
        // During a flex the pair goes back on the stack; the "othersubr 2" call that follows moves
        // it into flex_.
        if (flexing_) {
            stack_.push(dx);
            stack_.push(dy);
            return;
        }
        // The previous subpath is closed before each relative move, and leftover operands are
        // dropped.
        path_.ClosePath();
        path_.RMoveTo(dx, dy);
        stack_.clear();
    }
    // Runs callothersubr: kGoOn, or Done when a flex ended (the run ends
    // there), Failed when too little was recorded for it.
    int callOtherSubr();

    const SubrList& subrs_;
    Path& path_;
    OperandStack& stack_;
    AccentRequest& accent_;
    // Shared by the charstring and every subroutine it calls, because one runner serves them all;
    // it counts each number and each operator against kMaxOperations.
    std::int32_t operations_ = 0;
    bool flexing_ = false;
    // Holds the start point recorded by "othersubr 1", then each (dx, dy) pair recorded by
    // "othersubr 2".
    std::vector<std::int32_t> flex_;
};

// The last operand pushed selects the other subroutine; the one below it is popped and not used.
int CharStringRunner::callOtherSubr() {
    std::int32_t a[2];
    // Fewer than two operands is not an error: the stack is cleared and the charstring goes on.
    if (!take(2, a)) {
        stack_.clear();
        return kGoOn;
    }
    const std::int32_t number = a[1];
    switch (number) {
        case 0: {
            // The last seven recorded pairs, whatever came before them, make the two curves. The
            // first pair is added to the second to give the first control offset. Example: (10, 0)
            // then (5, 2) gives (15, 2). Fewer than 14 values fails the glyph.
            if (flex_.size() < 14)
                return kCharStringFailed;
            const std::int32_t* r = flex_.data() + (flex_.size() - 14);
            path_.RCurveTo(clamp32(std::int64_t(r[0]) + r[2]), clamp32(std::int64_t(r[1]) + r[3]),
                           r[4], r[5], r[6], r[7]);
            path_.RCurveTo(r[8], r[9], r[10], r[11], r[12], r[13]);
            flex_.clear();
            flexing_ = false;
            stack_.clear();
            // Done ends only the current level. A subroutine that holds the flex returns to its
            // caller, which goes on, because callsubr continues on Done.
            return kCharStringDone;
        }
        case 1: {
            flex_.clear();
            flexing_ = true;
            // The start point, passed through the path's TransformPoint, is stored first; the
            // curves are drawn from the last 14 values only.
            std::int32_t x = path_.currentPoint().x, y = path_.currentPoint().y;
            path_.TransformPoint(x, y);
            flex_.push_back(x);
            flex_.push_back(y);
            stack_.clear();
            break;
        }
        case 2: {
            std::int32_t d[2];
            // Takes the pair that move() left on the stack during the flex; with fewer than two
            // operands, nothing is recorded.
            if (take(2, d)) {
                flex_.push_back(d[0]);
                flex_.push_back(d[1]);
            }
            stack_.clear();
            break;
        }
        default:
            // Its arguments stay for the subroutine call that follows.
            break;
    }
    return kGoOn;
}

// Each call to run uses its own position, but the operand stack is shared. Operands pushed before
// callsubr are therefore seen by the subroutine, and those it leaves are seen afterwards.
int CharStringRunner::run(const CharString& cs, std::int32_t baseX, std::int32_t baseY, int depth) {
    std::size_t pos = 0;
    std::int32_t a[6];
    while (pos < cs.size()) {
        // The cap also stops endless loops of subroutine calls that stay within the depth limit.
        if (++operations_ > kMaxOperations)
            return kCharStringFailed;
        std::int32_t op = std::uint8_t(cs[pos]);
        // readCharStringNumber advances pos past the number; a truncated number ends the
        // charstring as if its data had run out.
        if (op >= 32) {
            std::int32_t value;
            if (!readCharStringNumber(cs, pos, value))
                break;
            stack_.push(value);
            continue;
        }
        ++pos;
        // An escape byte at the very end of the data ends the loop, like the end of data.
        if (op == kEscape) {
            if (pos >= cs.size())
                break;
            op = 32 + std::uint8_t(cs[pos++]);
        }
        switch (op) {
            // The side bearing as given, negative ones included: glyphs such
            // as an italic f reach left of their origin.
            case kHsbw:
                // a[0] is shifted by baseX so a seac accent lands at its own origin; a[1] is the
                // advance width.
                if (take(2, a))
                    path_.SetSidebearingWidth(clamp32(std::int64_t(a[0]) + baseX), baseY, a[1], 0);
                stack_.clear();
                break;
            case kSbw:
                if (take(4, a)) {
                    path_.SetSidebearingWidth(clamp32(std::int64_t(a[0]) + baseX),
                                              clamp32(std::int64_t(a[1]) + baseY), a[2], a[3]);
                }
                stack_.clear();
                break;
            // A move without enough operands just clears the stack, so the current point stays
            // where it was.
            case kRmoveto:
                if (take(2, a))
                    move(a[0], a[1]);
                else
                    stack_.clear();
                break;
            case kHmoveto:
                if (take(1, a))
                    move(a[0], 0);
                else
                    stack_.clear();
                break;
            case kVmoveto:
                if (take(1, a))
                    move(0, a[0]);
                else
                    stack_.clear();
                break;
            case kRlineto:
                if (take(2, a))
                    path_.RLineTo(a[0], a[1]);
                stack_.clear();
                break;
            case kHlineto:
                if (take(1, a))
                    path_.RLineTo(a[0], 0);
                stack_.clear();
                break;
            case kVlineto:
                if (take(1, a))
                    path_.RLineTo(0, a[0]);
                stack_.clear();
                break;
            case kRrcurveto:
                if (take(6, a))
                    path_.RCurveTo(a[0], a[1], a[2], a[3], a[4], a[5]);
                stack_.clear();
                break;
            case kVhcurveto:
                if (take(4, a))
                    path_.RCurveTo(0, a[0], a[1], a[2], a[3], 0);
                stack_.clear();
                break;
            case kHvcurveto:
                if (take(4, a))
                    path_.RCurveTo(a[0], 0, a[1], a[2], 0, a[3]);
                stack_.clear();
                break;
            case kClosepath:
                path_.ClosePath();
                stack_.clear();
                break;
            // With no operand on the stack, callsubr does nothing. A subroutine runs at base (0,
            // 0) one level deeper; its return yields Done and this level continues, while accent
            // and failure results pass straight up.
            case kCallsubr: {
                if (!take(1, a))
                    break;
                if (a[0] < 0 || std::size_t(a[0]) >= subrs_.size() || depth >= kMaxSubrDepth)
                    return kCharStringFailed;
                const int result = run(subrs_[std::size_t(a[0])], 0, 0, depth + 1);
                if (result != kCharStringDone)
                    return result;
                break;
            }
            // Ends only this level: the calling charstring goes on after its callsubr.
            case kReturn:
                return kCharStringDone;
            case kEndchar:
                stack_.clear();
                path_.ClosePath();
                return kCharStringDone;
            // The five operands fill the request in push order. The accent result stops the run so
            // that buildGlyph can draw the base and accent characters.
            case kSeac:
                if (take(5, a)) {
                    accent_ = AccentRequest{a[0], a[1], a[2], a[3], a[4]};
                    stack_.clear();
                    return kCharStringAccent;
                }
                stack_.clear();
                break;
            // Division by zero gives 0. The quotient truncates toward zero (-7 / 2 gives -3), and
            // INT32_MIN / -1 saturates to INT32_MAX. Only the quotient stays on the stack.
            case kDiv:
                if (take(2, a)) {
                    const std::int64_t q = a[1] == 0 ? 0 : std::int64_t(a[0]) / a[1];
                    stack_.push(clamp32(q));
                }
                break;
            case kCallothersubr: {
                const int result = callOtherSubr();
                if (result != kGoOn)
                    return result;
                break;
            }
            // Leaves the stack as it is, so operands an unknown other subroutine left in place
            // stay for the next operator.
            case kPop:
                break;
            // An absolute move, shifted by the base like the side bearing; no subpath is closed
            // first.
            case kSetcurrentpoint:
                if (take(2, a))
                    path_.MoveTo(clamp32(std::int64_t(a[0]) + baseX), clamp32(std::int64_t(a[1]) + baseY));
                stack_.clear();
                break;
            default:
                // Hints and unknown operators.
                stack_.clear();
                break;
        }
    }
    // Running off the end of the data counts as a normal finish, with the subpath closed.
    path_.ClosePath();
    return kCharStringDone;
}

// Reads the entries "dup CODE /NAME put" of the program's own encoding when
// the font draws through another one, for what they tell of the program's
// layout. Only the encoding is read: the scan ends after the "def" that
// closes it and gives back the first character no encoding starts a word
// with (the "/" of a key, "currentfile", "eexec"), so the keywords after it
// are found as before.
void scanOwnEncoding(InputStream& in, EncodingTable& table) {
    // An encoding of 256 entries is a few kilobytes; the loop of a
    // procedure a few dozen characters.
    constexpr std::int32_t kMaxCharacters = 65536;
    // Caps the characters read inside braces, so a long procedure ends the scan.
    constexpr std::int32_t kMaxInProcedure = 64;
    // Tracks "dup CODE /NAME put": Dup after "dup", Code after a number, Name after a slash name.
    // Only "put" in the Name state records an entry, so "dup 65 /A put" sets code 65 to "/A".
    enum class After { Nothing, Dup, Code, Name };
    After after = After::Nothing;
    std::int32_t code = 0;
    std::string token;
    std::string name;
    std::int32_t depth = 0;
    std::int32_t inProcedure = 0;
    // The scan stops silently after kMaxCharacters characters; the end of the stream also ends it.
    for (std::int32_t n = 0; n < kMaxCharacters; ++n) {
        const std::int32_t c = readChar(in);
        if (c < 0)
            return;
        const bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\t';
        if (!blank) {
            // Only a token's first character is tested. A word that cannot belong to an encoding
            // is pushed back, so the keyword search sees it.
            if (token.empty()) {
                // Words of an encoding: numbers, array, dup, put, def,
                // readonly, for, a procedure, and a name after dup and its
                // code; in a procedure, index, exch and names too.
                const bool digit = (c >= '0' && c <= '9') || c == '-' || c == '+';
                const bool fits = digit || c == '{' || c == '}' ||
                                  (depth == 0 ? c == 'a' || c == 'd' || c == 'p' || c == 'r' ||
                                                    c == 'f' || (c == '/' && after == After::Code)
                                              : c == 'i' || c == 'e' || c == '/' || c == 'p');
                if (!fits) {
                    in.unread(std::uint16_t(c));
                    return;
                }
            }
            if (c == '{')
                ++depth;
            else if (c == '}' && depth > 0)
                --depth;
            // The limit counts characters read while inside braces.
            if (depth > 0 && ++inProcedure > kMaxInProcedure)
                return;
            // Long tokens are cut at 256 characters but still read to their end.
            if (token.size() < 256)
                token.push_back(char(c));
            continue;
        }
        if (token.empty())
            continue;
        // Words inside a procedure such as "{1 index exch /.notdef put} for" are read past but
        // never recorded.
        if (depth == 0) {
            // A top-level "def" closes the encoding; the characters after it stay unread.
            if (token == "def")
                return;
            if (token == "dup") {
                after = After::Dup;
            } else if (after == After::Dup && token[0] >= '0' && token[0] <= '9') {
                // Codes parse as reals and are capped at 1e6 before the cast, so huge numbers
                // cannot overflow.
                code = std::int32_t(std::min(parseReal(token), 1e6));
                after = After::Code;
            } else if (after == After::Code && token[0] == '/') {
                name = token;
                after = After::Name;
            } else {
                // Any other word, "readonly" for one, drops a half-read entry.
                if (after == After::Name && token == "put") {
                    std::u16string text;
                    for (char ch : name)
                        text.push_back(char16_t(static_cast<unsigned char>(ch)));
                    table.setEntry(WString(text.c_str(), std::int32_t(text.size())), code);
                }
                after = After::Nothing;
            }
        }
        token.clear();
    }
}

// The name text of an encoding entry ("/name") as the program spells it.
std::string latin1(const WString& name) {
    return name.toLatin1();
}

}  // namespace

// Each call builds a fresh runner, so every charstring gets its own operation budget and starts
// with no flex.
int runCharString(const CharString& charstring, const SubrList& subrs, Path& path,
                  std::int32_t baseX, std::int32_t baseY, OperandStack& stack,
                  AccentRequest& accent) {
    CharStringRunner runner(subrs, path, stack, accent);
    return runner.run(charstring, baseX, baseY, 0);
}

// ------------------------------------------------------------ ParsedType1Program

// Reads a program's sections into a ParsedType1Program.
class Type1ProgramReader {
public:
    // Starting hasEncoding_ from a named encoding makes any Encoding keyword in the program a
    // layout-only section.
    Type1ProgramReader(InputStream& stream, bool namedEncoding, ParsedType1Program& out)
        : in_(stream), out_(out), hasEncoding_(namedEncoding) {}

    // Scans for the keywords and reads each section; false when one ends
    // early.
    bool read();

private:
    bool readFontBBox();
    bool readSubrs();
    bool readCharStrings();
    bool readEncoding();
    // Reads "length RD bytes": the length, the token after it, then the
    // bytes, decrypted. False when the data ends early.
    bool readCharStringData(CharString& charstring);
    void add(ParsedType1Program::Section section) {
        out_.sections_.push_back(std::move(section));
    }

    // Reads pass through unchanged until the eexec keyword calls startDecrypting; after that,
    // every read is decrypted.
    EexecStream in_;
    ParsedType1Program& out_;
    // Whether the font has an encoding at this point of the reading: named
    // by its dictionary, or set by a section read before.
    bool hasEncoding_;
    // A running estimate of the memory the sections hold, used for memorySize_.
    std::size_t bytes_ = 0;
};

// Sections are appended in the order their keywords appear, which applyProgram relies on. Any
// section that fails to read makes the whole program incomplete.
bool Type1ProgramReader::read() {
    // Every program starts with no keyword half matched.
    KeywordTable keywords;
    buildType1KeywordTable(keywords);
    for (std::int32_t kind = findNextKeyword(in_, keywords); kind >= 0;
         kind = findNextKeyword(in_, keywords)) {
        switch (kind) {
            case kKeywordEexec:
                in_.startDecrypting();
                break;
            case kKeywordFontBBox:
                if (!readFontBBox())
                    return false;
                break;
            case kKeywordFontMatrix: {
                std::array<double, 6> m;
                if (!readFontMatrix(in_, m))
                    return false;
                ParsedType1Program::Section section(ParsedType1Program::Section::kFontMatrix);
                setMatrix(section.matrix, m[0], m[1], m[2], m[3], m[4], m[5]);
                add(std::move(section));
                break;
            }
            // lenIV applies to charstrings read after it, so a lenIV that follows Subrs does not
            // change them.
            case kKeywordLenIV:
                out_.lenIV_ = readInteger(in_);
                break;
            case kKeywordSubrs:
                if (!readSubrs())
                    return false;
                break;
            case kKeywordCharStrings:
                if (!readCharStrings())
                    return false;
                break;
            case kKeywordEncoding:
                if (!readEncoding())
                    return false;
                break;
            default:
                break;
        }
    }
    out_.memorySize_ =
        sizeof out_ + bytes_ + out_.sections_.size() * sizeof(ParsedType1Program::Section);
    return true;
}

// Fails when the data ends before an opening bracket or brace. The four numbers are then read and
// discarded.
bool Type1ProgramReader::readFontBBox() {
    for (std::int32_t c = readChar(in_);; c = readChar(in_)) {
        if (c < 0)
            return false;
        if (c == '{' || c == '[')
            break;
    }
    // Read past; no drawing step uses the box.
    for (int i = 0; i < 4; ++i)
        (void)readInteger(in_);
    return true;
}

// A negative length reads as 0.
bool Type1ProgramReader::readCharStringData(CharString& charstring) {
    const std::int32_t length = std::max(readInteger(in_), 0);
    // The token between the length and the data (RD or -|).
    for (std::int32_t c = readChar(in_); c != ' '; c = readChar(in_)) {
        if (c < 0)
            return false;
    }
    std::string bytes;
    // The reservation is capped so a huge claimed length does not allocate up front; the bytes are
    // read one by one and fail at the end of data.
    bytes.reserve(std::size_t(std::min(length, 65536)));
    for (std::int32_t i = 0; i < length; ++i) {
        const std::int32_t c = readChar(in_);
        if (c < 0)
            return false;
        bytes.push_back(char(c));
    }
    charstring = type1Decrypt(bytes, out_.lenIV_);
    bytes_ += charstring.size() + sizeof(CharString);
    return true;
}

// The count is clamped to [0, kMaxEntries] and stored even if reading fails later. Example: a
// count of 3 with entries 0 and 2 leaves slot 1 an empty charstring.
bool Type1ProgramReader::readSubrs() {
    out_.subrCount_ = std::clamp(readInteger(in_), 0, Type1Font::kMaxEntries);
    auto subrs = std::make_shared<SubrList>();
    for (std::int32_t i = 0; i < out_.subrCount_; ++i) {
        if (!skipTo(in_, "dup"))
            return false;
        const std::int32_t index = readInteger(in_);
        CharString charstring;
        if (!readCharStringData(charstring))
            return false;
        // An index outside the announced count has no slot.
        if (index < 0 || index >= out_.subrCount_)
            continue;
        if (subrs->size() <= std::size_t(index))
            subrs->resize(std::size_t(index) + 1);
        (*subrs)[std::size_t(index)] = std::move(charstring);
    }
    // Slots never filled are empty subroutines.
    subrs->resize(std::size_t(out_.subrCount_));
    bytes_ += subrs->size() * sizeof(CharString);
    ParsedType1Program::Section section(ParsedType1Program::Section::kSubrs);
    section.subrs = std::move(subrs);
    add(std::move(section));
    return true;
}

// The first token decides the form: a number, or a sign followed by a digit, starts an explicit
// array. Any other word gives a table-less section, which applyProgram turns into the standard
// encoding.
bool Type1ProgramReader::readEncoding() {
    if (hasEncoding_) {
        // The font draws through another encoding; the program's own still
        // tells whether it keeps TeX's layout.
        EncodingTable own;
        scanOwnEncoding(in_, own);
        ParsedType1Program::Section section(ParsedType1Program::Section::kLayout);
        section.texLigatures = followsTexLigatures(own);
        add(std::move(section));
        return true;
    }
    std::string token;
    if (!readToken(in_, token))
        return false;
    const bool number = !token.empty() && ((token[0] >= '0' && token[0] <= '9') ||
                                           ((token[0] == '-' || token[0] == '+') &&
                                            token.size() > 1 && token[1] >= '0' && token[1] <= '9'));
    hasEncoding_ = true;
    if (!number) {
        add(ParsedType1Program::Section(ParsedType1Program::Section::kEncoding));
        return true;
    }
    // dup code /name put, as long as the next entry follows at once.
    auto table = std::make_shared<EncodingTable>();
    // Entries are read while the character right after a "put" and its following separator is 'd'.
    // With "dup 65 /A put\ndup 66 /B put\nreadonly def", two entries are read and the loop stops
    // at 'r'.
    for (;;) {
        if (!skipTo(in_, "dup"))
            return false;
        const std::int32_t code = readInteger(in_);
        if (!skipTo(in_, "/"))
            return false;
        std::u16string name(1, u'/');
        std::int32_t c = readChar(in_);
        for (; c >= 0 && c != ' '; c = readChar(in_)) {
            if (name.size() < 256)
                name.push_back(char16_t(c));
        }
        if (c < 0 || !skipTo(in_, "put"))
            return false;
        for (c = readChar(in_); c >= 0 && c != '\r' && c != '\n' && c != ' '; c = readChar(in_)) {
        }
        if (c < 0)
            return false;
        table->setEntry(WString(name.c_str(), std::int32_t(name.size())), code);
        c = readChar(in_);
        if (c >= 0)
            in_.unread(std::uint16_t(c));
        if (c != 'd')
            break;
    }
    // The estimate counts a full table of kCodes entries, however many were set.
    bytes_ += sizeof *table + std::size_t(EncodingTable::kCodes) * sizeof(WString);
    ParsedType1Program::Section section(ParsedType1Program::Section::kEncoding);
    section.texLigatures = followsTexLigatures(*table);
    section.table = std::move(table);
    add(std::move(section));
    return true;
}

// Names are cut at 256 characters. A repeated name replaces the earlier charstring, because
// operator[] overwrites.
bool Type1ProgramReader::readCharStrings() {
    const std::int32_t count = std::clamp(readInteger(in_), 0, Type1Font::kMaxEntries);
    auto table = std::make_shared<CharStringTable>();
    for (std::int32_t i = 0; i < count; ++i) {
        if (!skipTo(in_, "/"))
            return false;
        std::string name(1, '/');
        std::int32_t c = readChar(in_);
        for (; c >= 0 && c != ' '; c = readChar(in_)) {
            if (name.size() < 256)
                name.push_back(char(c));
        }
        if (c < 0)
            return false;
        CharString charstring;
        if (!readCharStringData(charstring))
            return false;
        bytes_ += name.size() + sizeof(std::string);
        (*table)[name] = std::move(charstring);
    }
    // A program that brings no encoding of its own uses the standard one.
    hasEncoding_ = true;
    ParsedType1Program::Section section(ParsedType1Program::Section::kCharStrings);
    section.charStrings = std::move(table);
    add(std::move(section));
    return true;
}

// Returns null only when allocation fails. A program that fails to read is still returned, marked
// incomplete with no sections, so callers and the cache can tell it apart from a missing one.
std::shared_ptr<const ParsedType1Program> ParsedType1Program::read(InputStream& stream,
                                                                   bool namedEncoding) {
    std::shared_ptr<ParsedType1Program> program(new (std::nothrow) ParsedType1Program());
    if (!program)
        return nullptr;
    try {
        Type1ProgramReader reader(stream, namedEncoding, *program);
        program->complete_ = reader.read();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!program->complete_) {
        // Nothing of an incomplete program is drawn: only its verdict is kept.
        program->sections_.clear();
        program->sections_.shrink_to_fit();
        program->memorySize_ = sizeof *program;
    }
    return program;
}

// Keyed separately per encoding mode because the sections differ. Only a parse that returns a
// program is kept, incomplete ones included; with no stream, the result is null.
std::shared_ptr<const ParsedType1Program> sharedType1Program(const FontProgram& program,
                                                             bool namedEncoding) {
    const std::shared_ptr<DerivedDataStore> store = program.store();
    const DerivedDataStore::Key key =
        program.storeKey(namedEncoding ? kParsedType1NamedEncoding : kParsedType1OwnEncoding);
    if (store) {
        if (auto kept = std::dynamic_pointer_cast<const ParsedType1Program>(store->find(key)))
            return kept;
    }
    PdfStream* data = program.stream();
    if (!data)
        return nullptr;
    // The stream is opened for the parse and closed again before the result is cached.
    data->open();
    std::shared_ptr<const ParsedType1Program> parsed =
        ParsedType1Program::read(*data, namedEncoding);
    data->close();
    if (store && parsed)
        store->keep(key, parsed);
    return parsed;
}

// ------------------------------------------------------------ Type1Font

Type1Font::Type1Font(const FontDescription& description, OutputDevice* device)
    : PsFont(description, device) {
    // The differences are copied so the font owns them. A name that encodingTableByName does not
    // know gives no encoding here, and the program's own encoding is read instead.
    if (const auto* simple = dynamic_cast<const SimpleFontDescription*>(&description)) {
        if (simple->differences())
            differences_.reset(new (std::nothrow) Differences(*simple->differences()));
        if (encodingTableByName(simple->encodingName())) {
            setEncoding(new FontEncoding(simple->encodingName(), differences_.get()));
            namedEncoding_ = true;
        }
    }
    setOutlines(OutlineCache::create(256, 255));
}

// Parses straight from the given stream, without the cache that sharedType1Program uses.
bool Type1Font::parseProgram(InputStream* stream) {
    if (!stream || !outlines())
        return false;
    const std::shared_ptr<const ParsedType1Program> program =
        ParsedType1Program::read(*stream, namedEncoding_);
    return program && applyProgram(*program);
}

// The font is marked loaded only when every charstring section built without failure.
bool Type1Font::loadParsedProgram(const ParsedType1Program& program) {
    if (!applyProgram(program))
        return false;
    setLoaded(true);
    return true;
}

bool Type1Font::applyProgram(const ParsedType1Program& program) {
    // lenIV and the subroutine count are copied even from an incomplete program, before that
    // program is rejected.
    lenIV_ = program.lenIV();
    subrCount_ = program.subrCount();
    if (!outlines() || !program.complete())
        return false;
    static const SubrList kNoSubrs;
    // Charstrings met before any Subrs section run with no subroutines, so a callsubr in them
    // fails the glyph.
    const SubrList* subrs = &kNoSubrs;
    for (const ParsedType1Program::Section& section : program.sections()) {
        switch (section.kind) {
            case ParsedType1Program::Section::kFontMatrix:
                setFontMatrix(section.matrix);
                break;
            case ParsedType1Program::Section::kSubrs:
                subrs = section.subrs.get();
                break;
            // A later encoding section replaces an earlier one; the TeX ligature flag is taken
            // only from a section that carries a table.
            case ParsedType1Program::Section::kEncoding:
                if (section.table) {
                    texLigatures_ = section.texLigatures;
                    setEncoding(new FontEncoding(*section.table, differences_.get()));
                } else {
                    setEncoding(new FontEncoding(encodings::StandartEncoding, differences_.get()));
                }
                break;
            case ParsedType1Program::Section::kLayout:
                texLigatures_ = section.texLigatures;
                break;
            case ParsedType1Program::Section::kCharStrings:
                if (!buildGlyphs(*section.charStrings, *subrs))
                    return false;
                break;
        }
    }
    return true;
}

// Only the 2x2 part of the font matrix goes to the path, and only when it differs from the
// identity; the translation is not passed on.
std::unique_ptr<Path> Type1Font::newPath() const {
    std::unique_ptr<Path> path(new Path());
    if (!path)
        return nullptr;
    const Matrix& m = fontMatrix();
    if (m.a != 1.0 || m.b != 0.0 || m.c != 0.0 || m.d != 1.0)
        path->setMatrix(std::array<double, 4>{m.a, m.b, m.c, m.d});
    return path;
}

// A plain charstring, or a failed one, returns its path as drawn. On failure the path holds
// whatever was drawn before the stop.
std::unique_ptr<Path> Type1Font::buildGlyph(const CharString& charstring,
                                             const CharStringTable& table, const SubrList& subrs) {
    std::unique_ptr<Path> path = newPath();
    if (!path)
        return nullptr;
    OperandStack& stack = operands();
    stack.clear();
    AccentRequest accent;
    if (runCharString(charstring, subrs, *path, 0, 0, stack, accent) != kCharStringAccent)
        return path;

    // An accented character: the base character at the origin, the accent
    // (both from the standard encoding) with its side bearing point at
    // (adx, ady) from the character's own, as other renderers place it: its
    // origin lies asb, the accent's side bearing, left of that point.
    const EncodingTable* standard = encodingTableByName(encodings::StandartEncoding);
    // Looks up a part by its standard-encoding name. A code outside 0 to kCodes-1, an empty name
    // or a missing charstring gives null, and that part is skipped rather than failing the glyph.
    auto part = [&](std::int32_t code) -> const CharString* {
        if (!standard || code < 0 || code >= EncodingTable::kCodes)
            return nullptr;
        const WString& name = standard->entry(code);
        if (name.empty())
            return nullptr;
        const auto it = table.find(latin1(name));
        return it == table.end() ? nullptr : &it->second;
    };
    // A relative move by minus the current point brings the pen back to (0, 0).
    auto backToOrigin = [&] {
        const IntPoint at = path->currentPoint();
        path->RMoveTo(clampCoord(-std::int64_t(at.x)), clampCoord(-std::int64_t(at.y)));
    };
    // The accent's base x is the origin plus adx minus asb. Example: origin 0, adx 200 and asb 30
    // give 170; the accent's own hsbw adds its side bearing of 30, which brings it back to 200.
    const IntPoint accentOrigin(clamp32(std::int64_t(path->origin().x) + accent.adx - accent.asb),
                                accent.ady);
    AccentRequest ignored;
    backToOrigin();
    if (const CharString* base = part(accent.bchar)) {
        stack.clear();
        // Only a failure aborts the glyph. A seac inside a part is ignored, so nested accents are
        // not followed.
        if (runCharString(*base, subrs, *path, 0, 0, stack, ignored) == kCharStringFailed)
            return nullptr;
    }
    backToOrigin();
    // Moves the pen to (adx, ady) before the accent is drawn.
    path->RMoveTo(accent.adx, accent.ady);
    if (const CharString* mark = part(accent.achar)) {
        stack.clear();
        if (runCharString(*mark, subrs, *path, accentOrigin.x, accentOrigin.y, stack, ignored) ==
            kCharStringFailed) {
            return nullptr;
        }
    }
    return path;
}

// Any glyph that fails to build fails the whole set, and the outlines inserted before it stay.
bool Type1Font::buildGlyphs(const CharStringTable& table, const SubrList& subrs) {
    // A program that brings no encoding of its own uses the standard one.
    if (!encoding())
        setEncoding(new FontEncoding(encodings::StandartEncoding, differences_.get()));

    if (const auto it = table.find("/.notdef"); it != table.end()) {
        std::unique_ptr<GlyphOutline> notdef(new GlyphOutline());
        std::unique_ptr<Path> path = newPath();
        if (!notdef || !path)
            return false;
        operands().clear();
        AccentRequest ignored;
        // The .notdef glyph is built on its own, and its result is not checked.
        runCharString(it->second, subrs, *path, 0, 0, operands(), ignored);
        notdef->path = std::move(path);
        setNotdef(std::move(notdef));
    }
    for (std::int32_t code = 0; code < EncodingTable::kCodes; ++code) {
        const WString& glyph = encoding()->glyphName(code);
        if (glyph.empty())
            continue;
        const std::string name = latin1(glyph);
        // Skipped here because .notdef was already built separately.
        if (name == "/.notdef")
            continue;
        const auto it = table.find(name);
        if (it == table.end())
            continue;
        std::unique_ptr<Path> path = buildGlyph(it->second, table, subrs);
        if (!path)
            return false;
        std::unique_ptr<GlyphOutline> entry(new GlyphOutline());
        if (!entry)
            return false;
        entry->path = std::move(path);
        // Outlines are keyed by code, so a glyph named by two codes is built twice.
        outlines()->insert(std::uint32_t(code), std::move(entry));
    }
    return true;
}

}  // namespace vistrel
