/*
 * Implements the typed font dictionaries. A factory picks one of seven classes by /Subtype, and
 * each class copies the dictionary and reads /Widths, /FirstChar, /LastChar and an untyped
 * /FontDescriptor up front. The CMaps and CID widths are read lazily on first request and cached
 * in mutable members, with a flag or a null pointer marking whether the read has been done.
 * makeFont maps the font kind to a request kind and asks the font registry for a font; Type 3
 * fonts go through a description that carries the interpreter.
 */
#include "engine/font/font_dict.h"

#include "engine/constants/font_constants.h"
#include "engine/constants/name_constants.h"
#include "engine/doc/typed_objects.h"
#include "engine/font/cid_widths.h"
#include "engine/font/cmap.h"
#include "engine/font/font_descriptor.h"
#include "engine/font/font_program_reader.h"
#include "engine/font/font_registry.h"
#include "engine/parser/pdf_stream.h"
#include "engine/render/content/content_interpreter.h"

namespace vistrel {

namespace {

// Returned by requestKind for the font kinds that have no case of their own.
constinit const WString kNoFactoryKind{u"blah", WString::kConstant};

// The key prefixes by FontDict::fontKind.
constinit const WString kPrefixes[] = {
    {u"PDF_T0: ", WString::kConstant},   {u"PDF_T1: ", WString::kConstant},
    {u"PDF_TT: ", WString::kConstant},   {u"PDF_T3: ", WString::kConstant},
    {u"PDF_MMT1: ", WString::kConstant}, {u"PDF_CID0: ", WString::kConstant},
    {u"PDF_CID2: ", WString::kConstant},
};

template <class T>
ObjectRef makeTyped(const PdfDict& dict) {
    // The new object is adopted, so its initial reference becomes the one held by the returned
    // ObjectRef.
    return ObjectRef::adopt(new T(dict));
}

int16_t cutTo16Bits(int32_t value) {
    // Keeps the low 16 bits and reads them as signed: 65601 gives 65, and 40000 gives -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}

}  // namespace

FontDict::FontDict(const PdfDict& source) : PdfDict(source) {
    // Elements that are not numbers are skipped, so later widths move to lower indexes.
    if (PdfArray* widths = asArray(get(names::Widths))) {
        for (int32_t i = 0; i < widths->count(); ++i) {
            PdfNumber* width = asNumber(widths->at(i));
            // A failed append marks the dictionary invalid and stops before the char codes and
            // descriptor are read, so makeFontDict then returns null.
            if (width && !widths_.append(width->intValue())) {
                setValid(false);
                return;
            }
        }
    }
    if (PdfNumber* first = asNumber(get(names::FirstChar)))
        firstChar_ = cutTo16Bits(first->intValue());
    if (PdfNumber* last = asNumber(get(names::LastChar)))
        lastChar_ = cutTo16Bits(last->intValue());
    // Many producers (pdfTeX before 2002 among them) write the descriptor
    // without /Type: reached from here it is read as a descriptor all the
    // same, valid when its required numbers are there.
    PdfObject* descriptor = get(names::FontDescriptor);
    // Only a plain dictionary is turned into a descriptor here; one the document already typed is
    // found directly by fontDescriptorOf.
    if (PdfDict* plain = asDict(descriptor); plain && plain->classKind() == kClassPlain)
        untypedDescriptor_ = makeFontDescriptor(*plain);
}

FontDict::~FontDict() = default;

namespace {

// A CMap stream's decoded data (what fits in the size limit: a map cut
// short keeps what was read).
std::vector<std::uint8_t> cmapData(PdfStream& stream) {
    std::vector<std::uint8_t> data;
    // A stream that fails to open gives empty data, which is passed on to CMap::read as it is.
    if (stream.open()) {
        readAll(stream, data, CMap::kMaxDataSize);
        stream.close();
    }
    return data;
}

// The name's text without its "/", as bytes.
std::string nameText(const PdfName& name) {
    const std::string text = name.textValue().toUtf8();
    // For example, /Identity-H gives Identity-H.
    return text.empty() ? text : text.substr(1);
}

}  // namespace

const CMap* FontDict::toUnicode() const {
    if (!toUnicodeRead_) {
        // The flag is set before the read, so a missing or unreadable map is not tried again.
        toUnicodeRead_ = true;
        if (PdfStream* stream = asStream(get(names::ToUnicode))) {
            toUnicode_ = CMap::read(cmapData(*stream), &cmapLibrary());
            // A map with no Unicode mappings is dropped, so callers see null.
            if (toUnicode_ && !toUnicode_->hasUnicode())
                toUnicode_.reset();
        }
    }
    return toUnicode_.get();
}

const CMap* FontDict::encodingCMap() const {
    if (!encodingCMapRead_) {
        encodingCMapRead_ = true;
        PdfObject* encoding = get(names::Encoding);
        // A name is looked up among the predefined CMaps.
        if (PdfName* name = asName(encoding)) {
            encodingCMap_ = CMap::named(nameText(*name), cmapLibrary());
        } else if (PdfStream* stream = asStream(encoding)) {
            // The CMap the stream's /UseCMap names comes first, its own
            // mappings over it, as usecmap in its text would; the writing
            // mode of the dictionary too, which the text's own overrides.
            std::string text;
            if (PdfNumber* mode = asNumber(stream->get(names::WMode)))
                text = "/WMode " + std::to_string(mode->intValue()) + " def\n";
            if (PdfName* used = asName(stream->get(names::UseCMap)))
                text += "/" + nameText(*used) + " usecmap\n";
            std::vector<std::uint8_t> data(text.begin(), text.end());
            const std::vector<std::uint8_t> own = cmapData(*stream);
            data.insert(data.end(), own.begin(), own.end());
            encodingCMap_ = CMap::read(data, &cmapLibrary());
        }
    }
    return encodingCMap_.get();
}

PdfDict* FontDict::descendant() const {
    PdfArray* descendants = asArray(get(names::DescendantFonts));
    // When /DescendantFonts is not an array, or is an empty one, the entry itself is tried as a
    // dictionary; an empty array then gives null.
    return descendants && descendants->count() > 0 ? asDict(descendants->at(0))
                                                   : asDict(get(names::DescendantFonts));
}

const CidWidths& FontDict::cidWidths() const {
    if (!cidWidths_) {
        // Made once; read is passed the descendant, which may be null.
        cidWidths_ = std::make_unique<CidWidths>();
        cidWidths_->read(descendant());
    }
    return *cidWidths_;
}

const CMap* FontDict::compositeCMap() const {
    // Only Type 0 fonts use their encoding CMap to cut strings.
    return fontKind() == kType0 ? encodingCMap() : nullptr;
}

uint16_t FontDict::classKind() const {
    return kClassFontDict;
}

const WString& FontDict::requestKind() const {
    switch (fontKind()) {
        case kType1:
            return fontwords::Type1;
        case kTrueType:
            return fontwords::TrueType;
        case kType3:
            return fontwords::Type3;
        case kType0:
            return fontwords::Type1CID;
        // MMType1, CIDFontType0 and CIDFontType2 dictionaries fall to this case.
        default:
            return kNoFactoryKind;
    }
}

Ref<FontHandle> FontDict::makeFont(ContentInterpreter& interpreter) {
    FontRegistry* registry = fontRegistry();
    // Without a registry no font can be made.
    if (!registry)
        return nullptr;
    // For every kind except Type 3, the dictionary itself is the font's source.
    return registry->createFont(requestKind(), fontwords::PDF, FontSource(this),
                                interpreter.device(), true);
}

Ref<FontHandle> Type3FontDict::makeFont(ContentInterpreter& interpreter) {
    FontRegistry* registry = fontRegistry();
    if (!registry)
        return nullptr;
    // A new description is made on each call with this interpreter, so the glyph procedures run in
    // it.
    auto description = makeRef<Type3FontDescription>(this, &interpreter);
    if (!description)
        return nullptr;
    return registry->createFont(fontwords::Type3, fontwords::PDF, FontSource(description.get()),
                                interpreter.device(), true);
}

ObjectRef makeFontDict(const PdfDict& dict) {
    static const struct {
        const NameConstant& subtype;
        ObjectRef (*make)(const PdfDict&);
    } kClasses[] = {
        {names::Type1, makeTyped<Type1FontDict>},
        {names::TrueType, makeTyped<TrueTypeFontDict>},
        {names::MMType1, makeTyped<MMType1FontDict>},
        {names::Type3, makeTyped<Type3FontDict>},
        {names::Type0, makeTyped<Type0FontDict>},
        {names::CIDFontType0, makeTyped<CIDFontType0Dict>},
        {names::CIDFontType2, makeTyped<CIDFontType2Dict>},
    };
    PdfName* subtype = asName(dict.get(names::Subtype));
    if (!subtype)
        return nullptr;
    for (const auto& entry : kClasses) {
        // The first entry whose subtype matches decides the class; a dictionary that comes out
        // invalid gives null instead of trying another entry.
        if (!entry.subtype.equals(subtype))
            continue;
        ObjectRef font = entry.make(dict);
        if (!font || !font->valid())
            return nullptr;
        return font;
    }
    return nullptr;
}

void fontKindPrefix(const FontDict& dict, WString& text) {
    const int32_t kind = dict.fontKind();
    // A kind outside the table leaves text unchanged. kPrefixes follows the fontKind numbering, so
    // index 1 is "PDF_T1: ".
    if (kind >= 0 && kind < int32_t(std::size(kPrefixes)))
        text.assign(kPrefixes[kind]);
}

FontDict* asFontDict(PdfObject* object) {
    PdfObject* target = object ? object->direct() : nullptr;
    // direct() resolves references before the class kind is checked.
    return target && target->kind() == kKindDict && target->classKind() == kClassFontDict
               ? static_cast<FontDict*>(target)
               : nullptr;
}

EncodingDict* asEncodingDict(PdfObject* object) {
    PdfObject* target = object ? object->direct() : nullptr;
    return target && target->kind() == kKindDict && target->classKind() == kClassEncoding
               ? static_cast<EncodingDict*>(target)
               : nullptr;
}

}  // namespace vistrel
