// CMaps: how the strings of a composite font are cut into character codes
// and which CID each code selects, and (the same reader, other keywords)
// the Unicode text a /ToUnicode map gives each code.
//
// A CMap is read from its PostScript text without an interpreter: the
// blocks "begincodespacerange", "begincidrange", "begincidchar",
// "beginnotdefrange", "beginnotdefchar", "beginbfchar" and "beginbfrange",
// "/WMode n def" and "/Name usecmap" are understood, everything else is
// skipped. Mappings are kept as ranges (a range of a million codes costs as
// much as one code); where two overlap the later one wins, so a CMap's own
// mappings override those of the CMap it uses.
//
// Bounds: data beyond kMaxDataSize is not read, at most kMaxRanges ranges
// and kMaxCodeSpaces code space ranges are kept, usecmap is followed
// kMaxNesting deep (which also ends a cycle) and once per CMap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/core/wstring.h"

namespace vistrel {

// A code cut from a string: its value and its byte count (1 to 4).
struct CharCode {
    std::uint32_t code = 0;
    std::uint8_t length = 1;
    // False when the bytes matched no code space range.
    bool valid = true;
};

// The bytes of a shown string: one per character, both bytes (high first)
// of a character above 255.
void stringBytes(const WString& text, std::vector<std::uint8_t>& out);

// Where CMaps named by usecmap or by a font's /Encoding are read from.
class CMapLibrary {
public:
    virtual ~CMapLibrary() = default;
    // Replaces data by the named CMap's text; false when there is none.
    virtual bool read(std::string_view name, std::vector<std::uint8_t>& data) = 0;
};

// The predefined CMaps of a folder laid out as <folder>/<Registry>-<Ordering>/
// <name> (the CMap resources of the system's PDF tools). Names other than
// plain file names (letters, digits, '-', '_', '.', not first) are refused.
class CMapFolder final : public CMapLibrary {
public:
    // The folder the system's CMap resources are installed in.
    static constexpr std::string_view kSystemFolder = "/usr/share/poppler/cMap";

    explicit CMapFolder(std::string folder = std::string(kSystemFolder))
        : folder_(std::move(folder)) {}
    bool read(std::string_view name, std::vector<std::uint8_t>& data) override;

private:
    std::string folder_;
};

// The library of the process: a CMapFolder on the system folder unless a
// test set another (null brings the system one back).
CMapLibrary& cmapLibrary();
void setCMapLibrary(CMapLibrary* library);

class CMap {
    VISTREL_GLOBAL_ALLOCATOR()

public:
    static constexpr std::size_t kMaxDataSize = std::size_t(16) << 20;
    static constexpr std::size_t kMaxRanges = std::size_t(1) << 20;
    static constexpr std::size_t kMaxCodeSpaces = 256;
    static constexpr int kMaxNesting = 8;
    // Longest destination string of a /ToUnicode entry, in UTF-16 units.
    static constexpr std::size_t kMaxUnicodeLength = 256;

    CMap() = default;

    // Identity-H (or -V): two-byte codes, each its own CID.
    static std::unique_ptr<CMap> identity(bool vertical);
    // A CMap read from its text; usecmap names are read from the library
    // (none: usecmap is skipped). Never null but when memory runs out: a
    // text with nothing in it gives an empty CMap (see cut).
    static std::unique_ptr<CMap> read(std::span<const std::uint8_t> data, CMapLibrary* library);
    // A CMap by name: Identity-H and Identity-V built in, others read from
    // the library. Null when the library has none of that name.
    static std::unique_ptr<CMap> named(std::string_view name, CMapLibrary& library);

    // Cuts the code at pos of the bytes and moves pos past it. A byte
    // sequence that matches no code space range takes as many bytes as the
    // shortest range whose first byte it matches, else as the shortest range
    // (never past the end of the bytes), and comes back not valid. A CMap
    // without code space ranges cuts codes of the lengths its mappings use,
    // two bytes when it has none. pos must lie before the end.
    CharCode cut(std::span<const std::uint8_t> bytes, std::size_t& pos) const;
    // The CID of a code: its mapping when it is valid and has one, else the
    // CID of the notdef range that holds it, else 0.
    std::uint32_t cid(const CharCode& code) const;
    // Appends the Unicode text of a code (by its value, whatever its
    // length) from the bfchar and bfrange mappings; false, nothing appended,
    // when it has none.
    bool unicode(std::uint32_t code, std::u16string& out) const;

    // /WMode 1.
    bool vertical() const { return vertical_; }
    // Whether any bfchar or bfrange mapping was read.
    bool hasUnicode() const { return !unicode_.empty(); }
    std::size_t rangeCount() const { return cids_.size() + notdefs_.size() + unicode_.size(); }

private:
    // Codes are keyed by their length (high half; 0 for Unicode mappings,
    // which match any length) and value.
    struct Range {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        // The code value maps to: for a CID the CID of start, for Unicode
        // the offset of the text of start in the pool (its last unit counts
        // up from start).
        std::uint64_t start = 0;
        std::uint32_t value = 0;
        std::uint32_t size = 0;
    };
    // The ranges while they are read: by low, never overlapping.
    using RangeMap = std::map<std::uint64_t, Range>;
    struct CodeSpace {
        std::uint8_t length;
        std::uint8_t low[4];
        std::uint8_t high[4];
    };
    class Reader;
    friend class Reader;

    // Puts a range in, taking its codes from the ranges there.
    static void assign(RangeMap& map, const Range& range);
    static const Range* find(const std::vector<Range>& ranges, std::uint64_t key);
    bool matches(const CodeSpace& space, std::span<const std::uint8_t> bytes) const;

    std::vector<CodeSpace> spaces_;
    // Built from the maps once read: by low.
    std::vector<Range> cids_;
    std::vector<Range> notdefs_;
    std::vector<Range> unicode_;
    std::u16string pool_;
    // The code lengths the mappings use (bit n-1 for n bytes), for a CMap
    // without code space ranges.
    std::uint8_t mappedLengths_ = 0;
    bool vertical_ = false;
};

}  // namespace vistrel
