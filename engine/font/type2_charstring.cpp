/*
 * Interprets Type 2 charstrings: numbers are decoded and pushed onto the stack the caller lends,
 * and each operator either consumes that stack into relative path segments, does arithmetic on it,
 * or calls a subroutine by running it recursively on the same stack, path, stem count and step
 * budget. Subroutine numbers are unbiased with subrBias over the lists given at construction.
 * Endchar with accent operands hands the glyph to the compose callback. Any guard that trips
 * returns Failed up through every nested call, leaving the path drawn so far.
 */
#include "engine/font/type2_charstring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/font/cff_reader.h"

namespace vistrel {
namespace {

// 32-bit results of the charstring arithmetic, wrapping as the integers of
// the format do.
std::int32_t wrap(std::int64_t v) {
    // Keeps the low 32 bits as a signed value: 2147483648 becomes -2147483648, and 4294967301
    // becomes 5.
    return std::int32_t(std::uint32_t(std::uint64_t(v)));
}

}  // namespace

// Stored subroutine operands are offset by this bias: with fewer than 1240 subroutines an operand
// of -107 calls subroutine 0; from 1240 and from 33900 entries the bias grows to 1131 and 32768.
std::int32_t Type2CharString::subrBias(std::size_t count) {
    if (count < 1240)
        return 107;
    if (count < 33900)
        return 1131;
    return 32768;
}

// The position is by reference, so a caller resumes after whatever this call consumed; steps is a
// reference too, so one budget covers every nested subroutine and composed part.
Type2CharString::Outcome Type2CharString::run(Bytes cs, std::size_t& pos, GlyphRun& run, int depth) {
    Path& path = run.path;
    std::vector<std::int32_t>& s = stack_;
    // Refuses a push once kMaxStackDepth values are held; every pushed value is first wrapped to
    // 32 bits.
    auto push = [&s](std::int64_t v) {
        if (s.size() >= kMaxStackDepth)
            return false;
        s.push_back(wrap(v));
        return true;
    };
    // Expects a non-empty stack; each caller checks the operand count n first.
    auto pop = [&s] {
        const std::int32_t v = s.back();
        s.pop_back();
        return v;
    };

    while (pos < cs.size()) {
        // Each number or operator costs one step, whatever its byte length; running below zero
        // fails the whole glyph.
        if (--run.steps < 0)
            return Outcome::Failed;
        const std::uint8_t b = cs[pos++];
        const std::size_t left = cs.size() - pos;

        // Numbers.
        if (b == 28 || b >= 32) {
            std::int64_t v = 0;
            if (b == 28) {
                // A number cut off by the end of the string stops the loop, which then ends as at
                // the string's end.
                if (left < 2)
                    break;
                // Big-endian signed: bytes 0xFF 0x38 give -200.
                v = std::int16_t(cs[pos] << 8 | cs[pos + 1]);
                pos += 2;
            } else if (b <= 246) {
                // Byte 32 gives -107, 139 gives 0, 246 gives 107.
                v = b - 139;
            } else if (b <= 250) {
                if (left < 1)
                    break;
                // Bytes 247 0 give 108; 250 255 give 3*256+255+108 = 1131.
                v = (b - 247) * 256 + cs[pos++] + 108;
            } else if (b <= 254) {
                if (left < 1)
                    break;
                // Bytes 251 0 give -108; 254 255 give -1131.
                v = -(b - 251) * 256 - cs[pos++] - 108;
            } else {
                if (left < 4)
                    break;
                const std::uint32_t fixed = std::uint32_t(cs[pos]) << 24 |
                                            std::uint32_t(cs[pos + 1]) << 16 |
                                            std::uint32_t(cs[pos + 2]) << 8 | cs[pos + 3];
                pos += 4;
                // 16.16 fixed point: its integer part.
                v = std::int32_t(fixed) / 65536;
            }
            if (!push(v))
                return Outcome::Failed;
            continue;
        }

        std::int32_t op = b;
        // Escaped operators get kEscape plus their second byte, which is how the escaped cases
        // below are numbered.
        if (b == 12) {
            if (left < 1)
                break;
            op = CffReader::kEscape + cs[pos++];
        }
        // The operand count when the operator was reached; the guards below compare against it.
        const std::size_t n = s.size();
        switch (op) {
            case 1:    // hstem
            case 3:    // vstem
            case 18:   // hstemhm
            case 23:   // vstemhm
                // Each pair of operands is one stem; an odd leading width is dropped by the
                // halving, so five operands add two stems.
                run.stems += std::int32_t(n / 2);
                s.clear();
                break;
            case 19:   // hintmask
            case 20: {  // cntrmask
                run.stems += std::int32_t(n / 2);
                s.clear();
                // The mask holds one bit per stem counted so far, including stems implied by
                // operands given to the mask operator itself: nine stems skip two bytes. The skip
                // stops at the string's end.
                const std::size_t maskBytes = (std::size_t(run.stems) + 7) / 8;
                pos += std::min(maskBytes, cs.size() - pos);
                break;
            }
            case 21:  // rmoveto
                if (n < 2)
                    return Outcome::Failed;
                // Closes the open contour first so the move starts a new one; taking operands from
                // the top ignores a leading width.
                path.ClosePath();
                path.RMoveTo(s[n - 2], s[n - 1]);
                s.clear();
                break;
            case 22:  // hmoveto
            case 4:   // vmoveto
                if (n < 1)
                    return Outcome::Failed;
                path.ClosePath();
                if (op == 22)
                    path.RMoveTo(s[n - 1], 0);
                else
                    path.RMoveTo(0, s[n - 1]);
                s.clear();
                break;
            case 5:  // rlineto
                if (n < 2)
                    return Outcome::Failed;
                // Operands go in pairs; an odd last one is left undrawn.
                for (std::size_t i = 0; i + 1 < n; i += 2)
                    path.RLineTo(s[i], s[i + 1]);
                s.clear();
                break;
            case 6:    // hlineto
            case 7: {  // vlineto
                if (n < 1)
                    return Outcome::Failed;
                bool horizontal = op == 6;
                // Directions alternate from the operator's own: hlineto 10 20 30 draws (10,0),
                // (0,20), (30,0).
                for (std::size_t i = 0; i < n; ++i, horizontal = !horizontal) {
                    if (horizontal)
                        path.RLineTo(s[i], 0);
                    else
                        path.RLineTo(0, s[i]);
                }
                s.clear();
                break;
            }
            case 8:  // rrcurveto
                if (n < 6)
                    return Outcome::Failed;
                // Only whole groups of six make curves; leftovers are ignored.
                for (std::size_t i = 0; i + 5 < n; i += 6)
                    path.RCurveTo(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
                s.clear();
                break;
            case 24: {  // rcurveline
                if (n < 8)
                    return Outcome::Failed;
                // With 14 operands: two curves from s[0..11], then the line from s[12], s[13].
                const std::size_t curves = (n - 2) / 6;
                for (std::size_t c = 0, i = 0; c < curves; ++c, i += 6)
                    path.RCurveTo(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
                path.RLineTo(s[n - 2], s[n - 1]);
                s.clear();
                break;
            }
            case 25: {  // rlinecurve
                if (n < 8)
                    return Outcome::Failed;
                // Every pair before the last six is a line; with 10 operands, lines from s[0..1]
                // and s[2..3], then the curve from s[4..9].
                for (std::size_t i = 0; i + 1 < n - 6; i += 2)
                    path.RLineTo(s[i], s[i + 1]);
                const std::size_t c = n - 6;
                path.RCurveTo(s[c], s[c + 1], s[c + 2], s[c + 3], s[c + 4], s[c + 5]);
                s.clear();
                break;
            }
            case 26:    // vvcurveto
            case 27: {  // hhcurveto
                if (n < 4)
                    return Outcome::Failed;
                // An odd count puts an extra delta first, used only across the first curve's axis:
                // vvcurveto 5 a b c d draws RCurveTo(5, a, b, c, 0, d).
                std::size_t i = n % 2;
                std::int32_t across = i ? s[0] : 0;
                for (; i + 3 < n; i += 4) {
                    if (op == 26)
                        path.RCurveTo(across, s[i], s[i + 1], s[i + 2], 0, s[i + 3]);
                    else
                        path.RCurveTo(s[i], across, s[i + 1], s[i + 2], s[i + 3], 0);
                    across = 0;
                }
                s.clear();
                break;
            }
            case 30:    // vhcurveto
            case 31: {  // hvcurveto
                if (n < 4)
                    return Outcome::Failed;
                // Curves alternate their starting tangent; hvcurveto starts horizontal, vhcurveto
                // vertical.
                bool horizontal = op == 31;
                for (std::size_t i = 0; i + 3 < n; i += 4, horizontal = !horizontal) {
                    // The last curve may end off its axis by one more delta.
                    const std::int32_t last = n - i == 5 ? s[i + 4] : 0;
                    if (horizontal)
                        path.RCurveTo(s[i], 0, s[i + 1], s[i + 2], last, s[i + 3]);
                    else
                        path.RCurveTo(0, s[i], s[i + 1], s[i + 2], s[i + 3], last);
                }
                s.clear();
                break;
            }
            case CffReader::kEscape + 35:  // flex
                if (n < 13)
                    return Outcome::Failed;
                // Thirteen operands are required though only twelve are drawn from; s[12] is not
                // read.
                path.RCurveTo(s[0], s[1], s[2], s[3], s[4], s[5]);
                path.RCurveTo(s[6], s[7], s[8], s[9], s[10], s[11]);
                s.clear();
                break;
            case CffReader::kEscape + 34:  // hflex
                if (n < 7)
                    return Outcome::Failed;
                // The second curve's -s[2] brings the end back to the starting height, so both end
                // points stay on one horizontal line.
                path.RCurveTo(s[0], 0, s[1], s[2], s[3], 0);
                path.RCurveTo(s[4], 0, s[5], wrap(-std::int64_t(s[2])), s[6], 0);
                s.clear();
                break;
            case CffReader::kEscape + 36:  // hflex1
                if (n < 9)
                    return Outcome::Failed;
                // The last dy cancels the vertical travel s[1]+s[3]+s[7], returning to the
                // starting height.
                path.RCurveTo(s[0], s[1], s[2], s[3], s[4], 0);
                path.RCurveTo(s[5], 0, s[6], s[7], s[8],
                              wrap(-(std::int64_t(s[1]) + s[3] + s[7])));
                s.clear();
                break;
            case CffReader::kEscape + 37: {  // flex1
                if (n < 11)
                    return Outcome::Failed;
                // Total travel over the first five points picks the axis of the last point: with
                // dx 100 and dy 10, s[10] is the final x delta and -10 the final y delta, closing
                // the flex vertically.
                const std::int64_t dx = std::int64_t(s[0]) + s[2] + s[4] + s[6] + s[8];
                const std::int64_t dy = std::int64_t(s[1]) + s[3] + s[5] + s[7] + s[9];
                path.RCurveTo(s[0], s[1], s[2], s[3], s[4], s[5]);
                if (std::llabs(dx) > std::llabs(dy))
                    path.RCurveTo(s[6], s[7], s[8], s[9], s[10], wrap(-dy));
                else
                    path.RCurveTo(s[6], s[7], s[8], s[9], wrap(-dx), s[10]);
                s.clear();
                break;
            }
            case 10:    // callsubr
            case 29: {  // callgsubr
                // Depth counts nested calls from the glyph's charstring at 0; a call made at
                // kMaxCallDepth fails.
                if (n < 1 || depth >= kMaxCallDepth)
                    return Outcome::Failed;
                const std::span<const Bytes> subrs = op == 10 ? localSubrs_ : globalSubrs_;
                // The operand is consumed before the call: with 10 local subroutines the bias is
                // 107, so -107 runs subroutine 0.
                const std::int64_t number =
                    std::int64_t(pop()) + (op == 10 ? localBias_ : globalBias_);
                if (number < 0 || std::uint64_t(number) >= subrs.size())
                    return Outcome::Failed;
                // A subroutine runs from its own start; Returned goes on with the caller, while
                // Ended or Failed pass straight up through every level.
                std::size_t subrPosition = 0;
                const Outcome outcome =
                    this->run(subrs[std::size_t(number)], subrPosition, run, depth + 1);
                if (outcome != Outcome::Returned)
                    return outcome;
                break;
            }
            case 11:  // return
                return Outcome::Returned;
            case 14:  // endchar
                // Four operands, or five with a leading width, make an accented glyph; parts of
                // one never compose again, which stops a base or accent from recursing.
                if ((n == 4 || n == 5) && !run.composing) {
                    const std::int32_t adx = s[n - 4], ady = s[n - 3];
                    const std::int32_t baseCode = s[n - 2], accentCode = s[n - 1];
                    path.ClosePath();
                    if (compose_)
                        compose_(run, adx, ady, baseCode, accentCode);
                }
                s.clear();
                path.ClosePath();
                return Outcome::Ended;
            // Operator 16 here only empties the stack.
            case 16:
                s.clear();
                break;
            case CffReader::kEscape + 3:   // and
            case CffReader::kEscape + 4:   // or
            case CffReader::kEscape + 10:  // add
            case CffReader::kEscape + 11:  // sub
            case CffReader::kEscape + 12:  // div
            case CffReader::kEscape + 15:  // eq
            case CffReader::kEscape + 24: {  // mul
                if (n < 2)
                    return Outcome::Failed;
                // The top value is the second operand: for stack 10 3, sub gives 7 and div gives
                // 3.
                const std::int64_t b2 = pop();
                const std::int64_t a = pop();
                std::int64_t r = 0;
                switch (op - CffReader::kEscape) {
                    case 3:
                        r = (a != 0 && b2 != 0) ? 1 : 0;
                        break;
                    case 4:
                        r = (a != 0 || b2 != 0) ? 1 : 0;
                        break;
                    case 10:
                        r = a + b2;
                        break;
                    case 11:
                        r = a - b2;
                        break;
                    case 12:
                        // Division by 0, and the quotient that does not fit
                        // (the most negative integer by -1), give 0.
                        r = b2 == 0 || (a == INT32_MIN && b2 == -1) ? 0 : a / b2;
                        break;
                    case 15:
                        r = a == b2 ? 1 : 0;
                        break;
                    default:
                        r = a * b2;
                        break;
                }
                // Results are computed in 64 bits and wrapped on push, so mul of 65536 by 65536
                // gives 0.
                push(r);
                break;
            }
            case CffReader::kEscape + 5:   // not
            case CffReader::kEscape + 9:   // abs
            case CffReader::kEscape + 14:  // neg
            case CffReader::kEscape + 26: {  // sqrt
                if (n < 1)
                    return Outcome::Failed;
                const std::int64_t a = pop();
                std::int64_t r = 0;
                switch (op - CffReader::kEscape) {
                    case 5:
                        r = a == 0 ? 1 : 0;
                        break;
                    case 9:
                        r = a < 0 ? -a : a;
                        break;
                    case 14:
                        r = -a;
                        break;
                    default:
                        // The truncated root: 10 gives 3; zero and negatives give 0.
                        r = a > 0 ? std::int64_t(std::sqrt(double(a))) : 0;
                        break;
                }
                push(r);
                break;
            }
            case CffReader::kEscape + 18:  // drop
                if (n < 1)
                    return Outcome::Failed;
                s.pop_back();
                break;
            case CffReader::kEscape + 22: {  // ifelse
                if (n < 4)
                    return Outcome::Failed;
                // For stack s1 s2 v1 v2 the result is s1 when v1 <= v2, else s2: 7 9 1 2 gives 7.
                const std::int32_t v2 = pop(), v1 = pop(), s2 = pop(), s1 = pop();
                push(v1 <= v2 ? s1 : s2);
                break;
            }
            case CffReader::kEscape + 23:  // random
                // Pushes 1 every time, so a glyph draws the same on each run.
                if (!push(1))
                    return Outcome::Failed;
                break;
            case CffReader::kEscape + 27:  // dup
                if (n < 1)
                    return Outcome::Failed;
                if (!push(s.back()))
                    return Outcome::Failed;
                break;
            case CffReader::kEscape + 28:  // exch
                if (n < 2)
                    return Outcome::Failed;
                std::swap(s[n - 1], s[n - 2]);
                break;
            case CffReader::kEscape + 29: {  // index
                if (n < 2)
                    return Outcome::Failed;
                const std::int64_t i = pop();
                const std::size_t m = s.size();
                // A negative index copies the top element, one past the
                // stack the bottom one.
                const std::size_t from = i < 0 ? m - 1 : std::uint64_t(i) >= m ? 0 : m - 1 - std::size_t(i);
                push(s[from]);
                break;
            }
            case CffReader::kEscape + 30: {  // roll
                if (n < 2)
                    return Outcome::Failed;
                const std::int64_t j = pop();
                const std::int64_t count = pop();
                // A count of 0 or one past the stack leaves it as it is.
                if (count <= 0 || std::uint64_t(count) > s.size())
                    break;
                // The shift is normalised into 0..count-1: for a b c, j of 1 gives c a b and j of
                // -1 gives b c a.
                const std::int64_t shift = ((j % count) + count) % count;
                std::rotate(s.end() - count, s.end() - shift, s.end());
                break;
            }
            default:
                // Reserved operators, and those of no effect here (put, get,
                // dotsection...): the stack stays as it is.
                break;
        }
    }
    // A charstring that runs out without return or endchar closes its contour and lets the caller
    // continue.
    path.ClosePath();
    return Outcome::Returned;
}

}  // namespace vistrel
