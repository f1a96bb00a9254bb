/*
 * Turns PDF font dictionaries into new FontDescriptions for the Type 1, TrueType, Type 3 and
 * composite factories, and installs the hooks that build typed font objects and make fonts for
 * "Tf". The Type 1 and TrueType factories share describeSimpleFont, which writes the out name, the
 * lower-cased key name with style suffixes, the widths per code and the encoding found by
 * readFontEncoding. Each of the two then holds the descriptor's program of its own kind, and the
 * TrueType one adds metrics, an average width and a default encoding. The composite factory
 * refuses to run while a composite substitute is being made.
 */
#include "engine/font/pdf_font_factories.h"

#include <new>

#include "engine/constants/font_constants.h"
#include "engine/constants/name_constants.h"
#include "engine/doc/typed_objects.h"
#include "engine/font/cid_font.h"
#include "engine/font/font_descriptor.h"
#include "engine/font/font_dict.h"
#include "engine/render/content/font_handle.h"

namespace vistrel {

namespace {

// The words appended to a description name for the descriptor's style
// flags, in this order.
struct StyleSuffix {
    uint32_t flag;
    const char16_t* word;
};
// Dash-joined suffixes for Type 1 key names. They are appended in table order, so a descriptor
// with both the kSerif and kItalic bits set gives "...-serif-italic" and never "...-italic-serif".
constexpr StyleSuffix kDashSuffixes[] = {
    {FontDescriptorDict::kSerif, u"-serif"},       {FontDescriptorDict::kItalic, u"-italic"},
    {FontDescriptorDict::kSymbolic, u"-symbol"},   {FontDescriptorDict::kAllCap, u"-all_cap"},
    {FontDescriptorDict::kSmallCap, u"-smallcap"}, {FontDescriptorDict::kFixedPitch, u"-monospace"},
};
// The comma-joined twin of kDashSuffixes for TrueType key names. It uses the same flag order, so
// the two key names of one dictionary differ only in their separators.
constexpr StyleSuffix kCommaSuffixes[] = {
    {FontDescriptorDict::kSerif, u",serif"},       {FontDescriptorDict::kItalic, u",italic"},
    {FontDescriptorDict::kSymbolic, u",symbol"},   {FontDescriptorDict::kAllCap, u",all_cap"},
    {FontDescriptorDict::kSmallCap, u",smallcap"}, {FontDescriptorDict::kFixedPitch, u",monospace"},
};

// The encoding name for a base encoding name, or empty.
const WString& knownEncoding(const PdfName& name) {
    // Pairs each name constant with the encoding string that is returned for it. The static table
    // is built once and holds references to the constants, not copies.
    static const struct {
        const NameConstant& name;
        const WStringConstant& encoding;
    } kEncodings[] = {
        {names::MacRomanEncoding, encodings::MacRomanEncoding},
        {names::WinAnsiEncoding, encodings::WinAnsiEncoding},
        {names::StandartEncoding, encodings::StandartEncoding},
    };
    // A linear scan where the first match wins. Any name outside these three, such as
    // /StandardEncoding, falls through to the empty result.
    for (const auto& entry : kEncodings) {
        if (entry.name.equals(&name))
            return entry.encoding;
    }
    return emptyWString();
}

// The sum and number of the /Widths entries.
struct WidthTotal {
    // The sum of the converted widths, in em units.
    double sum = 0.0;
    // The number of /Widths entries that were appended. The TrueType factory divides by it only
    // when it is above zero.
    int32_t count = 0;
};

// The widths per code in em units; empty when /Widths gives none.
bool fillWidths(const FontDict& font, DoubleArray& widths, WidthTotal& total) {
    // With no /Widths the array stays empty and the total stays at zero; this is success, not
    // failure. For example, "/FirstChar 32" alone gives zero widths.
    if (font.widths().empty())
        return true;
    // Pads with zeros up to firstChar so that index equals code. A negative firstChar pads
    // nothing, so the entries start at code 0.
    for (int32_t code = 0; code < font.firstChar(); ++code) {
        if (!widths.append(0.0))
            return false;
    }
    for (int32_t width : font.widths()) {
        // Converts 1/1000 em to em, so 500 becomes 0.5.
        const double w = width * 0.001;
        if (!widths.append(w))
            return false;
        total.sum += w;
        ++total.count;
    }
    // Fills up to 256 codes. When firstChar plus the entries already pass 256 nothing is added:
    // FirstChar 300 with two entries gives 302 widths.
    while (widths.count() < 256) {
        if (!widths.append(0.0))
            return false;
    }
    return true;
}

// What the Type 1 and TrueType factories share: names, widths, encoding and
// style suffixes. False when memory runs out.
bool describeSimpleFont(const FontDict& font, SimpleFontDescription& description, WString& outName,
                        const StyleSuffix (&suffixes)[6], WidthTotal& total,
                        bool& encodingNameGiven) {
    // Replaces any earlier content of outName with the kind prefix; for example, a Type 1
    // dictionary gives "PDF_T1: ".
    fontKindPrefix(font, outName);
    // Only a name counts. A /BaseFont string leaves both the out name and the key name without a
    // base font.
    if (PdfName* base = asName(font.get(names::BaseFont))) {
        // textValue keeps the leading '/', so taking the substring from index 1 drops it:
        // "/Helvetica-Bold" becomes "Helvetica-Bold".
        WString text = base->textValue().substr(1, base->textValue().size() - 1);
        if (!description.name().assign(text) || !outName.append(text))
            return false;
    }
    if (!fillWidths(font, description.widths(), total))
        return false;

    // The name is empty for unknown or absent base encodings, and nameGiven tells those two cases
    // apart for the TrueType default.
    FontEncodingChoice encoding = readFontEncoding(font);
    if (!description.encodingName().assign(encoding.name))
        return false;
    // Null when the encoding has no /Differences array.
    description.setDifferences(std::move(encoding.differences));
    encodingNameGiven = encoding.nameGiven;

    // Style suffixes are added only when a descriptor exists. A dictionary with no /BaseFont still
    // gets them, so its key name can start with the separator.
    if (FontDescriptorDict* descriptor = fontDescriptorOf(font)) {
        for (const StyleSuffix& suffix : suffixes) {
            if ((descriptor->flags() & suffix.flag) && !description.name().appendText(suffix.word))
                return false;
        }
    }
    // Lower-casing comes last, after the suffixes, so "/Helvetica" and "/HELVETICA" give equal key
    // names.
    description.name().toLower();
    return true;
}

}  // namespace

// An encoding dictionary supplies /BaseEncoding and /Differences. Any other value is tried as a
// base name itself, so a number or a string leaves the name empty with nameGiven false.
FontEncodingChoice readFontEncoding(const FontDict& font) {
    FontEncodingChoice choice;
    PdfObject* encoding = font.get(names::Encoding);
    PdfName* baseName = nullptr;
    if (EncodingDict* dict = asEncodingDict(encoding)) {
        baseName = asName(dict->get(names::BaseEncoding));
        if (PdfArray* differences = asArray(dict->get(names::Differences)))
            choice.differences.reset(new (std::nothrow) Differences(*differences));
    } else {
        baseName = asName(encoding);
    }
    // nameGiven is set for unknown names too, which stops the TrueType factory from applying its
    // default encoding.
    if (baseName) {
        choice.nameGiven = true;
        choice.name.assign(knownEncoding(*baseName));
    }
    return choice;
}

Ref<FontDescription> createType1Font(const FontSource& source, WString& outName) {
    FontDict* font = asFontDict(source.object());
    if (!font)
        return nullptr;
    // Null here means allocation failed; the caller then gets no description.
    auto description = makeRef<Type1FontDescription>();
    if (!description)
        return nullptr;
    WidthTotal total;
    bool encodingNameGiven = false;
    if (!describeSimpleFont(*font, *description, outName, kDashSuffixes, total,
                            encodingNameGiven)) {
        return nullptr;
    }
    // Compact (Type 1C) programs are held with the compact flag set and plain Type 1 programs
    // without it. Programs of any other kind, such as TrueType, are not held, so program() stays
    // null.
    if (FontDescriptorDict* descriptor = fontDescriptorOf(*font)) {
        if (FontProgram* program = descriptor->program()) {
            if (program->programKind() == FontProgram::kCompact)
                description->holdProgram(program, true);
            else if (program->programKind() == FontProgram::kType1)
                description->holdProgram(program, false);
        }
    }
    return description;
}

Ref<FontDescription> createTrueTypeFont(const FontSource& source, WString& outName) {
    FontDict* font = asFontDict(source.object());
    if (!font)
        return nullptr;
    auto description = makeRef<TrueTypeFontDescription>();
    if (!description)
        return nullptr;
    WidthTotal total;
    bool encodingNameGiven = false;
    if (!describeSimpleFont(*font, *description, outName, kCommaSuffixes, total,
                            encodingNameGiven)) {
        return nullptr;
    }
    if (FontDescriptorDict* descriptor = fontDescriptorOf(*font)) {
        if (FontProgram* program = descriptor->program()) {
            // Only a TrueType program is held; a Type 1 or compact program leaves program() null.
            if (program->programKind() == FontProgram::kTrueType)
                description->holdProgram(program);
        }
        // Descriptor metrics come in 1/1000 em units. Without a descriptor these four fields keep
        // their defaults.
        description->avgWidth = descriptor->avgWidth() * 0.001;
        description->maxWidth = descriptor->maxWidth() * 0.001;
        description->ascent = descriptor->ascent() * 0.001;
        // Descent is negated so that a /Descent of -200 becomes 0.2, a positive depth below the
        // baseline.
        description->descent = -double(descriptor->descent()) * 0.001;
    }
    // Falls back to the mean of the /Widths entries. For "/FirstChar 32 /Widths [300 500]" this
    // gives (0.3 + 0.5) / 2 = 0.4; the leading zeros from padding are not counted.
    if (description->avgWidth == 0.0 && total.count > 0)
        description->avgWidth = total.sum / total.count;
    // The default depends on the dictionary's own subtype, not on which factory runs: /TrueType
    // gets WinAnsiEncoding, and /Type1 or /Type0 gets StandartEncoding.
    if (!encodingNameGiven) {
        const WString& fallback = font->fontKind() == FontDict::kTrueType
                                      ? encodings::WinAnsiEncoding
                                      : encodings::StandartEncoding;
        if (!description->encodingName().assign(fallback))
            return nullptr;
    }
    return description;
}

Ref<FontDescription> createType3Font(const FontSource& source, WString& outName) {
    // The source must already be a Type3FontDescription; a bare Type 3 font dictionary gives null.
    const auto* type3 = dynamic_cast<const Type3FontDescription*>(source.description());
    if (!type3)
        return nullptr;
    outName.assignText(u"Type3 font");
    // The new description shares the source's font dictionary and interpreter, and takes a
    // reference to the dictionary.
    return makeRef<Type3FontDescription>(type3->fontDict(), type3->interpreter());
}

Ref<FontDescription> createType0Font(const FontSource& source, WString& outName) {
    FontDict* font = asFontDict(source.object());
    // Returns null while a composite substitute is being made.
    if (!font || font->fontKind() != FontDict::kType0 || makingCompositeSubstitute())
        return nullptr;
    auto description = makeRef<Type0FontDescription>(font);
    if (!description)
        return nullptr;
    fontKindPrefix(*font, outName);
    // Unlike the simple fonts, no style suffixes are added and nothing is lower-cased.
    if (PdfName* base = asName(font->get(names::BaseFont)))
        outName.append(base->textValue().substr(1, base->textValue().size() - 1));
    // The key name is the whole out name, kind prefix included.
    description->name().assign(outName);
    return description;
}

namespace {

// "Tf"'s making of a font: the descriptor's program is held while the font
// is made, since a purge of the document's objects in between (when memory
// runs short) can free the descriptor that holds it.
Ref<FontHandle> makeFontOfDict(PdfDict& fontDict, ContentInterpreter& interpreter) {
    FontDict* font = asFontDict(&fontDict);
    if (!font)
        return nullptr;
    const FontDescriptorDict* descriptor = fontDescriptorOf(*font);
    // held keeps the program alive until the function returns, which is after makeFont has
    // finished. With no descriptor or no program it holds nothing.
    const Ref<FontProgram> held =
        Ref<FontProgram>::share(descriptor ? descriptor->program() : nullptr);
    return font->makeFont(interpreter);
}

}  // namespace

// Each setter installs one hook.
void installFontDictionaryFactories() {
    setFontDictFactory(makeFontDict);
    setFontDescriptorFactory(makeFontDescriptor);
    setFontMaker(makeFontOfDict);
}

}  // namespace vistrel
