/*
 * Decodes a compact (CFF) font program held in memory. The reader keeps one cursor, position_,
 * over the program. byte, word and seek move it with bounds checks, and a read that would run past
 * the end leaves the cursor at the end, so every later read also fails. readIndex turns an INDEX
 * into spans that point into the program and moves the cursor past it. parseDict works through a
 * DICT with nextDictItem and hands each operator, with the operands collected before it, to a
 * visitor. readCffTopDict uses parseDict to copy chosen Top DICT operators into CffTopDict.
 */
#include "engine/font/cff_reader.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/object/pdf_object.h"

namespace vistrel {
namespace {

// The digits of a real operand beyond which the rest is dropped.
constexpr std::size_t kMaxRealText = 64;

// A real operand: nibbles, high first, up to the end nibble 0xF.
CffReader::Operand readReal(std::span<const std::uint8_t> dict, std::size_t& pos) {
    std::string text;
    bool done = false;
    // The loop stops at the end nibble or at the DICT's end, whichever comes first. pos is left
    // after the byte that holds the end nibble, so a low nibble after a high 0xF is skipped.
    while (!done && pos < dict.size()) {
        const std::uint8_t b = dict[pos++];
        for (const int nibble : {b >> 4, b & 0x0F}) {
            if (nibble == 0x0F) {
                done = true;
                break;
            }
            // Past the length limit, nibbles are still read up to the end nibble but not kept, so
            // pos still lands after the whole operand.
            if (text.size() >= kMaxRealText)
                continue;
            // For example, bytes 0x2A 0x5F give the text "2.5". Nibble 0xD has no branch and adds
            // nothing.
            if (nibble <= 9)
                text.push_back(char('0' + nibble));
            else if (nibble == 0x0A)
                text.push_back('.');
            else if (nibble == 0x0B)
                text.push_back('E');
            else if (nibble == 0x0C)
                text.append("E-");
            else if (nibble == 0x0E)
                text.push_back('-');
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty or unparsable text, or a value outside double's range, becomes 0.
    if (result.ec != std::errc() || !std::isfinite(value))
        value = 0.0;
    return CffReader::Operand{value, truncateToInt(value), false};
}

// An integer operand also carries its value as a real, so a reader that takes .real, as the
// FontMatrix case does, gets the value either way.
CffReader::Operand integerOperand(std::int32_t v) {
    return CffReader::Operand{double(v), v, true};
}

}  // namespace

bool CffReader::seek(std::int64_t position) {
    // A position equal to the size is allowed and leaves the reader at the end. Moving to the end
    // on failure makes every later byte() and word() return -1.
    if (position < 0 || std::uint64_t(position) > data_.size()) {
        position_ = data_.size();
        return false;
    }
    position_ = std::size_t(position);
    return true;
}

std::int32_t CffReader::byte() {
    if (position_ >= data_.size())
        return -1;
    return data_[position_++];
}

std::int32_t CffReader::word() {
    // position_ never goes past the size, because seek, byte and word all keep it there, so this
    // subtraction cannot wrap.
    if (data_.size() - position_ < 2) {
        position_ = data_.size();
        return -1;
    }
    const std::int32_t v = data_[position_] << 8 | data_[position_ + 1];
    position_ += 2;
    return v;
}

bool CffReader::readIndex(std::vector<std::span<const std::uint8_t>>& entries) {
    entries.clear();
    const std::int32_t count = word();
    if (count < 0)
        return false;
    // An empty INDEX is just its two count bytes, with no offset size and no offsets.
    if (count == 0)
        return true;
    const std::int32_t offSize = byte();
    if (offSize < 1 || offSize > 4)
        return false;
    const std::size_t offsetBytes = (std::size_t(count) + 1) * std::size_t(offSize);
    if (data_.size() - position_ < offsetBytes)
        return false;
    // The data follows the offsets; offset 1 is its first byte.
    const std::size_t dataStart = position_ + offsetBytes - 1;
    // This bound keeps dataStart + offset inside the program for every accepted offset.
    const std::size_t available = data_.size() - dataStart;
    entries.reserve(std::size_t(count));
    std::uint64_t previous = 0;
    // Example: count 2, offSize 1 and offsets 1, 4, 6 give entries of 3 and 2 bytes, and the
    // reader ends at dataStart + 6, just past the last data byte.
    for (std::int32_t i = 0; i <= count; ++i) {
        std::uint64_t offset = 0;
        for (std::int32_t k = 0; k < offSize; ++k)
            offset = offset << 8 | data_[position_++];
        // A first offset above 1 is accepted. The bytes it skips belong to no entry.
        if ((i == 0 && offset < 1) || offset < previous || offset > available) {
            entries.clear();
            return false;
        }
        if (i > 0)
            entries.push_back(data_.subspan(dataStart + previous, offset - previous));
        previous = offset;
    }
    position_ = dataStart + previous;
    return true;
}

bool CffReader::nextDictItem(std::span<const std::uint8_t> dict, std::size_t& pos,
                             std::vector<Operand>& operands, std::int32_t& op) {
    if (pos >= dict.size())
        return false;
    const std::uint8_t b = dict[pos++];
    const std::size_t left = dict.size() - pos;
    op = -1;
    // Bytes 0 to 21 and 31 are operators. op is set only here, so for an operand it stays -1 and
    // parseDict keeps collecting.
    if (b <= 21 || b == 31) {
        if (b != 12) {
            op = b;
        } else {
            if (left < 1)
                return false;
            // A 12 in the DICT's last byte ends the DICT, because its second byte is missing.
            op = kEscape + dict[pos++];
        }
    } else if (b == 28) {
        if (left < 2)
            return false;
        // The value is sign-extended through int16: bytes 0xFF 0x38 give -200.
        operands.push_back(integerOperand(std::int16_t(dict[pos] << 8 | dict[pos + 1])));
        pos += 2;
    } else if (b == 29) {
        if (left < 4)
            return false;
        const std::uint32_t v = std::uint32_t(dict[pos]) << 24 |
                                std::uint32_t(dict[pos + 1]) << 16 |
                                std::uint32_t(dict[pos + 2]) << 8 | dict[pos + 3];
        operands.push_back(integerOperand(std::int32_t(v)));
        pos += 4;
    } else if (b == 30) {
        operands.push_back(readReal(dict, pos));
    } else if (b >= 32 && b <= 246) {
        // One byte covers -107 to 107.
        operands.push_back(integerOperand(b - 139));
    } else if (b >= 247 && b <= 250) {
        if (left < 1)
            return false;
        // This covers 108 to 1131: 247 0x00 gives 108, and 250 0xFF gives 3 * 256 + 255 + 108 =
        // 1131.
        operands.push_back(integerOperand((b - 247) * 256 + dict[pos++] + 108));
    } else if (b >= 251 && b <= 254) {
        if (left < 1)
            return false;
        // This mirrors the positive case and covers -108 to -1131.
        operands.push_back(integerOperand(-(b - 251) * 256 - dict[pos++] - 108));
    } else {
        // 255 and the reserved bytes end the DICT.
        return false;
    }
    return true;
}

void readCffTopDict(std::span<const std::uint8_t> dict, CffTopDict& top) {
    constexpr std::int32_t kOpFontBBox = 5;
    constexpr std::int32_t kOpCharset = 15;
    constexpr std::int32_t kOpEncoding = 16;
    constexpr std::int32_t kOpCharStrings = 17;
    constexpr std::int32_t kOpPrivate = 18;
    constexpr std::int32_t kOpFontMatrix = CffReader::kEscape + 7;
    constexpr std::int32_t kOpRos = CffReader::kEscape + 30;
    constexpr std::int32_t kOpFdArray = CffReader::kEscape + 36;
    constexpr std::int32_t kOpFdSelect = CffReader::kEscape + 37;
    // Operators not handled here, and handled ones with too few operands, leave top as it was.
    CffReader::parseDict(dict, [&top](std::int32_t op, std::span<const CffReader::Operand> args) {
        // Each operator takes its operands from the top of the stack.
        auto last = [&args](std::size_t k) { return args.subspan(args.size() - k); };
        switch (op) {
            case kOpRos:
                top.ros = true;
                break;
            case kOpCharStrings:
                if (!args.empty())
                    top.charStrings = args.back().integer;
                break;
            case kOpCharset:
                if (!args.empty())
                    top.charset = args.back().integer;
                break;
            case kOpEncoding:
                if (!args.empty())
                    top.encoding = args.back().integer;
                break;
            case kOpPrivate:
                if (args.size() >= 2) {
                    // Private takes its size, then its offset. last(2) ignores any extra operands
                    // pushed before them.
                    top.privateSize = last(2)[0].integer;
                    top.privateOffset = last(2)[1].integer;
                }
                break;
            case kOpFdArray:
                if (!args.empty())
                    top.fdArray = args.back().integer;
                break;
            case kOpFdSelect:
                if (!args.empty())
                    top.fdSelect = args.back().integer;
                break;
            case kOpFontBBox:
                if (args.size() >= 4) {
                    // The integer field of each operand is used, so a real corner keeps only its
                    // integer part.
                    for (std::size_t i = 0; i < 4; ++i)
                        top.bbox[i] = last(4)[i].integer;
                }
                break;
            case kOpFontMatrix:
                if (args.size() >= 6) {
                    for (std::size_t i = 0; i < 6; ++i)
                        top.matrix[i] = last(6)[i].real;
                    // hasMatrix lets a reader tell a matrix written in the DICT from the 0.001
                    // default.
                    top.hasMatrix = true;
                }
                break;
            default:
                break;
        }
    });
}

}  // namespace vistrel
