// Type 1 fonts drawn from their embedded program. The program is read once
// per document into a ParsedType1Program that every font dictionary using it
// shares; each font then interprets the charstring of every glyph its own
// encoding reaches into a glyph path at load time. Drawing is the outline
// font base's.
//
// The font's encoding is the one the description names (a built-in table)
// when it names one, else the program's /Encoding, else the standard
// encoding; the description's differences apply to whichever it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/font/differences.h"
#include "engine/font/encoding_table.h"
#include "engine/font/font_descriptor.h"
#include "engine/font/font_program_reader.h"
#include "engine/font/ps_font.h"
#include "engine/parser/derived_data_store.h"
#include "engine/render/raster/geometry.h"

namespace vistrel {

class Path;

// The subroutines of a program by number.
using SubrList = std::vector<CharString>;

// The five values of an accented character (seac) that a charstring hands
// back: the accent's side bearing, the offset of its side bearing point from
// the character's, and the standard-encoding codes of base and accent.
struct AccentRequest {
    std::int32_t asb = 0;
    std::int32_t adx = 0;
    std::int32_t ady = 0;
    std::int32_t bchar = 0;
    std::int32_t achar = 0;
};

// What runCharString reports.
enum CharStringResult : int {
    kCharStringFailed = -1,
    kCharStringAccent = 0,
    kCharStringDone = 1,
};

// Interprets a charstring from its start into the path, with its origin at
// (baseX, baseY) for the side bearing and setcurrentpoint. Done at its end
// (the open subpath closed), at endchar or return; Accent, with the request
// filled, at seac; Failed for a flex end with too little recorded, a
// subroutine number outside the list, subroutines nested more than
// kMaxSubrDepth deep or more than kMaxOperations operators and numbers in
// all. Hints are ignored.
int runCharString(const CharString& charstring, const SubrList& subrs, Path& path,
                  std::int32_t baseX, std::int32_t baseY, OperandStack& stack,
                  AccentRequest& accent);

// Nested subroutine calls a charstring may make.
constexpr int kMaxSubrDepth = 10;
// Operators and numbers one glyph may run, subroutines included.
constexpr std::int32_t kMaxOperations = 100000;

// The charstrings of a program by glyph name ("/A"), decrypted.
using CharStringTable = std::unordered_map<std::string, CharString>;

// What a Type 1 program holds by its bytes alone, read once and shared by
// every font drawn from the program: its sections in the order the program
// gives them (font matrix, subroutines, encoding, charstrings, decrypted and
// indexed by name), lenIV and the subroutine count as read last, and whether
// the reading came to its end. Immutable once read.
//
// One thing outside the program changes how it is read: a font that draws
// through an encoding its dictionary names only scans the program's
// /Encoding for its layout, and the scan stops elsewhere than the reading
// of the entries would. A program is read in either form as it is asked for.
class ParsedType1Program final : public DerivedData {
public:
    struct Section {
        enum Kind {
            kFontMatrix,  // matrix
            kSubrs,       // subrs: the subroutines from here on
            kEncoding,    // table: the program's own (null: the standard
                          // encoding); texLigatures read from it
            kLayout,      // texLigatures: the program's encoding only scanned
            kCharStrings, // charStrings
        };
        explicit Section(Kind k) : kind(k) {}

        Kind kind;
        Matrix matrix;
        std::shared_ptr<const SubrList> subrs;
        std::shared_ptr<const EncodingTable> table;
        std::shared_ptr<const CharStringTable> charStrings;
        bool texLigatures = false;
    };

    // Reads the program (a PFB file or plain, eexec-encrypted after
    // "eexec"); null only when memory runs out. namedEncoding: the font
    // draws through an encoding its dictionary names.
    static std::shared_ptr<const ParsedType1Program> read(InputStream& stream, bool namedEncoding);

    std::size_t memorySize() const override { return memorySize_; }
    // False when a section ended early: no font is drawn from the program.
    bool complete() const { return complete_; }
    const std::vector<Section>& sections() const { return sections_; }
    std::int32_t lenIV() const { return lenIV_; }
    std::int32_t subrCount() const { return subrCount_; }

private:
    friend class Type1ProgramReader;

    std::vector<Section> sections_;
    bool complete_ = false;
    std::int32_t lenIV_ = 4;
    std::int32_t subrCount_ = 0;
    std::size_t memorySize_ = 0;
};

// The form numbers a document's store keeps parsed Type 1 programs under.
enum : std::int32_t {
    kParsedType1OwnEncoding = 1,
    kParsedType1NamedEncoding = 2,
};

// A document's program parsed in the form a font asks for: the one kept in
// the document's store, else read now and kept there (as far as its budget
// goes; a program whose document is gone is read for the one font). Null
// only when memory runs out.
std::shared_ptr<const ParsedType1Program> sharedType1Program(const FontProgram& program,
                                                             bool namedEncoding);

class Type1Font final : public PsFont {
public:
    // Most entries a /Subrs or /CharStrings list is read with.
    static constexpr std::int32_t kMaxEntries = 65536;

    // The encoding of a description naming a built-in one is made here, with
    // the description's differences; the outline cache is a table of 256
    // codes; lenIV 4.
    Type1Font(const FontDescription& description, OutputDevice* device);

    // Reads the program (ParsedType1Program::read) and draws the font from
    // it (loadParsedProgram's work).
    bool parseProgram(InputStream* stream) override;
    // Draws the font from a parsed program: its encoding is the one the
    // description names, else the program's own, else the standard one, the
    // description's differences applied to it, and the glyph path of every
    // code it reaches is built. Loaded when that succeeds: not for an
    // incomplete program, nor when an accented character's parts fail.
    bool loadParsedProgram(const ParsedType1Program& program);
    // Whether the font draws through an encoding its description names: the
    // form of the program it reads.
    bool namedEncoding() const { return namedEncoding_; }

    std::int32_t lenIV() const { return lenIV_; }
    std::int32_t subrCount() const { return subrCount_; }

    bool hasTexLigatures() const override { return texLigatures_; }

private:
    bool applyProgram(const ParsedType1Program& program);
    // The glyph paths of the codes the encoding reaches, and .notdef's.
    bool buildGlyphs(const CharStringTable& table, const SubrList& subrs);
    // The glyph path of a charstring, an accented character composed from
    // the charstrings of its parts; null when a part fails.
    std::unique_ptr<Path> buildGlyph(const CharString& charstring, const CharStringTable& table,
                                     const SubrList& subrs);
    std::unique_ptr<Path> newPath() const;

    std::unique_ptr<Differences> differences_;
    bool namedEncoding_ = false;
    std::int32_t subrCount_ = 0;
    std::int32_t lenIV_ = 4;
    bool texLigatures_ = false;
};

}  // namespace vistrel
