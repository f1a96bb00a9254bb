/*
 * Builds font descriptor objects from parsed dictionaries. The constructor copies the dictionary,
 * reads each metric into an integer field and then picks the embedded program stream. That stream
 * is wrapped in a reference-counted FontProgram, tagged with its kind and with the indirect object
 * it was reached through. The lookup helpers dereference an object, check its class kind and cast
 * it, falling back from a typed /FontDescriptor to the one the font dictionary built itself.
 */
#include "engine/font/font_descriptor.h"

#include "engine/constants/name_constants.h"
#include "engine/font/font_dict.h"

namespace vistrel {

// The program keeps its own hold on the stream through Ref::share, and its count starts at 1 for
// the descriptor that makes it.
FontProgram::FontProgram(PdfStream* stream, int32_t programKind)
    : stream_(Ref<PdfStream>::share(stream)), programKind_(programKind) {}

namespace {

// The stream object of an entry (dereferenced) when it is a plain stream.
PdfStream* streamEntry(const PdfDict& dict, const PdfObject& key) {
    PdfStream* stream = asStream(dict.get(key));
    return stream && stream->classKind() == kClassStream ? stream : nullptr;
}

// A metric's integer value: a number as it is, a one-number array (as
// FontForge writes /StemV [ 80 ]) its number, anything else 0.
int32_t metricValue(PdfObject* value) {
    if (PdfNumber* number = asNumber(value))
        return number->intValue();
    // For example, /StemV 80 and /StemV [ 80 ] both give 80, while [ 80 90 ] or a name gives 0.
    if (PdfArray* array = asArray(value); array && array->count() == 1) {
        if (PdfNumber* number = asNumber(array->at(0)))
            return number->intValue();
    }
    return 0;
}

}  // namespace

FontDescriptorDict::FontDescriptorDict(const PdfDict& source) : PdfDict(source) {
    // An invalid copy keeps every field at 0 and gets no program.
    if (!valid())
        return;
    const struct {
        const NameConstant& key;
        int32_t* field;
    } kMetrics[] = {
        {names::Ascent, &ascent_},
        {names::CapHeight, &capHeight_},
        {names::Descent, &descent_},
        {names::ItalicAngle, &italicAngle_},
        {names::StemV, &stemV_},
        {names::AvgWidth, &avgWidth_},
        {names::Leading, &leading_},
        {names::MaxWidth, &maxWidth_},
        {names::MissingWidth, &missingWidth_},
        {names::StemH, &stemH_},
        {names::XHeight, &xHeight_},
    };
    // Every metric goes through metricValue, so a missing entry leaves 0.
    for (const auto& entry : kMetrics)
        *entry.field = metricValue(get(entry.key));
    // Missing /Flags read as 0: a font that is not symbolic.
    flags_ = static_cast<uint32_t>(metricValue(get(names::Flags)));
    // The program is read last, from the copy's entries.
    readProgram();
}

void FontDescriptorDict::readProgram() {
    PdfStream* stream = nullptr;
    int32_t kind = FontProgram::kUnknown;
    const PdfObject* key = &names::FontFile;
    // The keys are tried in this order, so /FontFile wins over /FontFile2 and /FontFile3 when more
    // than one of them is a stream.
    if ((stream = streamEntry(*this, names::FontFile))) {
        kind = FontProgram::kType1;
    } else if ((stream = streamEntry(*this, names::FontFile2))) {
        kind = FontProgram::kTrueType;
        key = &names::FontFile2;
    } else if ((stream = streamEntry(*this, names::FontFile3))) {
        // /FontFile3 keeps kUnknown here, since only its /Subtype below can give it a kind.
        key = &names::FontFile3;
    } else {
        return;
    }
    // The program's own /Subtype has the last word.
    if (PdfName* subtype = asName(stream->get(names::Subtype))) {
        if (names::Type1C.equals(subtype))
            kind = FontProgram::kCompact;
        else if (names::CIDFontType0C.equals(subtype))
            kind = FontProgram::kCidCompact;
    }
    // A /FontFile3 with any other subtype, or with none, leaves the descriptor without a program.
    if (kind == FontProgram::kUnknown)
        return;
    program_ = makeRef<FontProgram>(stream, kind);
    // The origin is set only when the entry itself is an indirect reference that has a document;
    // for a direct stream, store() stays null.
    const PdfRef* ref = asRef(get(*key));
    if (program_ && ref && ref->document())
        program_->setOrigin(*ref->document(), ref->number(), ref->generation());
}

uint16_t FontDescriptorDict::classKind() const {
    return kClassFontDescriptor;
}

FontDescriptorDict* asFontDescriptor(PdfObject* object) {
    PdfObject* target = object ? object->direct() : nullptr;
    // direct() follows a reference first, and the kind and class checks limit the static_cast to
    // real descriptors.
    return target && target->kind() == kKindDict && target->classKind() == kClassFontDescriptor
               ? static_cast<FontDescriptorDict*>(target)
               : nullptr;
}

FontDescriptorDict* fontDescriptorOf(const FontDict& font) {
    // A typed descriptor from the document is preferred; the one the font dictionary built from an
    // untyped /FontDescriptor is the fallback.
    if (FontDescriptorDict* typed = asFontDescriptor(font.get(names::FontDescriptor)))
        return typed;
    return asFontDescriptor(font.untypedDescriptor());
}

bool hasEmbeddedProgram(const FontDict& font) {
    FontDescriptorDict* descriptor = fontDescriptorOf(font);
    return descriptor && descriptor->program();
}

ObjectRef makeFontDescriptor(const PdfDict& dict) {
    ObjectRef descriptor = ObjectRef::adopt(new FontDescriptorDict(dict));
    // A descriptor whose copy is invalid is dropped, and the result is null.
    if (!descriptor || !descriptor->valid())
        return nullptr;
    return descriptor;
}

}  // namespace vistrel
