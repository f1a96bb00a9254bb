/*
 * Parses a compact (CFF) font program into glyph outlines for the engine's font base. The
 * constructor takes the encoding and differences from the description. loadProgram calls load,
 * which reads the header, the four INDEXes, the Top and Private DICTs, the charset and the
 * encoding. buildGlyphs then runs the Type 2 charstring of each encoded glyph through
 * runCharString, with compose drawing accented pairs. Program bytes, charstrings, subroutines and
 * the SID map live only during load; dropProgram releases them on every exit after the INDEXes are
 * read.
 */
#include "engine/font/type1c_font.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "engine/constants/cff_strings.h"
#include "engine/core/streams.h"
#include "engine/font/cff_reader.h"
#include "engine/font/cff_tables.h"
#include "engine/font/font_description.h"
#include "engine/font/font_encoding.h"
#include "engine/font/font_program_reader.h"
#include "engine/font/glyph_names.h"
#include "engine/font/type2_charstring.h"

namespace vistrel {
namespace {

// The Private DICT operator of the local subroutines.
constexpr std::int32_t kOpSubrs = 19;

// charsetOffset and encodingOffset values that name predefined tables.
constexpr std::int32_t kIsoAdobeCharset = 0;
constexpr std::int32_t kExpertCharset = 1;
constexpr std::int32_t kExpertSubsetCharset = 2;
// Encoding offsets 0 and 1 name predefined encodings, so readEncoding reads no table for them and
// buildBuiltInEncoding fills all codes from the standard or expert SID tables.
constexpr std::int32_t kStandardEncoding = 0;
constexpr std::int32_t kExpertEncoding = 1;

}  // namespace

// The copied differences are owned here, and the FontEncoding holds a pointer to them, so
// differences_ must outlive the encoding.
Type1CFont::Type1CFont(const FontDescription& description, OutputDevice* device)
    : FontBase(description, device) {
    if (const auto* simple = dynamic_cast<const SimpleFontDescription*>(&description)) {
        if (simple->differences())
            differences_.reset(new (std::nothrow) Differences(*simple->differences()));
        // An encoding name that names no known table sets nothing now; load then builds the
        // encoding from the program's own built-in encoding plus these differences.
        if (encodingTableByName(simple->encodingName()))
            setEncoding(new FontEncoding(simple->encodingName(), differences_.get()));
    }
    setOutlines(OutlineCache::create(256, 255));
}

Type1CFont::~Type1CFont() = default;

// The font is marked loaded only when load succeeds; a failed load leaves that flag untouched.
bool Type1CFont::loadProgram(InputStream* stream) {
    const bool loaded = load(stream);
    if (loaded)
        setLoaded(true);
    return loaded;
}

std::int32_t Type1CFont::subrBias(std::size_t count) {
    return Type2CharString::subrBias(count);
}

// A fresh interpreter is built for every run, but it shares stack_ and both subroutine INDEXes;
// seac-style accents come back through compose. position is advanced in place.
Type1CFont::Outcome Type1CFont::runCharString(Bytes charString, std::size_t& position,
                                              GlyphRun& run, int depth) {
    Type2CharString interpreter(
        stack_, globalSubrs_, localSubrs_,
        [this](GlyphRun& r, std::int32_t adx, std::int32_t ady, std::int32_t base,
               std::int32_t accent) { compose(r, adx, ady, base, accent); });
    return interpreter.run(charString, position, run, depth);
}

// SIDs below the standard count name standard strings, and higher SIDs index the program's own
// strings. For example, SID count+2 gives strings_[2]. Negative or out-of-range SIDs give the
// empty string.
const WString& Type1CFont::sidName(std::int32_t sid) const {
    if (sid < 0)
        return emptyWString();
    if (sid < kCffStandardStringCount)
        return cffStandardString(sid);
    const std::size_t own = std::size_t(sid - kCffStandardStringCount);
    return own < strings_.size() ? strings_[own] : emptyWString();
}

// Own strings carry the leading slash added in load, so name must be in that form to match one.
// The search is linear, and the first match gives its SID; -1 means no match.
std::int32_t Type1CFont::sidOf(const WString& name) const {
    const std::int32_t standard = cffStandardSid(name);
    if (standard >= 0)
        return standard;
    for (std::size_t i = 0; i < strings_.size(); ++i) {
        if (strings_[i].equals(name))
            return kCffStandardStringCount + std::int32_t(i);
    }
    return -1;
}

bool Type1CFont::load(InputStream* stream) {
    if (!stream || !outlines())
        return false;
    // sidName reads the standard strings, so they must exist before the charset and encoding are
    // resolved.
    buildCffStandardStrings();
    std::vector<std::uint8_t> program;
    // Programs larger than kMaxProgramSize fail here before any parsing.
    if (!readAll(*stream, program, kMaxProgramSize))
        return false;
    CffReader in(program);

    // Header: major, minor, header size; the header's offset size is not
    // used.
    in.byte();
    in.byte();
    // A negative header size means the read ran past the end. The seek goes to at least offset 3,
    // so a header size of 0 to 3 gives 3 and 4 gives 4.
    const std::int32_t headerSize = in.byte();
    if (headerSize < 0 || !in.seek(std::max(headerSize, 3)))
        return false;

    // The INDEXes follow the header in this fixed order: Name, Top DICT, String, Global Subr.
    std::vector<Bytes> names, topDicts, strings;
    if (!in.readIndex(names) || !in.readIndex(topDicts) || !in.readIndex(strings) ||
        !in.readIndex(globalSubrs_)) {
        dropProgram();
        return false;
    }
    CffTopDict top;
    // Every Top DICT is read into the same struct, so a later DICT overwrites the fields an
    // earlier one set.
    for (const Bytes& dict : topDicts)
        readCffTopDict(dict, top);
    fontBBox_ = top.bbox;
    // The font matrix in thousandths of a unit: [1 0 0 1 0 0] by default.
    fontMatrix1000_ = {1, 0, 0, 1, 0, 0};
    // Scaling by 1000 makes the usual [0.001 0 0 0.001 0 0] matrix come out as the identity.
    // buildGlyph applies a matrix to the path only when it is not the identity.
    if (top.hasMatrix) {
        for (std::size_t i = 0; i < 6; ++i)
            fontMatrix1000_[i] = top.matrix[i] * 1000.0;
    }
    setFontMatrix(Matrix{fontMatrix1000_[0], fontMatrix1000_[1], fontMatrix1000_[2],
                         fontMatrix1000_[3], fontMatrix1000_[4], fontMatrix1000_[5]});

    strings_.clear();
    strings_.reserve(strings.size());
    std::u16string text;
    // Each string gets a leading slash, in the same form as glyph names such as "/B".
    for (const Bytes& s : strings) {
        text.assign(1, u'/');
        text.append(s.begin(), s.end());
        strings_.emplace_back(text.data(), std::int32_t(text.size()));
    }
    globalSubrCount_ = globalSubrs_.size();

    if (top.charStrings <= 0 || top.privateOffset <= 0 || top.privateSize < 0 ||
        !in.seek(top.charStrings) || !in.readIndex(charStrings_)) {
        dropProgram();
        return false;
    }
    glyphCount_ = charStrings_.size();

    // The Private DICT must lie inside the program; its Subrs offset counts
    // from its start.
    if (std::uint64_t(top.privateOffset) + std::uint64_t(top.privateSize) > program.size()) {
        dropProgram();
        return false;
    }
    std::int32_t subrsOffset = 0;
    // Only the last operand of the last Subrs entry is kept. It counts from the Private DICT's
    // start, so an offset of 0 means there are no local subroutines.
    CffReader::parseDict(
        Bytes(program).subspan(std::size_t(top.privateOffset), std::size_t(top.privateSize)),
        [&subrsOffset](std::int32_t op, std::span<const CffReader::Operand> args) {
            if (op == kOpSubrs && !args.empty())
                subrsOffset = args.back().integer;
        });
    if (subrsOffset != 0 &&
        (!in.seek(std::int64_t(top.privateOffset) + subrsOffset) || !in.readIndex(localSubrs_))) {
        dropProgram();
        return false;
    }
    localSubrCount_ = localSubrs_.size();

    // This order is needed: readEncoding sizes codes_ by glyphCount_, and buildBuiltInEncoding
    // needs charset_, codes_ and supplements_. An encoding already set from the description wins
    // over the built-in one.
    readCharset(program, top.charset);
    readEncoding(program, top.encoding);
    buildBuiltInEncoding(top.encoding);
    if (!encoding())
        setEncoding(new FontEncoding(builtInEncoding_, differences_.get()));

    // The program data is dropped whether or not the glyphs were built, so charstrings cannot be
    // run after load.
    const bool built = buildGlyphs();
    dropProgram();
    return built;
}

// Glyph 0 is always SID 0 in a custom charset. Format 0 lists one SID per glyph, and formats 1 and
// 2 give ranges whose count is a byte or a word. For example, first 5 with 2 left gives SIDs 5, 6
// and 7. Reading stops at the glyph count or at a failed read; an unknown format leaves only glyph
// 0.
void Type1CFont::readCharset(std::span<const std::uint8_t> program, std::int32_t offset) {
    charset_.clear();
    if (glyphCount_ == 0)
        return;
    charset_.reserve(glyphCount_);
    if (offset == kIsoAdobeCharset) {
        for (std::int32_t sid = 0; sid < kCffIsoAdobeGlyphs && std::size_t(sid) < glyphCount_;
             ++sid)
            charset_.push_back(sid);
        return;
    }
    if (offset == kExpertCharset || offset == kExpertSubsetCharset) {
        const std::span<const std::uint16_t> sids =
            offset == kExpertCharset ? cffExpertCharset() : cffExpertSubsetCharset();
        for (std::size_t i = 0; i < sids.size() && i < glyphCount_; ++i)
            charset_.push_back(sids[i]);
        return;
    }
    charset_.push_back(0);
    CffReader in(program);
    if (!in.seek(offset))
        return;
    const std::int32_t format = in.byte();
    if (format == 0) {
        while (charset_.size() < glyphCount_) {
            const std::int32_t sid = in.word();
            if (sid < 0)
                return;
            charset_.push_back(sid);
        }
    } else if (format == 1 || format == 2) {
        while (charset_.size() < glyphCount_) {
            const std::int32_t first = in.word();
            const std::int32_t left = format == 1 ? in.byte() : in.word();
            if (first < 0 || left < 0)
                return;
            for (std::int32_t k = 0; k <= left && charset_.size() < glyphCount_; ++k)
                charset_.push_back(first + k);
        }
    }
}

void Type1CFont::readEncoding(std::span<const std::uint8_t> program, std::int32_t offset) {
    codes_.clear();
    supplements_.clear();
    if (offset == kStandardEncoding || offset == kExpertEncoding)
        return;
    // In codes_, -1 means the glyph has no code, and glyph 0 is pinned to code 0.
    codes_.assign(glyphCount_, -1);
    if (!codes_.empty())
        codes_[0] = 0;
    CffReader in(program);
    if (!in.seek(offset))
        return;
    const std::int32_t format = in.byte();
    if (format < 0)
        return;
    std::size_t glyph = 1;
    // Only the low seven bits choose the format. In format 1, first 65 with 2 left gives glyphs 1
    // to 3 the codes 65 to 67, and codes at or past kCodes are skipped.
    if ((format & 0x7F) == 0) {
        const std::int32_t count = in.byte();
        for (std::int32_t i = 0; i < count; ++i, ++glyph) {
            const std::int32_t code = in.byte();
            if (code < 0)
                return;
            if (glyph < codes_.size())
                codes_[glyph] = code;
        }
    } else if ((format & 0x7F) == 1) {
        const std::int32_t ranges = in.byte();
        for (std::int32_t r = 0; r < ranges; ++r) {
            const std::int32_t first = in.byte();
            const std::int32_t left = in.byte();
            if (first < 0 || left < 0)
                return;
            for (std::int32_t k = 0; k <= left; ++k, ++glyph) {
                if (glyph < codes_.size() && first + k < EncodingTable::kCodes)
                    codes_[glyph] = first + k;
            }
        }
    } else {
        return;
    }
    // When the high bit is set, supplement code and SID pairs follow the main table; they add
    // names for codes on top of the glyph order.
    if (format & 0x80) {
        const std::int32_t count = in.byte();
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t code = in.byte();
            const std::int32_t sid = in.word();
            if (code < 0 || sid < 0)
                return;
            supplements_.emplace_back(code, sid);
        }
    }
}

bool Type1CFont::hasTexLigatures() const {
    return followsTexLigatures(builtInEncoding_);
}

void Type1CFont::buildBuiltInEncoding(std::int32_t encodingOffset) {
    builtInEncoding_ = EncodingTable();
    if (encodingOffset == kStandardEncoding || encodingOffset == kExpertEncoding) {
        for (std::int32_t code = 0; code < EncodingTable::kCodes; ++code) {
            const std::int32_t sid = encodingOffset == kStandardEncoding
                                         ? cffStandardEncodingSid(code)
                                         : cffExpertEncodingSid(code);
            builtInEncoding_.setEntry(sidName(sid), code);
        }
        return;
    }
    // Supplements are applied last, so they replace any glyph name already set for the same code.
    for (std::size_t glyph = 0; glyph < codes_.size(); ++glyph) {
        if (codes_[glyph] >= 0 && glyph < charset_.size())
            builtInEncoding_.setEntry(sidName(charset_[glyph]), codes_[glyph]);
    }
    for (const auto& [code, sid] : supplements_)
        builtInEncoding_.setEntry(sidName(sid), code);
}

bool Type1CFont::buildGlyphs() {
    // The glyph of each name and the first glyph of each SID; a later glyph
    // of the same name wins, as building them in glyph order would have it.
    std::unordered_map<std::u16string_view, std::size_t> glyphByName;
    // emplace keeps the first glyph for a SID, while glyphByName takes the last glyph for a name.
    glyphBySid_.clear();
    for (std::size_t glyph = 0; glyph < charset_.size(); ++glyph) {
        glyphBySid_.emplace(charset_[glyph], glyph);
        const WString& name = sidName(charset_[glyph]);
        if (!name.empty())
            glyphByName[name.view()] = glyph;
    }
    const FontEncoding* fontEncoding = encoding();
    std::unordered_map<std::size_t, std::unique_ptr<Path>> built;
    for (std::int32_t code = 0; code < EncodingTable::kCodes; ++code) {
        const WString& name = glyphNameOf(fontEncoding, code);
        if (name.empty())
            continue;
        const auto found = glyphByName.find(name.view());
        if (found == glyphByName.end())
            continue;
        // A glyph shared by several codes is interpreted once, and each code gets its own copy of
        // the path. Any glyph that fails to build fails the whole load.
        std::unique_ptr<Path>& path = built[found->second];
        if (!path) {
            path = buildGlyph(found->second);
            if (!path)
                return false;
        }
        std::unique_ptr<GlyphOutline> entry(new GlyphOutline());
        if (!entry)
            return false;
        entry->path.reset(new Path(*path));
        if (!entry->path)
            return false;
        outlines()->insert(std::uint32_t(code), std::move(entry));
    }
    return true;
}

std::unique_ptr<Path> Type1CFont::buildGlyph(std::size_t glyph) {
    std::unique_ptr<Path> path(new Path());
    if (!path)
        return nullptr;
    const auto& m = fontMatrix1000_;
    if (m[0] != 1 || m[1] != 0 || m[2] != 0 || m[3] != 1)
        path->setMatrix(std::array<double, 4>{m[0], m[1], m[2], m[3]});
    // An index past the charstrings gives an empty path, which may still carry the font matrix.
    if (glyph >= charStrings_.size())
        return path;
    // Each glyph starts from an empty operand stack and its own step budget of kMaxGlyphSteps.
    stack_.clear();
    std::int64_t steps = kMaxGlyphSteps;
    GlyphRun run{*path, 0, steps, false};
    std::size_t position = 0;
    runCharString(charStrings_[glyph], position, run, 0);
    path->ClosePath();
    return path;
}

void Type1CFont::dropProgram() {
    charStrings_ = {};
    globalSubrs_ = {};
    localSubrs_ = {};
    glyphBySid_ = {};
    stack_ = {};
}

std::int64_t Type1CFont::glyphOfStandardCode(std::int32_t code) const {
    const std::int32_t sid = cffStandardEncodingSid(code);
    // SID 0 is .notdef, so a code that is not encoded in the standard encoding gives no glyph.
    if (sid == 0)
        return -1;
    const auto found = glyphBySid_.find(sid);
    // After dropProgram, charStrings_ is empty, so every lookup returns -1.
    if (found == glyphBySid_.end() || found->second >= charStrings_.size())
        return -1;
    return std::int64_t(found->second);
}

// The base glyph is drawn first, then the pen moves to (adx, ady) for the accent. Each part starts
// with a cleared stack and takes the outer run's path and step budget. A base or accent with no
// glyph is skipped, and the other part is still drawn.
void Type1CFont::compose(GlyphRun& run, std::int32_t adx, std::int32_t ady, std::int32_t baseCode,
                         std::int32_t accentCode) {
    const std::int64_t base = glyphOfStandardCode(baseCode);
    const std::int64_t accent = glyphOfStandardCode(accentCode);
    if (base >= 0) {
        stack_.clear();
        GlyphRun part{run.path, 0, run.steps, true};
        std::size_t position = 0;
        runCharString(charStrings_[std::size_t(base)], position, part, 0);
        run.path.MoveTo(adx, ady);
    }
    if (accent >= 0) {
        stack_.clear();
        GlyphRun part{run.path, 0, run.steps, true};
        std::size_t position = 0;
        runCharString(charStrings_[std::size_t(accent)], position, part, 0);
    }
}

}  // namespace vistrel
