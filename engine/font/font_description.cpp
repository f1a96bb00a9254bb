/*
 * Implements equality for font descriptions: each subclass first calls its base's equals (same
 * kind and key name), then casts the other description with dynamic_cast and compares its own
 * fields, such as the encoding, differences, widths, metrics, dictionary or embedded program.
 * Style and weight are read from the key name by substring search. Embedded programs compare first
 * by stream pointer. Two document-held streams are then compared by a cached size and hash, and
 * are read whole and compared byte for byte only when both of those agree.
 */
#include "engine/font/font_description.h"

#include <cstring>
#include <vector>

#include "engine/constants/font_constants.h"
#include "engine/core/streams.h"
#include "engine/object/pdf_object.h"

namespace vistrel {

bool FontDescription::equals(const FontDescription* other) const {
    return other && other->kind() == kind() && wideStringEquals(other->name_, name_);
}

namespace {

bool holds(const WString& name, const WString& word) {
    // The word counts as held at any found position, the very start included; only a negative
    // result means absent.
    return name.find(word.chars()) >= 0;
}

}  // namespace

bool FontDescription::isItalic() const {
    return holds(name_, fontwords::italic) || holds(name_, fontwords::oblique);
}

bool FontDescription::isUnderline() const {
    return holds(name_, fontwords::underline);
}

bool FontDescription::isStrikeout() const {
    return holds(name_, fontwords::strikeout);
}

bool FontDescription::isSerif() const {
    return holds(name_, fontwords::serif);
}

bool FontDescription::isMonospace() const {
    return holds(name_, fontwords::monospace);
}

int32_t FontDescription::weight() const {
    // Order matters: the first word found wins, so a longer word listed after a shorter one it
    // contains is never reached.
    for (const WeightWord& w : kWeightWords) {
        if (holds(name_, *w.word))
            return w.weight;
    }
    return kNormalWeight;
}

namespace {

constexpr std::size_t kChunk = 4096;

// Up to `count` bytes of an open stream into `buffer`, fewer only at its end
// (or on an error).
std::size_t readFully(InputStream& data, std::uint8_t* buffer, std::size_t count) {
    std::size_t got = 0;
    // A short read does not end the loop; only a read of zero or fewer bytes stops it before count
    // is reached.
    while (got < count) {
        const std::int64_t n = data.read(buffer + got, count - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    return got;
}

// The whole data of a document's stream, read from its start.
void readAll(InputStream& data, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    data.open();
    std::uint8_t chunk[kChunk];
    // A chunk shorter than kChunk means the stream ended or failed, so no further read is tried:
    // 5000 bytes give 4096, then 904, then stop.
    for (std::size_t n; (n = readFully(data, chunk, kChunk)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < kChunk)
            break;
    }
    data.close();
}

}  // namespace

const EmbeddedProgram::Digest& EmbeddedProgram::digest() const {
    // Computed once and kept in the mutable digest_; hold and borrow clear it. Without data the
    // digest is size 0 with the hash at its starting value.
    if (!digest_) {
        // FNV-1a over the data.
        Digest d;
        d.hash = 14695981039346656037u;
        if (InputStream* program = data()) {
            program->open();
            std::uint8_t chunk[kChunk];
            for (std::size_t n; (n = readFully(*program, chunk, kChunk)) > 0;) {
                for (std::size_t i = 0; i < n; ++i)
                    d.hash = (d.hash ^ chunk[i]) * 1099511628211u;
                d.size += n;
                if (n < kChunk)
                    break;
            }
            program->close();
        }
        digest_ = d;
    }
    return *digest_;
}

bool EmbeddedProgram::sameAs(const EmbeddedProgram& other) const {
    InputStream* mine = data();
    InputStream* theirs = other.data();
    // Also true when both are null, that is, neither description has a program.
    if (mine == theirs)
        return true;
    // Data that is no document's is told by its place alone: its owner may
    // not let it be read again.
    if (!held_ || !other.held_)
        return false;
    const Digest& a = digest();
    const Digest& b = other.digest();
    // Cheap rejection before reading both streams whole; equal digests alone are not taken as
    // proof of equal bytes.
    if (a.size != b.size || a.hash != b.hash)
        return false;
    // Streams of one document read through one file: one after the other.
    std::vector<std::uint8_t> left, right;
    // Each stream is opened, read to its end and closed before the other is opened, so the two
    // reads never interleave.
    readAll(*mine, left);
    readAll(*theirs, right);
    return left == right;
}

bool SimpleFontDescription::equals(const FontDescription* other) const {
    if (!FontDescription::equals(other))
        return false;
    const auto* o = dynamic_cast<const SimpleFontDescription*>(other);
    if (!o || !wideStringEquals(o->encodingName_, encodingName_) ||
        !sameDifferences(o->differences(), differences()) ||
        o->widths_.count() != widths_.count()) {
        return false;
    }
    // Widths must match exactly, element by element; no tolerance is applied.
    for (std::int32_t i = 0; i < widths_.count(); ++i) {
        if (o->widths_[i] != widths_[i])
            return false;
    }
    return true;
}

bool Type1FontDescription::equals(const FontDescription* other) const {
    if (!SimpleFontDescription::equals(other))
        return false;
    const auto* o = dynamic_cast<const Type1FontDescription*>(other);
    return o && o->isCompact_ == isCompact_ && program_.sameAs(o->program_);
}

bool TrueTypeFontDescription::equals(const FontDescription* other) const {
    if (!SimpleFontDescription::equals(other))
        return false;
    const auto* o = dynamic_cast<const TrueTypeFontDescription*>(other);
    return o && o->avgWidth == avgWidth && o->maxWidth == maxWidth && o->ascent == ascent &&
           o->descent == descent && program_.sameAs(o->program_);
}

Type3FontDescription::Type3FontDescription(Type3FontDict* fontDict, ContentInterpreter* interpreter)
    : fontDict_(Ref<Type3FontDict>::share(fontDict)),
      interpreter_(Ref<InterpreterLink>::share(interpreter ? interpreter->link() : nullptr)) {}

ContentInterpreter* Type3FontDescription::interpreter() const {
    return interpreter_ ? interpreter_->get() : nullptr;
}

bool Type3FontDescription::equals(const FontDescription* other) const {
    if (!FontDescription::equals(other))
        return false;
    const auto* o = dynamic_cast<const Type3FontDescription*>(other);
    if (!o)
        return false;
    // When either dictionary is null, the two are equal only if both are null.
    if (!fontDict_ || !o->fontDict_)
        return fontDict_ == o->fontDict_;
    return fontDict_->equals(o->fontDict_.get());
}

bool Type0FontDescription::equals(const FontDescription* other) const {
    if (!FontDescription::equals(other))
        return false;
    const auto* o = dynamic_cast<const Type0FontDescription*>(other);
    // Unlike Type 3, only the same dictionary object counts, not an equal one.
    return o && o->fontDict_.get() == fontDict_.get();
}

}  // namespace vistrel
