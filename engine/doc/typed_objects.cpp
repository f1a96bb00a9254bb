/*
 * Turns freshly parsed plain dictionaries, streams and four-number arrays into typed objects:
 * pages, pages nodes, actions, annotations, encodings, border styles, form XObjects and
 * rectangles. Functions, images, fonts and font descriptors are left to factories installed at run
 * time. installDocumentFactories hands the three create functions to the parser as its hooks, and
 * the set*Factory functions swap the global hooks in and out. Each create function gives back its
 * input unchanged when the input is not plain, matches no kind, or the typed result is not valid.
 * asAction and the as* helpers give typed views of objects already made.
 */
#include "engine/doc/typed_objects.h"

#include <utility>

#include "engine/constants/name_constants.h"
#include "engine/doc/pdf_page.h"
#include "engine/parser/object_parser.h"
#include "engine/parser/pdf_stream.h"

namespace vistrel {

namespace {

// Hooks stay null until their setter runs. While a hook is null, that kind of object stays plain:
// for example, a /Type /Font dictionary is returned as it was parsed.
FunctionFactory gFunctionFactory = nullptr;
ImageXObjectFactory gImageFactory = nullptr;
FontDictFactory gFontFactory = nullptr;
FontDictFactory gFontDescriptorFactory = nullptr;

// The name an entry holds directly (a reference to a name does not count).
const PdfName* nameEntry(const PdfDict& dict, const PdfObject& key) {
    return nameOf(dict.get(key));
}

bool sameName(const PdfName* name, const NameConstant& constant) {
    return name && constant.equals(name);
}

template <class T, class... Args>
ObjectRef makeTyped(Args&&... args) {
    return ObjectRef::adopt(new T(std::forward<Args>(args)...));
}

// The typed object made from a dictionary: its entries are taken over when
// nothing else holds it (a dictionary just parsed), else copied.
template <class T>
ObjectRef makeTypedFrom(const ObjectRef& object) {
    auto& dict = static_cast<PdfDict&>(*object);
    // Moving empties the source dictionary, so entries are taken over only when the caller's
    // reference is the only one; otherwise a second holder would see an emptied dictionary.
    if (object->refCount() == 1)
        return makeTyped<T>(std::move(dict));
    return makeTyped<T>(static_cast<const PdfDict&>(dict));
}

// /Subtype Text, Link, FreeText and Popup get their own codes; every other subtype becomes kOther.
int32_t annotationCode(const PdfName* subtype) {
    if (sameName(subtype, names::Text))
        return PdfAnnotation::kText;
    if (sameName(subtype, names::Link))
        return PdfAnnotation::kLink;
    if (sameName(subtype, names::FreeText))
        return PdfAnnotation::kFreeText;
    if (sameName(subtype, names::Popup))
        return PdfAnnotation::kPopup;
    return PdfAnnotation::kOther;
}

}  // namespace

// ---------------------------------------------------------------------------

PdfRectangle::PdfRectangle(const PdfArray& source) : PdfArray(source) {}

uint16_t PdfRectangle::classKind() const {
    return kClassRectangle;
}

WString PdfRectangle::typeName() const {
    WString name = PdfArray::typeName();
    name.append(u"{R}");
    return name;
}

PagesNode::PagesNode(const PdfDict& source) : PdfDict(source) {}
PagesNode::PagesNode(PdfDict&& source) : PdfDict(std::move(source)) {}

uint16_t PagesNode::classKind() const {
    return kClassPagesNode;
}

PdfAction::PdfAction(const PdfDict& source, int32_t actionKind)
    : PdfDict(source), actionKind_(actionKind) {}

uint16_t PdfAction::classKind() const {
    return kClassAction;
}

PdfAnnotation::PdfAnnotation(const PdfDict& source, int32_t subtypeCode)
    : PdfDict(source), subtype_(subtypeCode) {}

uint16_t PdfAnnotation::classKind() const {
    return kClassAnnotation;
}

// /Open is honoured only for Text and Popup annotations, and only when the stored value is a
// boolean object; any other value, or no value, reads as closed.
bool PdfAnnotation::openFlag() const {
    if (subtype_ != kText && subtype_ != kPopup)
        return false;
    const PdfObject* open = get(names::Open);
    return open && open->kind() == kKindBoolean && static_cast<const PdfBoolean*>(open)->value();
}

EncodingDict::EncodingDict(const PdfDict& source) : PdfDict(source) {}

uint16_t EncodingDict::classKind() const {
    return kClassEncoding;
}

// /S is matched against the five style names; a missing or unmatched /S leaves style_ at its
// default. /W is read as an integer whenever it is a number.
BorderStyle::BorderStyle(const PdfDict& source) : PdfDict(source) {
    if (const PdfName* s = nameEntry(*this, names::S)) {
        static const struct {
            const NameConstant& name;
            int32_t style;
        } kStyles[] = {
            {names::S, kSolid}, {names::D, kDashed},    {names::B, kBeveled},
            {names::I, kInset}, {names::U, kUnderline},
        };
        for (const auto& entry : kStyles) {
            if (sameName(s, entry.name)) {
                style_ = entry.style;
                break;
            }
        }
    }
    if (const PdfNumber* w = asNumber(get(names::W)))
        width_ = w->intValue();
}

uint16_t BorderStyle::classKind() const {
    return kClassBorderStyle;
}

// ---------------------------------------------------------------------------

void installDocumentFactories() {
    setTypedObjectFactory(createTypedObject);
    setStreamObjectFactory(createStreamObject);
    setRectangleFactory(createRectangle);
}

// Each setter returns the hook it replaced, so a caller can put it back later.
FunctionFactory setFunctionFactory(FunctionFactory factory) {
    FunctionFactory old = gFunctionFactory;
    gFunctionFactory = factory;
    return old;
}

ImageXObjectFactory setImageXObjectFactory(ImageXObjectFactory factory) {
    ImageXObjectFactory old = gImageFactory;
    gImageFactory = factory;
    return old;
}

FontDictFactory setFontDictFactory(FontDictFactory factory) {
    FontDictFactory old = gFontFactory;
    gFontFactory = factory;
    return old;
}

FontDictFactory setFontDescriptorFactory(FontDictFactory factory) {
    FontDictFactory old = gFontDescriptorFactory;
    gFontDescriptorFactory = factory;
    return old;
}

// Only plain dictionaries are considered. The function factory runs first with no stream, so a
// dictionary it accepts becomes a function whatever its /Type says.
ObjectRef createTypedObject(ObjectRef object) {
    if (!object || object->kind() != kKindDict || object->classKind() != kClassPlain)
        return object;
    const PdfDict& d = static_cast<const PdfDict&>(*object);

    if (gFunctionFactory) {
        if (ObjectRef function = gFunctionFactory(d, nullptr, nullptr))
            return function;
    }

    // /Type must be a name stored directly; without one, nothing is typed.
    const PdfName* type = nameEntry(d, names::Type);
    if (!type)
        return object;

    ObjectRef typed;
    if (sameName(type, names::Page)) {
        typed = makeTypedFrom<PdfPage>(object);
    } else if (sameName(type, names::Pages)) {
        typed = makeTypedFrom<PagesNode>(object);
    } else if (sameName(type, names::Action)) {
        // An action without a name in /S stays plain. /S /GoTo gives kGoTo; any other name gives
        // kOther.
        const PdfName* s = nameEntry(d, names::S);
        if (!s)
            return object;
        typed = makeTyped<PdfAction>(
            d, sameName(s, names::GoTo) ? PdfAction::kGoTo : PdfAction::kOther);
    } else if (sameName(type, names::Annot)) {
        const PdfName* subtype = nameEntry(d, names::Subtype);
        if (!subtype)
            return object;
        typed = makeTyped<PdfAnnotation>(d, annotationCode(subtype));
    } else if (sameName(type, names::Font)) {
        // With no font factory installed, typed stays null and the plain dictionary is returned
        // below.
        if (gFontFactory)
            typed = gFontFactory(d);
    } else if (sameName(type, names::FontDescriptor)) {
        if (gFontDescriptorFactory)
            typed = gFontDescriptorFactory(d);
    } else if (sameName(type, names::Encoding)) {
        typed = makeTyped<EncodingDict>(d);
    } else if (sameName(type, names::Border)) {
        typed = makeTyped<BorderStyle>(d);
    } else {
        return object;
    }
    // A typed object that fails its own validity check is dropped in favour of the plain one.
    if (typed && typed->valid())
        return typed;
    return object;
}

ObjectRef createStreamObject(ObjectRef object, InputStream* stream, const CryptKey* cryptKey) {
    if (!object || object->kind() != kKindDict || object->classKind() != kClassPlain)
        return object;
    const PdfDict& d = static_cast<const PdfDict&>(*object);

    // Unlike the dictionary path, a function made from a stream must also be valid before it is
    // used.
    if (gFunctionFactory) {
        ObjectRef function = gFunctionFactory(d, stream, cryptKey);
        if (function && function->valid())
            return function;
    }

    // /Type is optional in an external object's stream: without it /Subtype
    // alone decides.
    const PdfName* type = nameEntry(d, names::Type);
    // Both spellings of the type name are accepted. A /Type that is present but not a name enters
    // neither this branch nor the /PatternType test below.
    if (!d.get(names::Type) || sameName(type, names::XObject) || sameName(type, names::Xobject)) {
        const PdfName* subtype = nameEntry(d, names::Subtype);
        ObjectRef xobject;
        if (sameName(subtype, names::Image)) {
            if (gImageFactory)
                xobject = gImageFactory(d, stream, cryptKey);
        } else if (sameName(subtype, names::Form)) {
            xobject = makeTyped<FormXObject>(d, stream, cryptKey);
        }
        if (xobject && xobject->valid())
            return xobject;
    }

    // A tiling pattern is drawn as a form is: its content in its /BBox
    // under its /Resources. /Type is optional there too: without it
    // /PatternType 1 decides (writers such as cairo leave /Type out).
    bool tiling = sameName(type, names::Pattern);
    // /PatternType must be an integer 1; a real 1.0 fails isInteger and the stream is not treated
    // as a tiling pattern.
    if (!tiling && !d.get(names::Type)) {
        const PdfName patternType{WString(u"/PatternType")};
        const PdfNumber* n = asNumber(d.get(patternType));
        tiling = n && n->isInteger() && n->intValue() == 1;
    }
    if (tiling) {
        // The pattern is built as a FormXObject, so it must pass the same /BBox, /FormType and
        // /Matrix checks as a form.
        ObjectRef pattern = makeTyped<FormXObject>(d, stream, cryptKey);
        if (pattern && pattern->valid())
            return pattern;
    }

    // When no typed stream applies, a plain stream is made. If even that gives null, the bare
    // dictionary is returned.
    if (Ref<PdfStream> plain = makePlainStream(d, stream, cryptKey))
        return plain;
    return object;
}

// A rectangle needs exactly four entries, and each entry's kind must be number. For example, [0 0
// 612 792] qualifies, while [0 0 612] or [0 0 612 /A] stays a plain array.
ObjectRef createRectangle(ObjectRef object) {
    if (!object || object->kind() != kKindArray || object->classKind() != kClassPlain)
        return object;
    const PdfArray& a = static_cast<const PdfArray&>(*object);
    if (a.count() != 4)
        return object;
    for (int32_t i = 0; i < 4; ++i) {
        if (!a.at(i) || a.at(i)->kind() != kKindNumber)
            return object;
    }
    ObjectRef rectangle = makeTyped<PdfRectangle>(a);
    return rectangle ? rectangle : object;
}

// *created tells the caller whether a new PdfAction was made here (true) or an existing one was
// shared (false). A dictionary already typed as an action is shared. A plain dictionary holding
// both /S and /D becomes a new GoTo action, whatever /S names.
Ref<PdfAction> asAction(PdfObject* object, bool* created) {
    if (created)
        *created = false;
    PdfDict* d = asDict(object);
    if (!d)
        return nullptr;
    if (d->classKind() == kClassAction)
        return Ref<PdfAction>::share(static_cast<PdfAction*>(d));
    if (!d->get(names::S) || !d->get(names::D))
        return nullptr;
    Ref<PdfAction> action = makeRef<PdfAction>(*d, PdfAction::kGoTo);
    if (action && created)
        *created = true;
    return action;
}

// Makes no new object: the result is borrowed, or null for anything that is not already a typed
// action.
PdfAction* asActionObject(PdfObject* object) {
    PdfDict* d = asDict(object);
    return d && d->classKind() == kClassAction ? static_cast<PdfAction*>(d) : nullptr;
}

PdfAnnotation* asAnnotation(PdfObject* object) {
    PdfDict* d = asDict(object);
    return d && d->classKind() == kClassAnnotation ? static_cast<PdfAnnotation*>(d) : nullptr;
}

}  // namespace vistrel
