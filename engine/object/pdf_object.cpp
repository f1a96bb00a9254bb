/*
 * Implements reference-counted PDF value objects with equality, hashing and two text forms:
 * typeName for display, and text for writing out, optionally through a FileKey that encrypts
 * string bytes. When the last reference is released, the object goes through a thread-local
 * destruction queue, so freeing a deep container does not recurse through nested destructors while
 * the queue can grow. Each container walk (text, typeName, equals, setId, visit) holds an
 * ObjectNestingGuard, so a walk deeper than kMaxObjectNesting stops and yields a fallback result.
 * Arrays and dictionaries own one reference to each member and release them inside a
 * DestructionScope.
 */
#include "engine/object/pdf_object.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vistrel {

namespace {

// ---------------------------------------------------------------------------
// Destruction queue. The object whose last reference goes is destroyed at
// once; objects released while a destructor runs (members of a container, the
// target of a reference) wait in the queue and are destroyed afterwards by
// the outermost release, so destruction never nests.

// Trivially destructible: a thread-exit destructor would keep the engine
// library loaded until its thread ends. The outermost scope frees the items.
struct DestroyQueue {
    // Pending objects, held as raw pointers and owned by the queue until the outermost scope
    // deletes them.
    PdfObject** items = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    // True while some DestructionScope is open on this thread; while it is true, releases queue
    // objects instead of deleting them.
    bool draining = false;

    // Appends one object, doubling capacity from 64 (64, 128, 256 and so on). Returns false only
    // when realloc fails, which leaves the old array and count untouched so the caller can fall
    // back.
    bool push(PdfObject* object) {
        if (count == capacity) {
            size_t fresh = capacity ? capacity * 2 : 64;
            // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
            auto* grown = static_cast<PdfObject**>(std::realloc(items, fresh * sizeof(PdfObject*)));
            if (!grown)
                return false;
            items = grown;
            capacity = fresh;
        }
        items[count++] = object;
        return true;
    }
};

// One queue per thread, so releases on different threads never share or drain each other's pending
// objects.
thread_local DestroyQueue destroyQueue;

// While a scope is open, objects whose last reference goes are queued; the
// outermost scope destroys them (and whatever they release) when it closes.
class DestructionScope {
public:
    // Only the scope that found draining off is the outer one; inner scopes opened by destructors
    // during the drain do nothing on close.
    DestructionScope() : outer_(!destroyQueue.draining) { destroyQueue.draining = true; }
    ~DestructionScope() {
        if (!outer_)
            return;
        DestroyQueue& queue = destroyQueue;
        // Deleting an object can push more objects (its members) while draining is still true, so
        // the loop runs until none are left. Items and count are read again on each pass because a
        // push may realloc the array. Objects leave last in, first out.
        while (queue.count > 0) {
            PdfObject* next = queue.items[--queue.count];
            delete next;
        }
        // The storage is freed each time the outermost scope closes, so an idle thread holds no
        // queue memory.
        std::free(queue.items);
        queue.items = nullptr;
        queue.capacity = 0;
        queue.draining = false;
    }
    DestructionScope(const DestructionScope&) = delete;
    DestructionScope& operator=(const DestructionScope&) = delete;

private:
    bool outer_;
};

// Called once an object's count reaches zero. Inside a scope the object is queued. Outside one, a
// scope is opened around the delete, so everything the destructor releases is queued and destroyed
// before this returns.
void destroyObject(PdfObject* object) {
    if (destroyQueue.draining) {
        if (destroyQueue.push(object))
            return;
        delete object;  // no room to queue: destroy in place
        return;
    }
    DestructionScope scope;
    delete object;
}

// ---------------------------------------------------------------------------
// Nesting depth of the container walks in progress (text, equals, setId,
// visit). A walk that would go deeper than kMaxObjectNesting stops there.

thread_local int nestingDepth = 0;

using NestingGuard = ObjectNestingGuard;

// ---------------------------------------------------------------------------
// A growing run of UTF-16 units, made into a WString once at the end (the
// WString growth rule adds 32 units at a time, which would make long texts
// quadratic).

class TextBuilder {
public:
    TextBuilder() = default;
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;
    ~TextBuilder() { std::free(units_); }

    // Once a growth has failed, units are dropped silently; take then returns whatever was
    // gathered before the failure.
    void put(char16_t c) {
        if (reserve(1))
            units_[size_++] = c;
    }
    void put(const char16_t* text) {
        for (; *text; ++text)
            put(*text);
    }
    // Each byte is widened unchanged, so bytes 0x80-0xFF become U+0080-U+00FF rather than being
    // decoded as UTF-8.
    void put(const char* ascii) {
        for (; *ascii; ++ascii)
            put(static_cast<char16_t>(static_cast<unsigned char>(*ascii)));
    }
    // Goes through the counted form, so zero units inside the WString are copied too.
    void put(const WString& text) { put(text.chars(), static_cast<size_t>(text.size())); }
    void put(const char16_t* units, size_t n) {
        if (!reserve(n))
            return;
        std::memcpy(units_ + size_, units, n * sizeof(char16_t));
        size_ += n;
    }

    WString take() const { return makeWString(units_, size_); }

    // A WString of exactly these units (embedded zeros kept).
    static WString makeWString(const char16_t* units, size_t n) {
        // A count whose n + 1 would not fit in int32 gives an empty WString, as does any failed
        // step below.
        if (n >= static_cast<size_t>(INT32_MAX) - 1)
            return WString();
        WString result(static_cast<int32_t>(n));
        if (!result.setLength(static_cast<int32_t>(n + 1)))
            return WString();
        char16_t* out = result.data();
        if (!out)
            return WString();
        if (n)
            std::memcpy(out, units, n * sizeof(char16_t));
        out[n] = 0;
        return result;
    }

private:
    // Grows by doubling from the current capacity (or 64): a buffer of 64 units holding 60 that is
    // asked for 10 more becomes 128. A doubling that could overflow the byte count, or a failed
    // realloc, sets failed_.
    bool reserve(size_t n) {
        if (failed_)
            return false;
        if (size_ + n <= capacity_)
            return true;
        size_t fresh = capacity_ ? capacity_ : 64;
        while (fresh < size_ + n) {
            if (fresh > SIZE_MAX / 4) {
                failed_ = true;
                return false;
            }
            fresh *= 2;
        }
        auto* grown = static_cast<char16_t*>(std::realloc(units_, fresh * sizeof(char16_t)));
        if (!grown) {
            failed_ = true;
            return false;
        }
        units_ = grown;
        capacity_ = fresh;
        return true;
    }

    char16_t* units_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    // Sticky error flag; it is never cleared, and once it is set every reserve fails.
    bool failed_ = false;
};

WString asciiWString(const char* ascii) {
    TextBuilder b;
    b.put(ascii);
    return b.take();
}

// "%d"
void putInt(TextBuilder& b, int32_t value) {
    // 16 bytes cover the longest int32, "-2147483648" (11 characters), plus the terminator.
    char buffer[16];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    *r.ptr = 0;
    b.put(buffer);
}

// "%f": at least one digit before the point, six after; locale-independent.
void putReal(TextBuilder& b, double value) {
    // Fixed notation of the largest double needs 309 integer digits plus sign, point and six
    // decimals, which fits in 400; one byte is held back for the terminator written below.
    // Example: 1.5 gives "1.500000".
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) {
        b.put("0.000000");
        return;
    }
    *r.ptr = 0;
    b.put(buffer);
}

// Texts equal up to the first zero unit.
bool textsEqual(const char16_t* a, const char16_t* b) {
    // Both pointers must be non-null. Texts that differ only after an embedded zero compare equal.
    for (;; ++a, ++b) {
        if (*a != *b)
            return false;
        if (*a == 0)
            return true;
    }
}

// Members of two containers match when both are absent or both are equal.
bool sameMember(const PdfObject* mine, const PdfObject* theirs) {
    // Example: two absent members match, but an absent member and a PdfNull object do not.
    if (!mine || !theirs)
        return mine == theirs;
    return mine->equals(theirs);
}

}  // namespace

// Only a guard that took a level gives it back, so a refused guard leaves the depth unchanged;
// callers test ok() and stop when it is false.
ObjectNestingGuard::ObjectNestingGuard() : ok_(nestingDepth < kMaxObjectNesting) {
    if (ok_)
        ++nestingDepth;
}

ObjectNestingGuard::~ObjectNestingGuard() {
    if (ok_)
        --nestingDepth;
}

// ---------------------------------------------------------------------------
// PdfObject

PdfObject::PdfObject(const PdfObject& source, bool takeValid)
    : valid_(takeValid ? source.valid_ : false),
      number_(source.number_),
      generation_(source.generation_) {}

PdfObject::~PdfObject() = default;

// A constant object is never freed: reaching zero restores kConstantRefCount instead, so surplus
// releases cannot destroy a shared literal.
void PdfObject::release() {
    if (--refCount_ != 0)
        return;
    if (constant_) {
        refCount_ = kConstantRefCount;
        return;
    }
    destroyObject(this);
}

void PdfObject::makeConstant() {
    refCount_ = kConstantRefCount;
    constant_ = true;
}

// Plain values hold no members; false tells the caller that nothing was freed.
bool PdfObject::visit(int32_t) {
    return false;
}
PdfObject* PdfObject::direct() {
    return this;
}
uint16_t PdfObject::kind() const {
    return 0;
}
uint16_t PdfObject::classKind() const {
    return kClassPlain;
}

uint32_t PdfObject::hashTag() const {
    // The kind fills the low five bits and valid sets bit 5; these six bits go to the top of the
    // hash. Example: kind 3 and valid give (3 | 32) << 26 = 0x8C000000. Subclasses OR their own
    // bits into the lower 26.
    uint32_t tag = (static_cast<uint32_t>(kind()) | (valid_ ? 32u : 0u)) & 63u;
    return tag << 26;
}

uint32_t PdfObject::hash() const {
    return hashTag();
}

ObjectId PdfObject::getId() const {
    return ObjectId{number_, generation_};
}

// The flag only matters to containers, which pass the id down to their members.
void PdfObject::setId(int32_t number, int32_t generation, bool) {
    number_ = number;
    generation_ = generation;
}

// ---------------------------------------------------------------------------
// PdfNull

PdfNull::PdfNull() {
    setValid(true);
}

uint16_t PdfNull::kind() const {
    return kKindNull;
}

bool PdfNull::equals(const PdfObject* other) const {
    // Any valid null matches any other valid null.
    return other && other->valid() == valid() && other->kind() == kind();
}

WString PdfNull::typeName() const {
    return asciiWString("Null");
}
WString PdfNull::text(const FileKey*) const {
    return asciiWString("null");
}

// ---------------------------------------------------------------------------
// PdfBoolean

PdfBoolean::PdfBoolean(bool value) : value_(value) {
    setValid(true);
}

// Returns the previous value.
bool PdfBoolean::setValue(bool value) {
    bool old = value_;
    value_ = value;
    return old;
}

uint16_t PdfBoolean::kind() const {
    return kKindBoolean;
}

bool PdfBoolean::equals(const PdfObject* other) const {
    if (!other || other->valid() != valid() || other->kind() != kind())
        return false;
    return static_cast<const PdfBoolean*>(other)->value_ == value_;
}

// The 16-bit truth value sign-extended: true is 0xFFFF, so all low bits set.
uint32_t PdfBoolean::hash() const {
    // So true hashes to 0xFFFFFFFF whatever the tag, and false hashes to the tag alone.
    return hashTag() | (value_ ? 0xFFFFFFFFu : 0u);
}

WString PdfBoolean::typeName() const {
    return asciiWString(value_ ? "True" : "False");
}
WString PdfBoolean::text(const FileKey*) const {
    return asciiWString(value_ ? "true" : "false");
}

// ---------------------------------------------------------------------------
// PdfNumber

int32_t truncateToInt(double value) {
    // NaN is the only value unequal to itself, and it maps to 0. Out-of-range values saturate and
    // the rest truncate toward zero: 2.9 gives 2, -2.9 gives -2, 3e9 gives INT32_MAX.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Both forms are kept in step, so the integer and real readings answer for either kind of number.
PdfNumber::PdfNumber(int32_t value) : isInteger_(true), intValue_(value), realValue_(value) {
    setValid(true);
}

// A real also keeps its truncated integer; for example, 7.8 stores 7.
PdfNumber::PdfNumber(double value)
    : isInteger_(false), intValue_(truncateToInt(value)), realValue_(value) {
    setValid(true);
}

// Returns the previous integer value and switches the number to the integer form.
int32_t PdfNumber::setInt(int32_t value) {
    int32_t old = intValue_;
    isInteger_ = true;
    intValue_ = value;
    realValue_ = value;
    return old;
}

// Returns the previous real value; for a number that was an integer, this is that integer as a
// double.
double PdfNumber::setReal(double value) {
    double old = realValue_;
    isInteger_ = false;
    realValue_ = value;
    intValue_ = truncateToInt(value);
    return old;
}

uint16_t PdfNumber::kind() const {
    return kKindNumber;
}

bool PdfNumber::equals(const PdfObject* other) const {
    if (!other || other->valid() != valid() || other->kind() != kind())
        return false;
    const auto* n = static_cast<const PdfNumber*>(other);
    // An integer and a real never match, so 1 and 1.0 are unequal.
    if (n->isInteger_ != isInteger_)
        return false;
    if (isInteger_)
        return n->intValue_ == intValue_;
    // Two reals match when neither is less than the other, so 0.0 and -0.0 are equal here.
    return !(realValue_ < n->realValue_) && !(n->realValue_ < realValue_);
}

uint32_t PdfNumber::hash() const {
    // For integers, bits 25 to 31 are all set, covering the tag's high bits. The low 14 bits come
    // from the integer value: 20000 gives 20000 & 0x3FFF = 3616. Reals hash by their truncated
    // integer, so 2.5 and 2.9 share those bits.
    uint32_t flag = isInteger_ ? 0xFFFFFFFFu : 0u;
    return hashTag() | (flag << 25) | (static_cast<uint32_t>(intValue_) & 0x3FFFu);
}

// Integers print as "%d" and reals as "%f": 42 gives "42", and 42.0 gives "42.000000".
WString PdfNumber::typeName() const {
    TextBuilder b;
    if (isInteger_) {
        putInt(b, intValue_);
    } else {
        putReal(b, realValue_);
    }
    return b.take();
}

WString PdfNumber::text(const FileKey*) const {
    return typeName();
}

// ---------------------------------------------------------------------------
// PdfString, PdfName, PdfKeyword

PdfString::PdfString() {
    setValid(true);
}

PdfString::PdfString(const WString& text) : text_(text) {
    setValid(true);
}

PdfString::PdfString(WString&& text) : text_(std::move(text)) {
    setValid(true);
}

// With kZeroTerminated the length is measured with strlen. Each byte becomes one UTF-16 unit of
// the same value. A null pointer, a zero count or a count too large for int32 leaves the text
// empty; the object is marked valid in every case.
PdfString::PdfString(const uint8_t* bytes, size_t count) {
    if (count == kZeroTerminated) {
        count = bytes ? std::strlen(reinterpret_cast<const char*>(bytes)) : 0;
    }
    if (bytes && count > 0 && count < static_cast<size_t>(INT32_MAX) - 1) {
        WString text(static_cast<int32_t>(count));
        if (text.setLength(static_cast<int32_t>(count + 1))) {
            if (char16_t* out = text.data()) {
                for (size_t i = 0; i < count; ++i)
                    out[i] = bytes[i];
                out[count] = 0;
                text_ = std::move(text);
            }
        }
    }
    setValid(true);
}

// Keeps the source's valid flag, unlike the container copies, which always set their own.
PdfString::PdfString(const PdfString& source) : PdfObject(source, true), text_(source.text_) {}

// Does not set valid; the constant classes below set it after construction.
PdfString::PdfString(LiteralTag, const char16_t* literal) : text_(literal, WString::kConstant) {}

const char16_t* PdfString::chars() const {
    return text_.chars();
}
size_t PdfString::size() const {
    return static_cast<size_t>(text_.size());
}

uint16_t PdfString::kind() const {
    return kKindString;
}

bool PdfString::equals(const PdfObject* other) const {
    if (!other || other->valid() != valid() || other->kind() != kind())
        return false;
    // Every object of kinds 4, 5 and 12 is a PdfString.
    return textsEqual(text_.chars(), static_cast<const PdfString*>(other)->text_.chars());
}

uint32_t PdfString::hash() const {
    // Only 15 bits of the WString hash are kept below the tag.
    return hashTag() | (text_.hash() & 0x7FFFu);
}

// The display form wraps the raw text in parentheses without escaping, e.g. "(ab)".
WString PdfString::typeName() const {
    TextBuilder b;
    b.put(u'(');
    b.put(text_);
    b.put(u')');
    return b.take();
}

// Produces a literal string token. Example: "a(b" gives "(a\(b)". The single unit 0x20AC gives the
// bytes FE FF 20 AC, each written as one unit, with 0x20 appearing as a space.
WString PdfString::text(const FileKey* key) const {
    const char16_t* units = text_.chars();
    const size_t n = static_cast<size_t>(text_.size());
    // A text that begins with the characters FE FF would read back as UTF-16
    // if written byte for byte; it takes the wide form as well.
    bool wide = n >= 2 && units[0] == 0xFE && units[1] == 0xFF;
    // Scanning stops at the first unit above 0xFF; one such unit makes the whole text two-byte.
    for (size_t i = 0; i < n && !wide; ++i) {
        if (units[i] > 0xFF)
            wide = true;
    }

    // The bytes to write: one per character, or FE FF and UTF-16BE when some
    // character does not fit in a byte.
    std::vector<uint8_t> bytes(wide ? 2 + 2 * n : n);
    if (wide) {
        bytes[0] = 0xFE;
        bytes[1] = 0xFF;
        for (size_t i = 0; i < n; ++i) {
            // High byte first: 0x20AC becomes 0x20 then 0xAC.
            bytes[2 + 2 * i] = static_cast<uint8_t>(units[i] >> 8);
            bytes[3 + 2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
        }
    } else {
        for (size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<uint8_t>(units[i]);
    }
    // Encryption uses this object's number and generation and may change the byte count, which is
    // why the length is read again afterwards.
    if (key)
        key->encryptString(getId(), bytes);
    const size_t byteCount = bytes.size();

    TextBuilder b;
    b.put(u'(');
    for (size_t i = 0; i < byteCount; ++i) {
        // Each byte is put as a unit from 0 to 255. Bytes other than the eight escaped ones,
        // including other controls and zero, are written unchanged.
        char16_t c = bytes[i];
        switch (c) {
            case u'\n':
                b.put(u"\\n");
                break;
            case u'\r':
                b.put(u"\\r");
                break;
            case u'\b':
                b.put(u"\\b");
                break;
            case u'\t':
                b.put(u"\\t");
                break;
            case u'\f':
                b.put(u"\\f");
                break;
            case u'\\':
                b.put(u"\\\\");
                break;
            case u'(':
                b.put(u"\\(");
                break;
            case u')':
                b.put(u"\\)");
                break;
            default:
                b.put(c);
                break;
        }
    }
    b.put(u')');
    return b.take();
}

PdfName::PdfName() = default;
PdfName::PdfName(const WString& text) : PdfString(text) {}
PdfName::PdfName(WString&& text) : PdfString(std::move(text)) {}
PdfName::PdfName(const PdfName& source) : PdfString(source) {}

uint16_t PdfName::kind() const {
    return kKindName;
}
// The display form of a name is its stored text as it stands.
WString PdfName::typeName() const {
    return text_;
}
namespace {

// Characters a name cannot hold as they are: white space and other controls,
// delimiters, the number sign and everything outside printable ASCII.
bool needsNameEscape(char16_t c) {
    // Example: space (0x20), DEL (0x7F) and é (0xE9) all need escapes; letters, digits and '.' do
    // not.
    if (c < 0x21 || c > 0x7E)
        return true;
    switch (c) {
        case u'#':
        case u'(':
        case u')':
        case u'<':
        case u'>':
        case u'[':
        case u']':
        case u'{':
        case u'}':
        case u'/':
        case u'%':
            return true;
        default:
            return false;
    }
}

void putNameByte(TextBuilder& b, uint8_t byte) {
    // Uses upper-case hex digits: byte 0x20 becomes "#20".
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    b.put(u'#');
    b.put(kHex[byte >> 4]);
    b.put(kHex[byte & 15]);
}

}  // namespace

// The tokenizer turns #xx escapes into characters; written back, such
// characters are escaped again so that the name reads back the same.
WString PdfName::text(const FileKey*) const {
    const char16_t* units = text_.chars();
    const int32_t n = text_.size();
    // Only a name that begins with the solidus went through the tokenizer's
    // escape decoding; a run that merely began like a number did not, and is
    // written as it was read.
    bool plain = true;
    // Text that does not start with '/' keeps plain true and is returned unchanged, even if it
    // holds such characters.
    if (n > 0 && units[0] == u'/') {
        for (int32_t i = 1; i < n && plain; ++i)
            plain = !needsNameEscape(units[i]);
    }
    if (plain)
        return text_;

    TextBuilder b;
    int32_t i = 0;
    // The leading solidus is written as it is; escaping starts after it.
    if (n > 0 && units[0] == u'/') {
        b.put(u'/');
        i = 1;
    }
    for (; i < n; ++i) {
        char16_t c = units[i];
        if (!needsNameEscape(c)) {
            b.put(c);
        } else if (c <= 0xFF) {
            putNameByte(b, static_cast<uint8_t>(c));
        } else if (c < 0x800) {  // beyond a byte: its UTF-8 bytes
            putNameByte(b, static_cast<uint8_t>(0xC0 | (c >> 6)));
            putNameByte(b, static_cast<uint8_t>(0x80 | (c & 0x3F)));
        } else {
            // Units from 0x800 up give three bytes: € (0x20AC) gives "#E2#82#AC". Each unit is
            // encoded on its own.
            putNameByte(b, static_cast<uint8_t>(0xE0 | (c >> 12)));
            putNameByte(b, static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            putNameByte(b, static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
    }
    return b.take();
}

PdfKeyword::PdfKeyword() = default;
PdfKeyword::PdfKeyword(const WString& text) : PdfString(text) {}
PdfKeyword::PdfKeyword(WString&& text) : PdfString(std::move(text)) {}
PdfKeyword::PdfKeyword(const PdfKeyword& source) : PdfString(source) {}

uint16_t PdfKeyword::kind() const {
    return kKindKeyword;
}
WString PdfKeyword::typeName() const {
    return text_;
}
// Keywords are written back exactly as stored, with no escaping.
WString PdfKeyword::text(const FileKey*) const {
    return text_;
}

// Constants are shared literals. makeConstant pins the reference count, and the hash is computed
// once into hash_ by calling PdfString::hash directly, bypassing any override.
NameConstant::NameConstant(const char16_t* literal) : PdfName(LiteralTag{}, literal) {
    makeConstant();
    setValid(true);
    hash_ = PdfString::hash();
}

// Same as the name constant, for keywords.
KeywordConstant::KeywordConstant(const char16_t* literal) : PdfKeyword(LiteralTag{}, literal) {
    makeConstant();
    setValid(true);
    hash_ = PdfString::hash();
}

// ---------------------------------------------------------------------------
// PdfArray

PdfArray::PdfArray() {
    setValid(true);
}

// Shallow copy: the new array shares the source's member objects, takes one more reference on
// each, and is always valid.
PdfArray::PdfArray(const PdfArray& source) : PdfObject(source, false), items_(source.items_) {
    for (PdfObject* item : items_) {
        if (item)
            item->addRef();
    }
    setValid(true);
}

PdfArray::~PdfArray() {
    clear();
}

// The array takes the reference only when the append succeeds; on failure the reference stays with
// the ObjectRef, which releases it.
bool PdfArray::append(ObjectRef object) {
    if (!items_.append(object.get()))
        return false;
    (void)object.detach();
    return true;
}

// An out-of-range index returns false, and the ObjectRef releases the object. The new object is
// stored before the old one is released, so setting an item to the object already there keeps it
// alive.
bool PdfArray::set(int32_t i, ObjectRef object) {
    if (i < 0 || i >= count())
        return false;
    PdfObject* old = items_[i];
    items_[i] = object.detach();
    releaseRef(old);
    return true;
}

void PdfArray::clear() {
    DestructionScope scope;  // nothing is destroyed before the array is empty
    for (PdfObject* item : items_)
        releaseRef(item);
    items_.clear();
}

// Matching uses equals, not identity, so an equal copy counts as contained; empty slots never
// match.
bool PdfArray::contains(const PdfObject* object) const {
    for (const PdfObject* item : items_) {
        if (item && item->equals(object))
            return true;
    }
    return false;
}

// visiting_ marks an array already on the walk, so a cycle through it returns false instead of
// looping. Each member gets the same level, and the result is true when any member reports
// something freed.
bool PdfArray::visit(int32_t level) {
    if (visiting_)
        return false;
    NestingGuard guard;
    if (!guard.ok())
        return false;
    visiting_ = true;
    bool freed = false;
    for (int32_t i = 0; i < items_.count(); ++i) {
        if (PdfObject* item = items_[i])
            freed |= item->visit(level);
    }
    visiting_ = false;
    return freed;
}

uint16_t PdfArray::kind() const {
    return kKindArray;
}

bool PdfArray::equals(const PdfObject* other) const {
    if (!other || other->valid() != valid() || other->kind() != kind())
        return false;
    const auto* a = static_cast<const PdfArray*>(other);
    // Counts are compared before a nesting level is taken; past the limit, arrays compare unequal.
    if (a->count() != count())
        return false;
    NestingGuard guard;
    if (!guard.ok())
        return false;
    for (int32_t i = 0; i < count(); ++i) {
        if (!sameMember(items_[i], a->items_[i]))
            return false;
    }
    return true;
}

uint32_t PdfArray::hash() const {
    // The low 15 bits of the count go under the tag, so arrays of equal length hash alike whatever
    // they hold.
    return hashTag() | (static_cast<uint32_t>(count()) & 0x7FFFu);
}

// Example: an array of 1 and /A gives "[1, /A]". An empty slot shows as "Null", and past the
// nesting limit the whole array shows as "Null".
WString PdfArray::typeName() const {
    NestingGuard guard;
    if (!guard.ok())
        return asciiWString("Null");
    TextBuilder b;
    b.put(u'[');
    for (int32_t i = 0; i < count(); ++i) {
        if (i > 0)
            b.put(u", ");
        const PdfObject* item = items_[i];
        if (item) {
            b.put(item->typeName());
        } else {
            b.put(u"Null");
        }
    }
    b.put(u']');
    return b.take();
}

WString PdfArray::text(const FileKey* key) const {
    NestingGuard guard;
    if (!guard.ok())
        return asciiWString("null");
    TextBuilder b;
    // Example: three numbers give "[ 1 2 3 ]". After the items at index 16, 32 and so on, a
    // carriage return follows the space, so long arrays are split into lines.
    b.put(u"[ ");
    for (int32_t i = 0; i < count(); ++i) {
        const PdfObject* item = items_[i];
        if (item) {
            b.put(item->text(key));
        } else {
            b.put(u"null");
        }
        b.put(u' ');
        if (i > 0 && i % 16 == 0)
            b.put(u'\r');
    }
    b.put(u']');
    return b.take();
}

// Records the id on the array and, when recursive, on every member down to the nesting limit.
void PdfArray::setId(int32_t number, int32_t generation, bool recursive) {
    PdfObject::setId(number, generation, recursive);
    if (!recursive)
        return;
    NestingGuard guard;
    if (!guard.ok())
        return;
    for (int32_t i = 0; i < count(); ++i) {
        if (PdfObject* item = items_[i])
            item->setId(number, generation, true);
    }
}

// ---------------------------------------------------------------------------
// PdfDict

PdfDict::PdfDict() : table_(nullptr, 64, 64, 0.75) {
    setValid(true);
}

// Copies keys and values by reference, adding one reference for each inserted entry. An entry that
// cannot be inserted is skipped, takes no extra reference, and marks the copy invalid.
PdfDict::PdfDict(const PdfDict& source)
    : PdfObject(source, false),
      table_(nullptr, source.table_.bucketCount() / 2, source.table_.growth(),
             source.table_.loadFactor()) {
    bool complete = true;
    for (const auto& node : source.table_) {
        if (table_.insert(node.key, node.value)) {
            node.key->addRef();
            if (node.value)
                node.value->addRef();
        } else {
            complete = false;
        }
    }
    setValid(complete);
}

// Takes the entries through takeAsCopy. The source's valid flag is not taken, and the result is
// marked valid.
PdfDict::PdfDict(PdfDict&& source) noexcept
    : PdfObject(source, false), table_(nullptr, 64, 64, 0.75) {
    table_.takeAsCopy(source.table_);
    setValid(true);
}

PdfDict::~PdfDict() {
    releaseEntries();
}

int32_t PdfDict::size() const {
    return table_.count();
}

PdfObject* PdfDict::get(const PdfObject& key) const {
    return table_.get(&key);
}

// A null key is rejected and the value is released by its ObjectRef. For an existing key, the
// stored key object is kept and only the value is swapped; the old value is released after the new
// one is stored.
bool PdfDict::put(ObjectRef key, ObjectRef value) {
    if (!key)
        return false;
    if (auto* node = table_.find(key.get())) {
        PdfObject* old = node->value;
        node->value = value.detach();
        releaseRef(old);
        return true;  // the given key is released by its Ref
    }
    // Both references are kept only after a successful insert; otherwise the ObjectRefs release
    // them.
    if (!table_.insert(key.get(), value.get()))
        return false;
    (void)key.detach();
    (void)value.detach();
    return true;
}

// In each entry the value is released before its key; the scope holds all destruction until the
// table is cleared.
void PdfDict::releaseEntries() {
    DestructionScope scope;  // nothing is destroyed before the table is empty
    for (auto& node : table_) {
        releaseRef(node.value);
        releaseRef(node.key);
    }
    table_.clear();
}

// Works like the array walk, but over values only; keys are never visited.
bool PdfDict::visit(int32_t level) {
    if (visiting_)
        return false;
    NestingGuard guard;
    if (!guard.ok())
        return false;
    visiting_ = true;
    bool freed = false;
    for (auto& node : table_) {
        if (node.value)
            freed |= node.value->visit(level);
    }
    visiting_ = false;
    return freed;
}

uint16_t PdfDict::kind() const {
    return kKindDict;
}

bool PdfDict::equals(const PdfObject* other) const {
    if (!other || other->valid() != valid() || other->kind() != kind())
        return false;
    // Sizes are compared before the nesting guard, so dictionaries of different size are unequal
    // without a walk.
    const auto* d = static_cast<const PdfDict*>(other);
    if (d->size() != size())
        return false;
    NestingGuard guard;
    if (!guard.ok())
        return false;
    // Entries are paired in each table's iteration order, key with key and value with value.
    auto mine = table_.begin();
    auto theirs = d->table_.begin();
    for (; mine != table_.end() && theirs != d->table_.end(); ++mine, ++theirs) {
        if (!mine->key->equals(theirs->key))
            return false;
        if (!sameMember(mine->value, theirs->value))
            return false;
    }
    return true;
}

uint32_t PdfDict::hash() const {
    return hashTag() | (static_cast<uint32_t>(size()) & 0x7FFFu);
}

// Example: a dictionary of /A 1 and /B true gives "<</A, 1, /B, True>>", with keys and values
// alike separated by ", ".
WString PdfDict::typeName() const {
    NestingGuard guard;
    if (!guard.ok())
        return asciiWString("Null");
    TextBuilder b;
    b.put(u"<<");
    bool first = true;
    for (const auto& node : table_) {
        if (!first)
            b.put(u", ");
        first = false;
        b.put(node.key->typeName());
        b.put(u", ");
        if (node.value) {
            b.put(node.value->typeName());
        } else {
            b.put(u"Null");
        }
    }
    b.put(u">>");
    return b.take();
}

// Example: a dictionary holding /A 1 gives "<<\r/A 1 \r>>", and each further entry starts with a
// carriage return. Keys and values are both written through text with the same FileKey.
WString PdfDict::text(const FileKey* key) const {
    NestingGuard guard;
    if (!guard.ok())
        return asciiWString("null");
    TextBuilder b;
    b.put(u"<<\r");
    bool first = true;
    for (const auto& node : table_) {
        if (!first)
            b.put(u'\r');
        first = false;
        b.put(node.key->text(key));
        b.put(u' ');
        if (node.value) {
            b.put(node.value->text(key));
        } else {
            b.put(u"null");
        }
        b.put(u' ');
    }
    b.put(u"\r>>");
    return b.take();
}

// Works like the array form but passes the id to values only; key objects keep their own ids.
void PdfDict::setId(int32_t number, int32_t generation, bool recursive) {
    PdfObject::setId(number, generation, recursive);
    if (!recursive)
        return;
    NestingGuard guard;
    if (!guard.ok())
        return;
    for (auto& node : table_) {
        if (node.value)
            node.value->setId(number, generation, true);
    }
}

// ---------------------------------------------------------------------------
// Typed casts and helpers

namespace {
// Resolves through direct() first, which for a plain object is the object itself, then checks the
// kind. A wrong kind, a null input or a null result gives nullptr.
template <class T>
T* castByKind(PdfObject* object, uint16_t wanted) {
    if (!object)
        return nullptr;
    PdfObject* d = object->direct();
    return d && d->kind() == wanted ? static_cast<T*>(d) : nullptr;
}
// Same as above, but checks classKind, which is kClassPlain unless a subclass overrides it.
template <class T>
T* castByClassKind(PdfObject* object, uint16_t wanted) {
    if (!object)
        return nullptr;
    PdfObject* d = object->direct();
    return d && d->classKind() == wanted ? static_cast<T*>(d) : nullptr;
}
}  // namespace

PdfNumber* asNumber(PdfObject* object) {
    return castByKind<PdfNumber>(object, kKindNumber);
}
PdfName* asName(PdfObject* object) {
    return castByKind<PdfName>(object, kKindName);
}
PdfString* asString(PdfObject* object) {
    return castByKind<PdfString>(object, kKindString);
}
PdfArray* asArray(PdfObject* object) {
    return castByKind<PdfArray>(object, kKindArray);
}
PdfDict* asDict(PdfObject* object) {
    return castByKind<PdfDict>(object, kKindDict);
}
PdfKeyword* asKeyword(PdfObject* object) {
    return castByKind<PdfKeyword>(object, kKindKeyword);
}
// Only an object whose classKind is kClassRectangle qualifies; its kind is not checked.
PdfArray* asRectangle(PdfObject* object) {
    return castByClassKind<PdfArray>(object, kClassRectangle);
}
PdfDict* asPagesNode(PdfObject* object) {
    return castByClassKind<PdfDict>(object, kClassPagesNode);
}
PdfDict* asBorderStyle(PdfObject* object) {
    return castByClassKind<PdfDict>(object, kClassBorderStyle);
}

// Compares the lengths and then every unit, so unlike the zero-terminated comparison above, units
// after an embedded zero count.
bool wideStringEquals(const WString& a, const WString& b) {
    return a.length() == b.length() &&
           std::memcmp(a.chars(), b.chars(), sizeof(char16_t) * size_t(a.length())) == 0;
}

// These three test the kind on the object itself, without direct(), unlike the as- functions.
const PdfName* nameOf(const PdfObject* object) {
    return object && object->kind() == kKindName ? static_cast<const PdfName*>(object) : nullptr;
}

const PdfString* stringOf(const PdfObject* object) {
    return object && object->kind() == kKindString ? static_cast<const PdfString*>(object)
                                                   : nullptr;
}

const PdfNumber* numberOf(const PdfObject* object) {
    return object && object->kind() == kKindNumber ? static_cast<const PdfNumber*>(object)
                                                   : nullptr;
}

// A real gives its truncated integer (3.7 gives 3); anything that is not a number gives fallback.
int32_t intOf(const PdfObject* object, int32_t fallback) {
    const PdfNumber* number = numberOf(object);
    return number ? number->intValue() : fallback;
}

// Resolves through direct() before reading, so it accepts whatever asNumber accepts.
int32_t asInt(PdfObject* object, int32_t fallback) {
    return intOf(asNumber(object), fallback);
}

void setMatrix(Matrix& m, double a, double b, double c, double d, double e, double f) {
    m = Matrix{a, b, c, d, e, f};
}

}  // namespace vistrel
