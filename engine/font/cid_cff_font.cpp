/*
 * Loads a CFF font program, bare or as the CFF table of an sfnt font, and draws its glyphs by CID
 * only when they are first needed. load reads the header and the name, Top DICT, string and
 * global-subroutine INDEXes, then either the CID tables (FDArray with each Private DICT, FDSelect,
 * charset) or a name-keyed program's single Private DICT and SID charset. Every INDEX entry is a
 * span into program_, which owns the bytes and must outlive them. Each draw goes through
 * ensureOutline, which maps the CID to a glyph, picks its Font DICT and runs buildGlyph into the
 * outline cache before FontBase reads it. CIDs that map to glyph 0 are remembered and draw the
 * notdef outline built during load.
 */
#include "engine/font/cid_cff_font.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "engine/constants/name_constants.h"
#include "engine/core/streams.h"
#include "engine/font/cff_reader.h"
#include "engine/font/cff_tables.h"
#include "engine/font/font_description.h"
#include "engine/font/font_dict.h"
#include "engine/font/type2_charstring.h"

namespace vistrel {
namespace {

// The Private DICT operator of the local subroutines.
constexpr std::int32_t kOpSubrs = 19;

// fdSelect_ value for a glyph with no Font DICT; readCidTables keeps at most 255 Font DICTs so
// that no real index collides with it.
constexpr std::uint8_t kNoFontDict = 255;

// A matrix any finite one of which can be drawn: one that is not flattens
// every glyph to nothing rather than to unbounded coordinates.
bool usableMatrix(const std::array<double, 4>& m) {
    // Each of the four entries must be finite and within [-1, 1]; a single failing entry rejects
    // the whole matrix.
    for (const double v : m) {
        if (!std::isfinite(v) || std::fabs(v) > 1.0)
            return false;
    }
    return true;
}

// Big-endian 32-bit read; the caller must ensure at + 3 is inside the span.
std::uint32_t readU32(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 |
           std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// The sfnt table directory's tag of a CFF table and the versions of an
// OpenType or TrueType font.
constexpr std::uint32_t kTagCff = 0x43464620;   // 'CFF '
constexpr std::uint32_t kTagOtto = 0x4F54544F;  // 'OTTO'
constexpr std::uint32_t kTagTrue = 0x74727565;  // 'true'
constexpr std::uint32_t kVersionOne = 0x00010000;

// The 12 bytes are the sfnt header (version, table count and three search fields), which must all
// be present before the table count at bytes 4 and 5 is read.
bool isSfnt(std::span<const std::uint8_t> d) {
    if (d.size() < 12)
        return false;
    const std::uint32_t version = readU32(d, 0);
    return version == kTagOtto || version == kVersionOne || version == kTagTrue;
}

// The charset's entry (a CID or a SID) of each glyph, glyph 0's 0 first, in
// formats 0, 1 and 2; empty for a predefined charset and one of no known
// format. A charset cut short names fewer glyphs than there are.
std::vector<std::uint16_t> readCharset(std::span<const std::uint8_t> cff, std::int32_t offset,
                                       std::size_t glyphs) {
    std::vector<std::uint16_t> ids;
    CffReader in(cff);
    // Offsets 0, 1 and 2 name predefined charsets and are handled by the callers, so any offset up
    // to 2 yields an empty list.
    if (offset <= 2 || !in.seek(offset))
        return ids;
    const std::int32_t format = in.byte();
    if (format < 0 || format > 2)
        return ids;
    ids.reserve(std::min<std::size_t>(glyphs, 65536));
    ids.push_back(0);
    while (ids.size() < glyphs) {
        const std::int32_t first = in.word();
        // Format 0 lists one id per glyph; formats 1 and 2 give a first id and a count of further
        // ids, one byte or one word wide. A failed read returns a negative value and ends the
        // table.
        const std::int32_t left = format == 0 ? 0 : format == 1 ? in.byte() : in.word();
        if (first < 0 || left < 0)
            break;
        // k runs through left inclusive, so a range (10, 1) adds ids 10 and 11; ids past 65535 are
        // dropped rather than wrapped.
        for (std::int32_t k = 0; k <= left && ids.size() < glyphs && first + k <= 0xFFFF; ++k)
            ids.push_back(std::uint16_t(first + k));
    }
    return ids;
}

// Reads a whole program, up to kMaxProgramSize, straight into the vector in
// large blocks: the programs of CJK fonts run to megabytes.
bool readProgram(InputStream& stream, std::vector<std::uint8_t>& out) {
    // 256 KiB per read.
    constexpr std::size_t kBlock = std::size_t(1) << 18;
    out.clear();
    for (;;) {
        const std::size_t at = out.size();
        // One byte past the limit tells a program that is too large.
        const std::size_t want = std::min(kBlock, CidCffFont::kMaxProgramSize + 1 - at);
        out.resize(at + want);
        const std::int64_t n = stream.read(out.data() + at, want);
        // A negative read count is treated as zero, so the vector shrinks back to the bytes
        // actually read.
        out.resize(at + std::size_t(std::max<std::int64_t>(n, 0)));
        if (out.size() > CidCffFont::kMaxProgramSize)
            return false;
        if (n <= 0)
            return true;
    }
}

}  // namespace

CidCffFont::CidCffFont(const FontDescription& description, OutputDevice* device)
    : FontBase(description, device) {
    setOutlines(OutlineCache::create(1024, 65535));
}

CidCffFont::~CidCffFont() = default;

std::span<const std::uint8_t> CidCffFont::cffTable(std::span<const std::uint8_t> d) {
    if (!isSfnt(d))
        return d;
    // The table count is big-endian at bytes 4 and 5; each 16-byte record after the 12-byte header
    // holds tag, checksum, offset and length.
    const std::size_t tables = std::size_t(d[4]) << 8 | d[5];
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t at = 12 + 16 * i;
        if (at + 16 > d.size())
            break;
        if (readU32(d, at) != kTagCff)
            continue;
        // Widened to 64 bits so that offset + length cannot wrap before the bounds check.
        const std::uint64_t offset = readU32(d, at + 8);
        const std::uint64_t length = readU32(d, at + 12);
        // A CFF record that points past the data gives an empty span, which both load and
        // isSfntWithoutCff treat as having no CFF table.
        if (offset > d.size() || length > d.size() - offset)
            return {};
        return d.subspan(std::size_t(offset), std::size_t(length));
    }
    return {};
}

bool CidCffFont::isSfntWithoutCff(std::span<const std::uint8_t> data) {
    return isSfnt(data) && cffTable(data).empty();
}

bool CidCffFont::loadProgram(InputStream* stream) {
    std::vector<std::uint8_t> program;
    if (!stream || !readProgram(*stream, program))
        return false;
    return load(std::move(program));
}

bool CidCffFont::load(std::vector<std::uint8_t> program) {
    if (!outlines() || program.size() > kMaxProgramSize)
        return false;
    program_ = std::move(program);
    // Taken after program_ owns the bytes, so every span read below stays valid for the font's
    // lifetime.
    const Bytes cff = cffTable(program_);
    if (cff.empty())
        return false;
    CffReader in(cff);
    // Skips the major and minor version bytes; the third byte is the header size, and the name
    // INDEX starts there (at least 3).
    in.byte();
    in.byte();
    const std::int32_t headerSize = in.byte();
    if (headerSize < 0 || !in.seek(std::max(headerSize, 3)))
        return false;
    std::vector<Bytes> names, topDicts, strings;
    if (!in.readIndex(names) || !in.readIndex(topDicts) || !in.readIndex(strings) ||
        !in.readIndex(globalSubrs_) || topDicts.empty())
        return false;
    // The first font of a font set is the one drawn.
    CffTopDict top;
    readCffTopDict(topDicts.front(), top);
    cidKeyed_ = top.ros;
    topHasMatrix_ = top.hasMatrix;
    topMatrix_ = {top.matrix[0], top.matrix[1], top.matrix[2], top.matrix[3]};

    // An offset of 0 or below means the Top DICT has no CharStrings, and a program without glyphs
    // is refused.
    if (top.charStrings <= 0 || !in.seek(top.charStrings) || !in.readIndex(charStrings_) ||
        charStrings_.empty())
        return false;

    fontDicts_.clear();
    // A Top DICT with ROS makes the program CID-keyed, so FDArray, FDSelect and charset decide
    // each glyph's Font DICT and CID.
    if (cidKeyed_) {
        if (!readCidTables(cff, top.charset, top.fdArray, top.fdSelect))
            return false;
    } else {
        FontDictPart part;
        if (!readPrivate(cff, top.privateSize, top.privateOffset, part))
            return false;
        fontDicts_.push_back(std::move(part));
        // The SID map lets glyphOfStandardCode find the base and accent glyphs that a name-keyed
        // endchar composes.
        readSids(cff, top.charset);
    }

    // Glyph 0 stands for every CID the program does not draw.
    std::unique_ptr<GlyphOutline> notdef(new GlyphOutline());
    if (!notdef)
        return false;
    // A failure here refuses the whole program, so a loaded font always has a notdef outline.
    notdef->path = buildGlyph(0);
    if (!notdef->path)
        return false;
    setNotdef(std::move(notdef));
    // Sized for every 16-bit CID; ensureOutline does nothing while this is empty, that is before a
    // successful load.
    notdefCids_.assign(65536, false);
    setLoaded(true);
    return true;
}

bool CidCffFont::readPrivate(Bytes cff, std::int32_t size, std::int32_t offset,
                             FontDictPart& part) {
    // A Font DICT without a Private DICT has no subroutines of its own.
    if (size <= 0 && offset <= 0)
        return true;
    // A size with no offset, a negative size or a DICT running past the CFF data fails; the sum is
    // taken in 64 bits to avoid overflow.
    if (size < 0 || offset <= 0 || std::uint64_t(offset) + std::uint64_t(size) > cff.size())
        return false;
    std::int32_t subrsOffset = 0;
    CffReader::parseDict(cff.subspan(std::size_t(offset), std::size_t(size)),
                         [&subrsOffset](std::int32_t op, std::span<const CffReader::Operand> args) {
                             // The Subrs operand is an offset relative to the Private DICT's own
                             // start; when the operator repeats, the last one read wins.
                             if (op == kOpSubrs && !args.empty())
                                 subrsOffset = args.back().integer;
                         });
    if (subrsOffset == 0)
        return true;
    CffReader in(cff);
    // Example: a Private DICT at 900 with Subrs 6 puts the local subroutine INDEX at 906.
    return in.seek(std::int64_t(offset) + subrsOffset) && in.readIndex(part.localSubrs);
}

bool CidCffFont::readCidTables(Bytes cff, std::int32_t charsetOffset, std::int32_t fdArrayOffset,
                               std::int32_t fdSelectOffset) {
    CffReader in(cff);
    std::vector<Bytes> fdArray;
    if (fdArrayOffset <= 0 || !in.seek(fdArrayOffset) || !in.readIndex(fdArray) || fdArray.empty())
        return false;
    // Entries past 255 are ignored, so FDSelect bytes up to 254 index real Font DICTs.
    const std::size_t fdCount = std::min(fdArray.size(), kMaxFontDicts);
    fontDicts_.reserve(fdCount);
    for (std::size_t i = 0; i < fdCount; ++i) {
        CffTopDict fd;
        readCffTopDict(fdArray[i], fd);
        FontDictPart part;
        // A Private DICT that cannot be read leaves the Font DICT without
        // local subroutines; its glyphs keep what they draw without them.
        if (!readPrivate(cff, fd.privateSize, fd.privateOffset, part))
            part.localSubrs.clear();
        part.hasMatrix = fd.hasMatrix;
        part.matrix = {fd.matrix[0], fd.matrix[1], fd.matrix[2], fd.matrix[3]};
        fontDicts_.push_back(std::move(part));
    }
    // Must follow the FDArray loop, because readFdSelect checks each entry against
    // fontDicts_.size().
    readFdSelect(cff, fdSelectOffset);

    // The charset: glyph 0 is CID 0, then a CID per glyph. One that is
    // predefined or cannot be read maps each CID to the glyph of its number.
    glyphByCid_.clear();
    const std::vector<std::uint16_t> cids = readCharset(cff, charsetOffset, charStrings_.size());
    if (cids.empty())
        return true;
    std::uint16_t highest = 0;
    for (const std::uint16_t cid : cids)
        highest = std::max(highest, cid);
    // Sized by the highest CID rather than by the glyph count: the charset {0, 10, 11, 500, 501}
    // gives 502 slots, where slot 10 holds 1 and slot 500 holds 3.
    glyphByCid_.assign(std::size_t(highest) + 1, 0);
    // The first glyph of a CID wins; glyph indexes past 65535 are out of
    // reach of 16-bit codes anyway.
    for (std::size_t glyph = cids.size(); glyph-- > 1;) {
        if (glyph <= 0xFFFF)
            glyphByCid_[cids[glyph]] = std::uint16_t(glyph);
    }
    return true;
}

void CidCffFont::readSids(Bytes cff, std::int32_t offset) {
    glyphBySid_.clear();
    const std::size_t glyphs = charStrings_.size();
    std::vector<std::uint16_t> sids;
    // Offsets 0, 1 and 2 select the predefined ISOAdobe, Expert and ExpertSubset charsets;
    // ISOAdobe gives each glyph its own index as SID, up to the table's length.
    if (offset == 0) {
        for (std::size_t glyph = 0; glyph < glyphs && glyph < kCffIsoAdobeGlyphs; ++glyph)
            sids.push_back(std::uint16_t(glyph));
    } else if (offset == 1 || offset == 2) {
        const std::span<const std::uint16_t> predefined =
            offset == 1 ? cffExpertCharset() : cffExpertSubsetCharset();
        sids.assign(predefined.begin(),
                    predefined.begin() + std::ptrdiff_t(std::min(predefined.size(), glyphs)));
    } else {
        sids = readCharset(cff, offset, glyphs);
    }
    // The first glyph of a SID wins.
    for (std::size_t glyph = 0; glyph < sids.size(); ++glyph)
        glyphBySid_.emplace(sids[glyph], std::uint16_t(glyph));
}

std::int64_t CidCffFont::glyphOfStandardCode(std::int32_t code) const {
    const std::int32_t sid = cffStandardEncodingSid(code);
    // SID 0 is returned for a code that the standard encoding leaves unmapped.
    if (sid == 0)
        return -1;
    const auto found = glyphBySid_.find(std::uint16_t(sid));
    return found == glyphBySid_.end() ? -1 : std::int64_t(found->second);
}

void CidCffFont::readFdSelect(Bytes cff, std::int32_t offset) {
    fdSelect_.clear();
    CffReader in(cff);
    if (offset <= 0 || !in.seek(offset))
        return;
    const std::size_t glyphs = charStrings_.size();
    const std::int32_t format = in.byte();
    // Format 0 stores one Font DICT byte per glyph; a table shorter than the glyph count is not
    // read at all.
    if (format == 0) {
        if (cff.size() - in.position() < glyphs)
            return;
        fdSelect_.assign(cff.begin() + std::ptrdiff_t(in.position()),
                         cff.begin() + std::ptrdiff_t(in.position() + glyphs));
    } else if (format == 3) {
        // Format 3 gives a range count, then a first glyph, and each range's Font DICT byte
        // followed by the next range's first glyph. Example: ranges 2, first 0, (0, 3), (1, 5)
        // puts glyphs 0 to 2 in Font DICT 0 and glyphs 3 and 4 in Font DICT 1.
        const std::int32_t ranges = in.word();
        std::int32_t first = in.word();
        if (ranges <= 0 || first != 0)
            return;
        std::vector<std::uint8_t> select(glyphs, kNoFontDict);
        // Glyphs that no range reaches keep kNoFontDict. A table cut short keeps the ranges read
        // so far, because a failed read returns a negative value.
        for (std::int32_t r = 0; r < ranges; ++r) {
            const std::int32_t fd = in.byte();
            const std::int32_t next = in.word();
            // Ranges must rise; one that does not ends the table.
            if (fd < 0 || next <= first)
                break;
            // The range end is clipped to the glyph count, so a sentinel past the last glyph
            // writes no further.
            const std::size_t end = std::min<std::size_t>(std::size_t(next), glyphs);
            for (std::size_t g = std::size_t(first); g < end; ++g)
                select[g] = std::uint8_t(fd);
            first = next;
            if (std::size_t(first) >= glyphs)
                break;
        }
        fdSelect_ = std::move(select);
    }
    // Entries past the FDArray draw without a Font DICT.
    for (std::uint8_t& fd : fdSelect_) {
        if (fd >= fontDicts_.size())
            fd = kNoFontDict;
    }
}

std::int64_t CidCffFont::glyphOfCid(std::uint32_t cid) const {
    // Without a charset table, the CID is the glyph index itself, limited to the number of glyphs.
    if (!cidKeyed_ || glyphByCid_.empty())
        return cid < charStrings_.size() ? std::int64_t(cid) : -1;
    if (cid == 0)
        return 0;
    // CIDs above the highest charset entry, and gaps between its ranges, have no glyph.
    if (cid >= glyphByCid_.size() || glyphByCid_[cid] == 0)
        return -1;
    return glyphByCid_[cid];
}

std::int32_t CidCffFont::fontDictOf(std::size_t glyph) const {
    // Without a usable FDSelect, every glyph takes Font DICT 0; a program without Font DICTs gives
    // -1.
    if (fdSelect_.empty())
        return fontDicts_.empty() ? -1 : 0;
    if (glyph >= fdSelect_.size() || fdSelect_[glyph] == kNoFontDict)
        return -1;
    return fdSelect_[glyph];
}

std::unique_ptr<Path> CidCffFont::buildGlyph(std::size_t glyph) {
    std::unique_ptr<Path> path(new Path());
    if (!path || glyph >= charStrings_.size())
        return path;
    const std::int32_t fd = fontDictOf(glyph);
    // With no Font DICT, the glyph runs with no local subroutines and with the Top DICT's matrix.
    const FontDictPart* part = fd >= 0 ? &fontDicts_[std::size_t(fd)] : nullptr;

    // The glyph space: the Font DICT's matrix after the Top DICT's when
    // both are there (the Top DICT's then scales the Font DICT's, but the
    // usual pair of two 0.001 scales is one).
    std::array<double, 4> m = topMatrix_;
    if (cidKeyed_ && part && part->hasMatrix) {
        const auto& f = part->matrix;
        // Example: Font DICT scale 0.002 under a Top DICT scale of 0.5 combines to 0.001. A Top
        // DICT scale of 0.001 is treated as the usual pair, and only the Font DICT's matrix is
        // used.
        if (topHasMatrix_ && std::fabs(topMatrix_[0] - 0.001) > 1e-9) {
            const auto& t = topMatrix_;
            m = {f[0] * t[0] + f[1] * t[2], f[0] * t[1] + f[1] * t[3], f[2] * t[0] + f[3] * t[2],
                 f[2] * t[1] + f[3] * t[3]};
        } else {
            m = f;
        }
    }
    if (!usableMatrix(m))
        return path;
    // Scaled to 1000 units per em, so a 0.001 scale becomes 1 and a 0.002 scale becomes 2.
    for (double& v : m)
        v *= 1000.0;
    // An identity matrix is left unset, so the path carries a matrix only when the glyph is scaled
    // or skewed.
    if (m[0] != 1 || m[1] != 0 || m[2] != 0 || m[3] != 1)
        path->setMatrix(m);

    const std::span<const Bytes> localSubrs =
        part ? std::span<const Bytes>(part->localSubrs) : std::span<const Bytes>();
    // A name-keyed program's endchar may compose an accented glyph of two
    // glyphs of the standard encoding, each run as a part.
    Type2CharString::Compose compose;
    // Only name-keyed programs get a compose callback; CID-keyed programs pass an empty one and
    // compose nothing.
    if (!cidKeyed_) {
        compose = [this, localSubrs](Type2CharString::GlyphRun& run, std::int32_t adx,
                                     std::int32_t ady, std::int32_t baseCode,
                                     std::int32_t accentCode) {
            // Base and accent share the outer glyph's global subroutines and local subroutines,
            // and they also share stack_, so it is cleared before each part runs.
            Type2CharString parts(stack_, globalSubrs_, localSubrs);
            const std::int64_t base = glyphOfStandardCode(baseCode);
            const std::int64_t accent = glyphOfStandardCode(accentCode);
            if (base >= 0) {
                stack_.clear();
                Type2CharString::GlyphRun part{run.path, 0, run.steps, true};
                std::size_t position = 0;
                parts.run(charStrings_[std::size_t(base)], position, part, 0);
                // The base glyph runs at the origin; this move places the accent's relative moves
                // at (adx, ady) from there.
                run.path.MoveTo(adx, ady);
            }
            if (accent >= 0) {
                stack_.clear();
                Type2CharString::GlyphRun part{run.path, 0, run.steps, true};
                std::size_t position = 0;
                parts.run(charStrings_[std::size_t(accent)], position, part, 0);
            }
        };
    }
    Type2CharString interpreter(stack_, globalSubrs_, localSubrs, std::move(compose));
    stack_.clear();
    // Bounds how many charstring steps one glyph may take.
    std::int64_t steps = Type2CharString::kMaxGlyphSteps;
    Type2CharString::GlyphRun run{*path, 0, steps, false};
    std::size_t position = 0;
    interpreter.run(charStrings_[glyph], position, run, 0);
    // Closes a final contour that the charstring left open.
    path->ClosePath();
    return path;
}

void CidCffFont::ensureOutline(std::uint16_t cid) {
    OutlineCache* cache = outlines();
    // Returns early when the CID is already known to draw glyph 0 or already has a cached outline,
    // so each charstring runs once per cache generation.
    if (!cache || notdefCids_.empty() || notdefCids_[cid] || cache->lookup(cid))
        return;
    const std::int64_t glyph = glyphOfCid(cid);
    // A -1 (no glyph) and glyph 0 are both recorded here, so later lookups of this CID skip the
    // charset and draw the notdef entry.
    if (glyph <= 0) {
        notdefCids_[cid] = true;
        return;
    }
    // Once the limit is reached, a new cache replaces the old one and every outline held so far is
    // dropped; those outlines are built again when next drawn.
    if (kept_ >= kMaxKeptOutlines) {
        std::unique_ptr<OutlineCache> fresh = OutlineCache::create(1024, 65535);
        if (!fresh)
            return;
        setOutlines(std::move(fresh));
        cache = outlines();
        kept_ = 0;
    }
    std::unique_ptr<GlyphOutline> entry(new GlyphOutline());
    if (!entry)
        return;
    entry->path = buildGlyph(std::size_t(glyph));
    // kept_ counts only entries the cache accepted, and it is what the limit check above compares.
    if (entry->path && cache->insert(cid, std::move(entry)))
        ++kept_;
}

double CidCffFont::programAdvance(std::uint16_t code) {
    // Each entry point builds the outline first, so FontBase finds it in the cache or falls back
    // to notdef.
    ensureOutline(code);
    return FontBase::programAdvance(code);
}

bool CidCffFont::renderGlyph(std::uint16_t code, CachedGlyph& glyph) {
    ensureOutline(code);
    return FontBase::renderGlyph(code, glyph);
}

bool CidCffFont::appendGlyphOutline(std::uint16_t code, Shape& shape) {
    ensureOutline(code);
    return FontBase::appendGlyphOutline(code, shape);
}

std::unique_ptr<FontRenderer> loadCidCffProgram(FontDict& composite, OutputDevice* device) {
    FontDict* descendant = asFontDict(composite.descendant());
    if (!descendant || descendant->fontKind() != FontDict::kCIDFontType0)
        return nullptr;
    PdfDict* descriptor = asDict(descendant->get(names::FontDescriptor));
    PdfStream* stream = descriptor ? asStream(descriptor->get(names::FontFile3)) : nullptr;
    if (!stream || !stream->open())
        return nullptr;
    std::vector<std::uint8_t> program;
    const bool read = readProgram(*stream, program);
    // The stream is closed whether or not the read succeeded.
    stream->close();
    if (!read)
        return nullptr;
    Type0FontDescription description(&composite);
    std::unique_ptr<CidCffFont> font(new CidCffFont(description, device));
    if (!font || !font->load(std::move(program)))
        return nullptr;
    font->descriptionText().assignText(u"CID T1C: ");
    if (PdfName* name = asName(descendant->get(names::BaseFont)))
        font->descriptionText().append(name->textValue().substr(1, name->textValue().size() - 1));
    return font;
}

}  // namespace vistrel
