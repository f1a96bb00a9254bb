#include "engine/parser/pdf_document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/constants/keyword_constants.h"
#include "engine/constants/name_constants.h"
#include "engine/parser/object_stream.h"
#include "engine/parser/pdf_stream.h"
#include "engine/parser/xref_stream.h"

namespace vistrel {

namespace {

// Object streams decoded for a document amount to at most this many times
// the file's size (or the cache's default allowance when more).
constexpr size_t kObjectStreamExpansion = 16;

bool isKeyword(const PdfObject* o, const char16_t* text) {
    return o && o->kind() == kKindKeyword &&
           static_cast<const PdfKeyword*>(o)->textValue().equalsText(text);
}

bool isInteger(const PdfObject* o) {
    const PdfNumber* n = numberOf(o);
    return n && n->isInteger();
}

// The low byte of each character.
std::vector<uint8_t> bytesOf(const WString& text) {
    std::vector<uint8_t> out(size_t(text.size()));
    for (int32_t i = 0; i < text.size(); ++i)
        out[size_t(i)] = uint8_t(text.at(i));
    return out;
}

}  // namespace

// ---------------------------------------------------------------- StandardFileKey

void StandardFileKey::encryptString(ObjectId id, std::vector<uint8_t>& bytes) const {
    CryptKey::encrypt(key_.objectKey(key_.stringMethod(), id.number, id.generation), bytes);
}

// ---------------------------------------------------------------- XrefTable

XrefTable::XrefTable(int32_t count) {
    if (count > 0)
        grow(count);
}

bool XrefTable::grow(int32_t n) {
    if (n <= count())
        return true;
    // Growth by doubling keeps many small subsections linear.
    if (size_t(n) > entries_.capacity()) {
        size_t want = std::max(size_t(n), entries_.capacity() * 2);
        entries_.reserve(want);
    }
    entries_.resize(size_t(n));
    return true;
}

int64_t XrefTable::offsetOf(int32_t n) const {
    const XrefEntry* e = entry(n);
    return e ? e->offset : kXrefUnset;
}

bool XrefTable::setCached(int32_t n, PdfObject* object) {
    if (n >= count() || n < -1)
        return false;
    if (n == -1) {
        if (!object)
            return false;
        if (entries_.empty()) {
            // A table without entry 0: make the free-list head first.
            grow(1);
            entries_[0].offset = kXrefFree;
        }
        int32_t take = -1;
        int32_t head = entries_[0].nextFree;
        // The file's free-list head is used only when it lies inside the
        // table and names a free entry.
        if (head > 0 && head < count() && entries_[size_t(head)].offset == kXrefFree) {
            take = head;
            entries_[0].nextFree = entries_[size_t(head)].nextFree;
            entries_[0].offset = kXrefNew;
        } else {
            if (count() == INT32_MAX || !grow(count() + 1))
                return false;
            take = count() - 1;
        }
        XrefEntry& e = entries_[size_t(take)];
        e = XrefEntry();
        e.offset = kXrefNew;
        object->setId(take, 0, true);
        return true;
    }
    XrefEntry& e = entries_[size_t(n)];
    if (!e.cached) {
        e.cached = object;
        e.count = object ? 1 : 0;
    } else if (object) {
        ++e.count;
    } else if (--e.count <= 0) {
        e.cached = nullptr;
        e.count = 0;
    }
    return true;
}

bool XrefTable::setOffset(int32_t n, int64_t offset) {
    XrefEntry* e = entry(n);
    if (!e || offset < 0)
        return false;
    if (!(e->offset > 0 || e->offset == kXrefNew || e->offset == kXrefInStream))
        return false;
    e->offset = offset;
    return true;
}

void XrefTable::freeEntries() {
    entries_.clear();
    entries_.shrink_to_fit();
}

int32_t XrefTable::cachedCount() const {
    int32_t n = 0;
    for (const XrefEntry& e : entries_)
        n += e.cached != nullptr;
    return n;
}

// ---------------------------------------------------------------- PdfTrailer

PdfTrailer::PdfTrailer(const PdfDict& dict, int64_t sectionOffset)
    : PdfDict(dict), sectionOffset_(sectionOffset) {}

WString PdfTrailer::text(const FileKey* key) const {
    WString out = PdfDict::text(key);
    int32_t size = -1;
    PdfObject* v = get(names::Size);
    if (v)
        v = v->direct();
    size = intOf(v, size);
    char buf[32];
    std::snprintf(buf, sizeof buf, " (%d) trailer", size);
    out.appendText(WString::fromLatin1(buf).chars());
    return out;
}

// ---------------------------------------------------------------- DecryptingParser

DecryptingParser::DecryptingParser(PdfDocument* document, PdfCatalog* catalog, InputStream* source)
    : ObjectParser(nullptr), document_(document), catalog_(catalog) {
    if (source) {
        ownTokenizer_ = std::make_unique<Tokenizer>(source);
        tokenizer_ = ownTokenizer_.get();
        noDecryption_ = true;
        onFile_ = false;
    } else if (document_ && document_->stream()) {
        ownTokenizer_ = std::make_unique<Tokenizer>(document_->stream());
        tokenizer_ = ownTokenizer_.get();
    }
}

DecryptingParser::~DecryptingParser() = default;

bool DecryptingParser::objectKey(int32_t number, int32_t generation, ObjectKey& key) const {
    const CryptKey* cryptKey = document_ ? document_->cryptKey() : nullptr;
    if (!cryptKey)
        return false;
    key = cryptKey->objectKey(cryptKey->stringMethod(), number, generation);
    return true;
}

ObjectRef DecryptingParser::makeString() {
    const uint8_t* raw = tokenizer_->rawBytes();
    size_t n = tokenizer_->rawSize();
    if (rawStrings_)
        return makeRef<PdfString>(raw ? raw : reinterpret_cast<const uint8_t*>(""), n);
    ObjectKey key;
    if (noDecryption_ || number_ == document_->encryptObjectNumber() ||
        !objectKey(number_, generation_, key) || key.method == CryptMethod::kNone) {
        return ObjectParser::makeString();
    }
    // Decrypt the bytes as they stand in the file, then decode the FE FF form.
    std::vector<uint8_t> bytes(raw, raw + n);
    CryptKey::decrypt(key, bytes);
    WString text;
    if (!decodeStringBytes(bytes.data(), bytes.size(), tokenizer_->rawIsHex(), text))
        return nullptr;
    return makeRef<PdfString>(std::move(text));
}

void DecryptingParser::readNext() {
    ObjectRef o = ParseObject();
    // A dictionary is known to be complete only once the object after it has
    // been read; that object is then folded like any other, so a reference,
    // rectangle or dictionary following a dictionary is not left raw.
    for (;;) {
        if (!o) {
            append(nullptr);
            return;
        }
        if (isInteger(o.get())) {
            ObjectRef g = ParseObject();
            if (!isInteger(g.get())) {
                append(std::move(o));
                o = std::move(g);
                continue;
            }
            // A run of numbers: the last two before "R" make the reference.
            ObjectRef n = std::move(o);
            for (;;) {
                ObjectRef x = ParseObject();
                if (isKeyword(x.get(), u"R")) {
                    append(makeRef<PdfRef>(document_, intOf(n.get(), 0), intOf(g.get(), 0)));
                    return;
                }
                if (numberOf(x.get())) {
                    append(std::move(n));
                    n = std::move(g);
                    g = std::move(x);
                    continue;
                }
                append(std::move(n));
                append(std::move(g));
                o = std::move(x);
                break;
            }
            continue;
        }
        if (o->kind() == kKindArray && o->classKind() == kClassPlain) {
            PdfArray* a = static_cast<PdfArray*>(o.get());
            bool rectangle = a->count() == 4;
            for (int32_t i = 0; rectangle && i < 4; ++i)
                rectangle = numberOf(a->at(i)) != nullptr;
            append(rectangle ? makeRectangle(std::move(o)) : std::move(o));
            return;
        }
        if (o->kind() == kKindDict && o->classKind() == kClassPlain) {
            ObjectRef next = ParseObject();
            if (onFile_ && isKeyword(next.get(), u"stream")) {
                // The keyword's line ends with CR LF, LF or a lone CR.
                InputStream* s = document_->stream();
                uint16_t b = s->getByte();
                if (b == '\r')
                    b = s->getByte();
                if (b != '\n' && b != kEndOfData)
                    s->unread(b);
                // The stream's own method leaves cross-reference streams clear.
                append(makeStreamObject(std::move(o), s,
                                        noDecryption_ ? nullptr : document_->cryptKey()));
                return;
            }
            // A typed object may fetch others with this parser: the kind of
            // the token that gave no object stays known for its null entry.
            const int nullKind = nullKind_;
            append(makeTypedObject(std::move(o)));
            nullKind_ = nullKind;
            o = std::move(next);
            continue;
        }
        append(std::move(o));
        return;
    }
}

// ---------------------------------------------------------------- PdfDocument

PdfDocument::PdfDocument(InputStream* stream, bool repairAllowed) : stream_(stream) {
    parser_ = std::make_unique<DecryptingParser>(this, nullptr);
    if (!stream_ || !stream_->isOpen()) {
        valid_ = false;
        return;
    }
    seekable_ = dynamic_cast<Seekable*>(stream_);
    if (!seekable_) {
        valid_ = false;
        return;
    }
    seek(0);
    readHeader();
    if (!header_.found && !repairAllowed) {
        valid_ = false;
        return;
    }
    while (readXrefSection(repairAllowed)) {
    }
    if (trailer_) {
        PdfObject* encrypt = trailer_->get(names::Encrypt);
        if (encrypt && encrypt->kind() == kKindRef) {
            encryptNumber_ = static_cast<PdfRef*>(encrypt)->number();
        }
        if (asDict(encrypt)) {
            valid_ = false;
            permissions_ = 0;
            setupSecurity(nullptr);
        }
    }
    if (securityStatus_ == SecurityStatus::kNotEncrypted)
        indexObjectStreams();
}

PdfDocument::~PdfDocument() {
    // Every resolved object lets go of its references' targets while the
    // table is still there to be told: objects that lead back to themselves
    // through their references would otherwise outlive the document.
    std::vector<PdfObject*> resolved;
    if (trailer_)
        resolved.push_back(trailer_.get());
    for (int32_t n = 0; table_ && n < table_->count(); ++n) {
        if (PdfObject* cached = table_->entry(n)->cached)
            resolved.push_back(cached);
    }
    unresolveReachable(resolved);
    trailer_ = nullptr;
    objectStreams_.reset();
    parser_.reset();
}

bool PdfDocument::seek(int64_t offset) {
    if (!seekable_ || offset < 0)
        return false;
    return seekable_->seek(uint64_t(offset));
}

bool PdfDocument::readHeader() {
    header_ = PdfHeader();
    char head[5];
    for (char& c : head) {
        uint16_t b = stream_->getByte();
        c = b == kEndOfData ? '\0' : char(b);
    }
    if (std::memcmp(head, "%PDF-", 5) != 0)
        return false;
    std::string digits;
    for (;;) {
        uint16_t b = stream_->getByte();
        if (b == '.' || (b >= '0' && b <= '9')) {
            if (digits.size() < 32)
                digits += char(b);
            continue;
        }
        break;
    }
    header_.version = WString::fromLatin1(digits).toDouble();
    header_.found = true;
    return true;
}

bool PdfDocument::rereadHeader(bool repairAllowed) {
    if (!seek(0))
        return false;
    readHeader();
    return header_.found || repairAllowed;
}

bool PdfDocument::reload(bool repairAllowed) {
    if (!seek(0))
        return false;
    readHeader();
    if (!header_.found && !repairAllowed)
        return false;
    while (readXrefSection(repairAllowed)) {
    }
    return true;
}

bool PdfDocument::readXrefHere(ObjectParser& parser) {
    Tokenizer* t = parser.tokenizer();
    if (!t || t->NextToken() != Tokenizer::kKeyword || !t->text.equalsText(u"xref"))
        return false;
    if (!table_)
        table_ = std::make_unique<XrefTable>();
    while (readXrefSubsectionsFrom(*t, *table_)) {
    }
    return true;
}

bool PdfDocument::readStartXref(bool repairAllowed) {
    static const char kKey[] = "startxref";
    const size_t keyLength = sizeof kKey - 1;
    uint8_t buffer[514];
    uint64_t size = stream_->size();
    uint64_t start = size;
    int64_t found = -1;
    for (;;) {
        start = start < 500 ? 0 : start - 500;
        if (!seek(int64_t(start))) {
            if (start == 0)
                break;
            continue;
        }
        int64_t n = stream_->read(buffer + 1, 512);
        if (n < 0)
            n = 0;
        buffer[n + 1] = 0;
        for (int64_t i = 1; i <= n; ++i) {
            if (buffer[i] == 0)
                buffer[i] = ' ';
        }
        for (int64_t i = n - int64_t(keyLength); i >= 0; --i) {
            if (std::memcmp(buffer + 1 + i, kKey, keyLength) == 0) {
                found = i;
                break;
            }
        }
        if (found >= 0 || start == 0)
            break;
    }
    if (found < 0)
        return false;
    lastStartXrefAt_ = int64_t(start) + found;
    seek(lastStartXrefAt_ + int64_t(keyLength));
    Tokenizer* t = parser_->tokenizer();
    bool result = true;
    if (t->NextToken() == Tokenizer::kNumber) {
        nextSection_ = t->isReal ? int64_t(t->realValue) : t->intValue;
        lastStartXref_ = nextSection_;
    } else if (repairAllowed) {
        nextSection_ = repairOnce();
    } else {
        nextSection_ = 0;
        result = false;
    }
    parser_->dropAll();
    return result;
}

int64_t PdfDocument::repairOnce() {
    if (repairScanned_)
        return 0;
    repairScanned_ = true;
    const int64_t classic = scanForXref();
    return classic != 0 ? classic : scanForXrefStream();
}

int64_t PdfDocument::scanForXref() {
    uint64_t size = stream_->size();
    uint64_t start = size < 500 ? 0 : size - 500;
    if (!seek(int64_t(start)))
        return 0;
    uint8_t buffer[512];
    int64_t n = stream_->read(buffer, sizeof buffer);
    // A token's delimiters end the word, and so does a NUL byte.
    auto boundary = [](uint8_t c) { return c == 0 || isDelimiter(c); };
    for (int64_t i = n - 4; i >= 0; --i) {
        if (std::memcmp(buffer + i, "xref", 4) != 0)
            continue;
        // A whole word only: the tail of "startxref" is no section.
        if (i > 0 && !boundary(buffer[i - 1]))
            continue;
        if (i + 4 < n && !boundary(buffer[i + 4]))
            continue;
        return int64_t(start) + i;
    }
    return 0;
}

bool PdfDocument::readXrefSection(bool repairAllowed) {
    if (nextSection_ == 0)
        return false;
    if (nextSection_ == -1) {
        readStartXref(repairAllowed);
        if (nextSection_ == 0)
            return false;
    }
    if (!table_)
        table_ = std::make_unique<XrefTable>();
    int64_t offset = nextSection_;

    // A section read before (a /Prev loop, or the repair scan finding the
    // newest section again) ends the chain.
    if (!sectionsRead_.insert(offset).second) {
        nextSection_ = 0;
        return false;
    }

    Tokenizer* t = parser_->tokenizer();
    const bool found = offset > 0 && seek(offset);
    const int first = found ? t->NextToken() : Tokenizer::kEnd;
    bool isXref = first == Tokenizer::kKeyword && t->text.equalsText(u"xref");
    if (!isXref) {
        if (first == Tokenizer::kNumber && readXrefStreamSection(offset))
            return true;
        if (repairAllowed) {
            nextSection_ = repairOnce();
            return true;
        }
        nextSection_ = 0;
        return false;
    }
    while (readXrefSubsections(*table_)) {
    }
    parser_->dropAll();
    if (!(t->kind == Tokenizer::kKeyword && t->text.equalsText(u"trailer"))) {
        nextSection_ = 0;
        return false;
    }
    ObjectRef dict = parser_->ParseObject();
    parser_->dropAll();
    if (!dict || dict->kind() != kKindDict) {
        nextSection_ = 0;
        return false;
    }
    PdfDict* d = static_cast<PdfDict*>(dict.get());
    if (!trailer_)
        trailer_ = makeRef<PdfTrailer>(*d, offset);
    // A hybrid file: the entries of the cross-reference stream the trailer
    // names fill what this section leaves unnamed, before older sections.
    PdfObject* xrefStm = valueOfKey(*d, u"/XRefStm");
    if (isInteger(xrefStm)) {
        const int64_t at = intOf(xrefStm, 0);
        if (at > 0 && sectionsRead_.insert(at).second)
            readXrefStreamAt(at);
    }
    PdfObject* prev = d->get(names::Prev);
    if (prev && prev->kind() == kKindNumber) {
        PdfNumber* p = static_cast<PdfNumber*>(prev);
        int64_t next = p->isInteger() ? p->intValue() : int64_t(p->realValue());
        nextSection_ = next > 0 ? next : 0;
    } else {
        nextSection_ = 0;
    }
    return true;
}

Ref<PdfStream> PdfDocument::readXrefStreamAt(int64_t offset) {
    if (offset <= 0 || !seek(offset))
        return nullptr;
    const int32_t savedNumber = parser_->objectNumber();
    const int32_t savedGeneration = parser_->generation();
    parser_->pushList();
    ObjectRef num = parser_->ParseObject();
    ObjectRef gen = isInteger(num.get()) ? parser_->ParseObject() : nullptr;
    ObjectRef keyword = isInteger(gen.get()) ? parser_->ParseObject() : nullptr;
    Ref<PdfStream> stream;
    if (isKeyword(keyword.get(), u"obj")) {
        // Read before any key is known, and never decrypted.
        parser_->setId(intOf(num.get(), 0), intOf(gen.get(), 0));
        parser_->setNoDecryption(true);
        PdfObject* object = parser_->entryAt(0);
        parser_->setNoDecryption(false);
        stream = Ref<PdfStream>::share(object ? dynamic_cast<PdfStream*>(object) : nullptr);
    }
    parser_->popList();
    parser_->setId(savedNumber, savedGeneration);
    if (!stream || !hasType(*stream, u"/XRef"))
        return nullptr;
    if (!table_)
        table_ = std::make_unique<XrefTable>();
    if (!readXrefStreamEntries(*stream, *table_, highestObjectNumber()))
        return nullptr;
    return stream;
}

bool PdfDocument::readXrefStreamSection(int64_t offset) {
    Ref<PdfStream> stream = readXrefStreamAt(offset);
    if (!stream)
        return false;
    if (!trailer_) {
        // The trailer is the stream's dictionary without the keys that
        // describe the stream's data.
        static constexpr std::u16string_view kStreamKeys[] = {
            u"/Type",        u"/W", u"/Index",   u"/Length",       u"/Filter",
            u"/DecodeParms", u"/F", u"/FFilter", u"/FDecodeParms", u"/DL"};
        PdfDict dict;
        for (const auto& entry : stream->entries()) {
            const PdfName* key = nameOf(entry.key);
            if (!key || std::find(std::begin(kStreamKeys), std::end(kStreamKeys),
                                  key->textValue().view()) != std::end(kStreamKeys))
                continue;
            dict.put(ObjectRef::share(entry.key), ObjectRef::share(entry.value));
        }
        trailer_ = makeRef<PdfTrailer>(dict, offset);
    }
    PdfObject* prev = stream->get(names::Prev);
    const PdfNumber* p = numberOf(prev);
    int64_t next = p ? (p->isInteger() ? p->intValue() : int64_t(p->realValue())) : 0;
    nextSection_ = next > 0 ? next : 0;
    return true;
}

namespace {

// Not a delimiter, white space or NUL: a byte inside a word.
bool regularByte(uint8_t c) {
    return c != 0 && !isDelimiter(c);
}

}  // namespace

int64_t PdfDocument::scanForXrefStream() {
    // The object around each of the last few /XRef names is tried as a
    // section.
    constexpr int64_t kBack = 4096;  // how far before the name "obj" may stand
    constexpr int kMaxCandidates = 8;
    int64_t found = 0;
    int tried = 0;
    scanBackwardsFor({"/XRef"}, [&](int64_t name, size_t) {
        ++tried;
        const int64_t at = objectStartBefore(name, kBack);
        if (at > 0 && !sectionsRead_.count(at) && isXrefStreamAt(at)) {
            found = at;
            return false;
        }
        return tried < kMaxCandidates;
    });
    return found;
}

void PdfDocument::scanBackwardsFor(const std::vector<std::string_view>& words,
                                   const std::function<bool(int64_t, size_t)>& visit) {
    constexpr int64_t kBlock = 65536;
    size_t longest = 0;
    for (std::string_view word : words)
        longest = std::max(longest, word.size());
    const int64_t size = int64_t(stream_->size());
    std::vector<uint8_t> buffer;
    for (int64_t end = size; end > 0; end -= kBlock) {
        // The block [end - kBlock, end), the byte before it and the bytes of
        // a word that begins at its end with the byte after it.
        const int64_t start = std::max<int64_t>(0, end - kBlock);
        const int64_t from = std::max<int64_t>(0, start - 1);
        buffer.resize(size_t(std::min(size, end + int64_t(longest)) - from));
        if (!seek(from))
            return;
        const int64_t n = stream_->read(buffer.data(), buffer.size());
        for (int64_t i = std::min(n, end - from) - 1; i >= start - from; --i) {
            for (size_t which = 0; which < words.size(); ++which) {
                const std::string_view word = words[which];
                const int64_t length = int64_t(word.size());
                // A whole word: a name begins a word wherever it stands.
                if (i + length > n ||
                    std::memcmp(buffer.data() + i, word.data(), word.size()) != 0 ||
                    (i + length < n && regularByte(buffer[size_t(i + length)])) ||
                    (regularByte(uint8_t(word[0])) && i > 0 && regularByte(buffer[size_t(i - 1)])))
                    continue;
                if (!visit(from + i, which))
                    return;
            }
        }
    }
}

int64_t PdfDocument::highestObjectNumber() const {
    return std::max<int64_t>(int64_t(stream_->size()), 65536);
}

int32_t PdfDocument::objectStreamNumberAt(int64_t offset) {
    // The dictionary is read from a window of the file: a candidate whose
    // dictionary runs on (or never ends) costs no more than the window.
    constexpr size_t kWindow = 2048;
    std::vector<uint8_t> bytes(kWindow);
    if (!seek(offset))
        return -1;
    const int64_t got = stream_->read(bytes.data(), bytes.size());
    bytes.resize(size_t(std::max<int64_t>(got, 0)));
    MemoryInputStream window(bytes.data(), bytes.size());
    DecryptingParser parser(this, nullptr, &window);
    ObjectRef num = parser.ParseObject();
    ObjectRef gen = isInteger(num.get()) ? parser.ParseObject() : nullptr;
    ObjectRef keyword = isInteger(gen.get()) ? parser.ParseObject() : nullptr;
    if (!isKeyword(keyword.get(), u"obj"))
        return -1;
    ObjectRef dict = parser.ParseObject();
    ObjectRef next = dict && dict->kind() == kKindDict ? parser.ParseObject() : nullptr;
    if (!isKeyword(next.get(), u"stream") ||
        !hasType(*static_cast<PdfDict*>(dict.get()), u"/ObjStm"))
        return -1;
    const int64_t number = intOf(num.get(), -1);
    return number >= 0 && number <= INT32_MAX ? int32_t(number) : -1;
}

void PdfDocument::indexObjectStreams() {
    if (!repairScanned_ || objectStreamsIndexed_)
        return;
    objectStreamsIndexed_ = true;
    // The objects holding an /ObjStm name, newest first: the first "obj"
    // keyword met below a name (within reach) begins its object. One pass
    // over the file, whatever the names in it.
    constexpr int64_t kBack = 1024;    // how far before the name "obj" may stand
    constexpr int64_t kNumbers = 256;  // how far before "obj" its numbers may begin
    constexpr size_t kMaxStreams = 4096;
    std::vector<int64_t> starts;
    int64_t lowestName = -1;
    scanBackwardsFor({"/ObjStm", "obj"}, [&](int64_t at, size_t which) {
        if (which == 0) {
            lowestName = at;
            return true;
        }
        if (lowestName >= 0 && lowestName - at <= kBack) {
            const int64_t start = objectStartBefore(at + 3, kNumbers);
            if (start > 0)
                starts.push_back(start);
        }
        lowestName = -1;
        return starts.size() < kMaxStreams;
    });
    if (!table_)
        table_ = std::make_unique<XrefTable>();
    const int64_t highest = highestObjectNumber();
    // The entry of a number below `highest`, the table grown to hold it.
    auto entryFor = [this, highest](int64_t number) -> XrefEntry* {
        if (number <= 0 || number >= highest)
            return nullptr;
        if (number >= table_->count() && !table_->grow(int32_t(number + 1)))
            return nullptr;
        return table_->entry(int32_t(number));
    };
    for (const int64_t at : starts) {
        const int32_t number = objectStreamNumberAt(at);
        XrefEntry* e = entryFor(number);
        if (!e)
            continue;
        // A stream no section names is taken where it stands; one named
        // elsewhere is an older or a lost copy.
        const bool placed = e->offset == kXrefUnset;
        if (placed)
            e->offset = at;
        else if (e->offset != at)
            continue;
        std::shared_ptr<ObjectStream> held = objectStream(number);
        if (!held) {
            if (placed)
                table_->entry(number)->offset = kXrefUnset;
            continue;
        }
        for (int32_t index = 0; index < held->count(); ++index) {
            XrefEntry* member = entryFor(held->numberAt(index));
            if (!member || member->offset != kXrefUnset)
                continue;
            member->offset = kXrefInStream;
            member->streamNumber = number;
            member->streamIndex = index;
        }
    }
}

int64_t PdfDocument::objectStartBefore(int64_t position, int64_t reach) {
    const int64_t start = std::max<int64_t>(0, position - reach);
    std::vector<uint8_t> b(size_t(position - start));
    if (b.empty() || !seek(start) || stream_->read(b.data(), b.size()) != int64_t(b.size()))
        return 0;
    const int64_t n = int64_t(b.size());
    for (int64_t j = n - 3; j >= 0; --j) {
        if (std::memcmp(b.data() + j, "obj", 3) != 0 || (j > 0 && regularByte(b[size_t(j - 1)])) ||
            (j + 3 < n && regularByte(b[size_t(j + 3)])))
            continue;
        // Two numbers before it, each after white space.
        int64_t k = j;
        for (int field = 0; field < 2; ++field) {
            const int64_t wordEnd = k;
            while (k > 0 && !regularByte(b[size_t(k - 1)]))
                --k;
            if (k == wordEnd)
                return 0;
            const int64_t digitsEnd = k;
            while (k > 0 && b[size_t(k - 1)] >= '0' && b[size_t(k - 1)] <= '9')
                --k;
            if (k == digitsEnd)
                return 0;
        }
        if (k > 0 && regularByte(b[size_t(k - 1)]))
            return 0;
        return start + k;
    }
    return 0;
}

bool PdfDocument::isXrefStreamAt(int64_t offset) {
    if (!seek(offset))
        return false;
    Tokenizer* t = parser_->tokenizer();
    if (t->NextToken() != Tokenizer::kNumber || t->NextToken() != Tokenizer::kNumber ||
        t->NextToken() != Tokenizer::kKeyword || !t->text.equalsText(u"obj"))
        return false;
    parser_->pushList();
    parser_->setNoDecryption(true);
    ObjectRef dict = parser_->ParseObject();
    parser_->setNoDecryption(false);
    parser_->popList();
    PdfDict* d = dict && dict->kind() == kKindDict ? static_cast<PdfDict*>(dict.get()) : nullptr;
    return d && hasType(*d, u"/XRef");
}

bool PdfDocument::readXrefSubsections(XrefTable& table) {
    return readXrefSubsectionsFrom(*parser_->tokenizer(), table);
}

bool PdfDocument::readXrefSubsectionsFrom(Tokenizer& tokenizer, XrefTable& table) {
    Tokenizer* t = &tokenizer;
    auto number = [t](int64_t& out) {
        if (t->NextToken() != Tokenizer::kNumber)
            return false;
        out = t->isReal ? int64_t(t->realValue) : int64_t(t->intValue);
        return true;
    };
    int64_t first, count;
    if (!number(first) || !number(count))
        return false;

    // Reject what no file could hold: negative numbers, more entries than the
    // rest of the file has room for (an entry line is 20 bytes; 18 leaves
    // room for writers that shorten its end), and object numbers beyond 64K
    // in a file smaller than that.
    uint64_t fileSize = stream_->size();
    uint64_t here = std::min(stream_->position(), fileSize);
    int64_t room = int64_t((fileSize - here) / 18) + 1;
    int64_t highest = std::max<int64_t>(int64_t(fileSize), 65536);
    if (first < 0 || count < 0 || count > room || first + count > highest ||
        first + count > INT32_MAX) {
        return false;
    }
    int32_t end = int32_t(first + count);
    if (end > table.count() && !table.grow(end))
        return false;

    for (int64_t i = 0; i < count; ++i) {
        int64_t value, generation;
        if (!number(value) || !number(generation))
            return false;
        if (t->NextToken() != Tokenizer::kKeyword)
            return false;
        bool isFree = t->text.size() > 0 && t->text.at(0) == u'f';
        XrefEntry* e = table.entry(int32_t(first + i));
        if (!e || e->offset != kXrefUnset)
            continue;  // a newer section already named it
        if (isFree) {
            e->offset = kXrefFree;
            e->nextFree = value >= 0 && value <= INT32_MAX ? int32_t(value) : 0;
        } else if (value >= 0) {
            e->offset = value;
        }
    }
    table.noteFirst(int32_t(first));
    return true;
}

ObjectRef PdfDocument::fetchObject(int32_t number) {
    XrefEntry* e = table_ ? table_->entry(number) : nullptr;
    if (e && e->offset == kXrefInStream)
        return fetchFromObjectStream(number);
    if (!e || e->offset < 0)
        return makeRef<PdfNull>();
    // The object is being read already (a /Length that names its own stream),
    // or fetches nest too deep or have read too much: nothing to give.
    if (e->fetching || !mayFetchNested())
        return nullptr;

    uint64_t position = stream_->position();
    if (!seek(e->offset)) {
        seek(int64_t(position));
        return makeRef<PdfNull>();
    }
    int32_t savedNumber = parser_->objectNumber();
    int32_t savedGeneration = parser_->generation();
    parser_->pushList();
    // Whatever stands at the offset may itself need objects (a damaged
    // object line can start a whole dictionary): the entry counts as being
    // read from the first token on.
    e->fetching = true;
    ++fetchNesting_;

    ObjectRef result;
    ObjectRef num = parser_->ParseObject();
    ObjectRef gen;
    if (isInteger(num.get()) && intOf(num.get(), 0) == number)
        gen = parser_->ParseObject();
    if (isInteger(gen.get())) {
        ObjectRef keyword = parser_->ParseObject();  // "obj", not checked
        parser_->setId(number, intOf(gen.get(), 0));
        // The parser shares one name or keyword object among all that hold
        // it; an indirect object of its own is a copy that only the cache
        // and its references hold.
        result = ownIndirectObject(ObjectRef::share(parser_->entryAt(0)));
    }
    if (!result)
        result = makeRef<PdfNull>();
    chargeNestedFetch(uint64_t(std::max<int64_t>(e->offset, 0)));
    --fetchNesting_;
    // The table may have been reallocated by a nested fetch: look again.
    if (XrefEntry* again = table_->entry(number))
        again->fetching = false;

    parser_->popList();
    parser_->setId(savedNumber, savedGeneration);
    seek(int64_t(position));
    return result;
}

ObjectRef PdfDocument::fetchFromObjectStream(int32_t number) {
    XrefEntry* e = table_->entry(number);
    if (e->fetching || !mayFetchNested())
        return nullptr;
    const int32_t streamNumber = e->streamNumber;
    const int32_t index = e->streamIndex;
    e->fetching = true;
    ++fetchNesting_;
    ObjectRef result;
    if (std::shared_ptr<ObjectStream> holder = objectStream(streamNumber))
        result = holder->parse(number, index, parser_->catalog(), parser_->rawStrings());
    chargeNestedFetch(stream_->position());
    --fetchNesting_;
    if (XrefEntry* again = table_->entry(number))
        again->fetching = false;
    return result ? result : makeRef<PdfNull>();
}

bool PdfDocument::mayFetchNested() const {
    if (fetchNesting_ >= kMaxFetchNesting)
        return false;
    if (fetchNesting_ == 0)
        return true;
    const uint64_t allowance = std::max(kNestedFetchAllowance,
                                        uint64_t(stream_->size()) * kNestedFetchFileMultiple);
    return nestedFetchBytes_ < allowance;
}

void PdfDocument::chargeNestedFetch(uint64_t from) {
    // Called with this fetch counted in the nesting: 1 is an outermost
    // fetch, which starts the count afresh for the fetches it needs.
    if (fetchNesting_ <= 1) {
        nestedFetchBytes_ = 0;
        return;
    }
    const uint64_t now = stream_->position();
    const uint64_t read = now > from ? now - from : 0;
    nestedFetchBytes_ += std::max(read, kNestedFetchCharge);
}

std::shared_ptr<DerivedDataStore> PdfDocument::derivedData() {
    if (!derived_)
        derived_ = std::make_shared<DerivedDataStore>();
    return derived_;
}

std::shared_ptr<ObjectStream> PdfDocument::objectStream(int32_t number) {
    if (!objectStreams_) {
        // Decoding may in all take a multiple of the file's size.
        const size_t allowance = std::max(ObjectStreamCache::kDefaultAllowance,
                                          size_t(stream_->size()) * kObjectStreamExpansion);
        objectStreams_ =
            std::make_unique<ObjectStreamCache>(ObjectStreamCache::kDefaultBudget, allowance);
    }
    if (std::shared_ptr<ObjectStream> held = objectStreams_->find(number))
        return held;
    if (objectStreams_->refused(number) || !objectStreams_->mayDecode())
        return nullptr;
    // Only an object stored in the file itself can be an object stream; one
    // being read now (its own /Length, /N or /First leading back into it)
    // gives nothing.
    XrefEntry* e = table_->entry(number);
    if (!e || e->offset < 0 || e->fetching)
        return nullptr;
    ObjectRef object = fetchObject(number);
    PdfStream* stream = object ? dynamic_cast<PdfStream*>(object.get()) : nullptr;
    // What a fetch nested too deep gives is no answer; anything else is
    // kept (numbers asked for again and again are read once).
    const bool settled = fetchNesting_ < kMaxFetchNesting / 2;
    if (!stream) {
        if (object && settled)
            objectStreams_->refuse(number);
        return nullptr;
    }
    e = table_->entry(number);
    e->fetching = true;
    ++fetchNesting_;
    std::shared_ptr<ObjectStream> made = ObjectStream::read(this, *stream);
    --fetchNesting_;
    if (XrefEntry* again = table_->entry(number))
        again->fetching = false;
    if (made)
        objectStreams_->add(number, made);
    else if (settled)
        objectStreams_->refuse(number);
    return made;
}

PdfObject* PdfDocument::cachedObject(int32_t number) {
    if (!valid_ || !table_)
        return nullptr;
    const XrefEntry* e = table_->entry(number);
    return e ? e->cached : nullptr;
}

bool PdfDocument::setCached(int32_t number, PdfObject* object) {
    return table_ ? table_->setCached(number, object) : false;
}

int32_t PdfDocument::cachedCount() const {
    if (!valid_)
        return -1;
    return table_ ? table_->cachedCount() : 0;
}

int64_t PdfDocument::offsetOf(int32_t number) const {
    return table_ ? table_->offsetOf(number) : kXrefUnset;
}

bool PdfDocument::seekToObject(int32_t number) {
    int64_t offset = offsetOf(number);
    return offset >= 0 && seek(offset);
}

void PdfDocument::attachCatalog(PdfCatalog* catalog) {
    parser_->setCatalog(catalog);
}

// ---------------------------------------------------------------- security handler

ObjectRef PdfDocument::rawTrailer() {
    if (!trailer_)
        return nullptr;
    uint64_t position = stream_->position();
    ObjectRef result;
    Tokenizer* t = parser_->tokenizer();
    if (seek(trailer_->sectionOffset())) {
        int k = t->NextToken();
        if (k == Tokenizer::kNumber) {
            // A cross-reference stream: its dictionary follows "N G obj".
            if (t->NextToken() != Tokenizer::kNumber || t->NextToken() != Tokenizer::kKeyword ||
                !t->text.equalsText(u"obj"))
                k = Tokenizer::kEnd;
        } else {
            // Skip the section up to its "trailer" keyword.
            while (k != Tokenizer::kEnd &&
                   !(k == Tokenizer::kKeyword && t->text.equalsText(u"trailer")))
                k = t->NextToken();
        }
        if (k != Tokenizer::kEnd) {
            parser_->pushList();
            parser_->setRawStrings(true);
            result = parser_->ParseObject();
            parser_->setRawStrings(false);
            parser_->popList();
        }
    }
    seek(int64_t(position));
    if (result && result->kind() != kKindDict)
        result = nullptr;
    return result;
}

ObjectRef PdfDocument::rawObject(PdfObject* value) {
    if (!value)
        return nullptr;
    if (value->kind() != kKindRef)
        return ObjectRef::share(value);
    parser_->setRawStrings(true);
    ObjectRef fetched = fetchObject(static_cast<PdfRef*>(value)->number());
    parser_->setRawStrings(false);
    return fetched;
}

namespace {

// The method a crypt filter's /CFM names; false for a name this reader does
// not know.
bool methodOfFilter(const PdfDict* filter, CryptMethod& method) {
    PdfName key{WString(u"/CFM")};
    PdfObject* cfm = filter ? filter->get(key) : nullptr;
    cfm = cfm ? cfm->direct() : nullptr;
    const PdfName* name = nameOf(cfm);
    method = CryptMethod::kNone;
    if (!name || name->textValue().equalsText(u"/None"))
        return true;
    if (name->textValue().equalsText(u"/V2"))
        method = CryptMethod::kRc4;
    else if (name->textValue().equalsText(u"/AESV2"))
        method = CryptMethod::kAes128;
    else if (name->textValue().equalsText(u"/AESV3"))
        method = CryptMethod::kAes256;
    else
        return false;
    return true;
}

PdfObject* entryOf(const PdfDict* dict, const char16_t* key) {
    PdfName name{WString(key)};
    return dict ? dict->get(name) : nullptr;
}

}  // namespace

bool PdfDocument::setupSecurity(const WString* password) {
    auto fail = [this](SecurityStatus status) {
        securityStatus_ = status;
        return false;
    };
    // Everything is read from the file as raw bytes: /O, /U and /ID are
    // binary, and must not be taken for FE FF text or decrypted.
    ObjectRef trailer = rawTrailer();
    if (!trailer)
        return fail(SecurityStatus::kMalformed);
    PdfDict* t = static_cast<PdfDict*>(trailer.get());
    ObjectRef encryptObject = rawObject(t->get(names::Encrypt));
    if (!encryptObject || encryptObject->kind() != kKindDict) {
        return fail(SecurityStatus::kMalformed);
    }
    PdfDict* encrypt = static_cast<PdfDict*>(encryptObject.get());

    PdfObject* filter = encrypt->get(names::Filter);
    if (!filter || filter->kind() != kKindName)
        return fail(SecurityStatus::kMalformed);
    if (!filter->equals(&names::Standard))
        return fail(SecurityStatus::kUnsupported);

    // /V chooses the key length and the methods, /R the password algorithms.
    // Below revision 2 (or without /R) the 40-bit form is read.
    ObjectRef vObject = rawObject(encrypt->get(names::V));
    ObjectRef rObject = rawObject(encrypt->get(names::R));
    const int64_t v = intOf(vObject.get(), 0);
    const int64_t r = std::max<int64_t>(intOf(rObject.get(), 0), 2);
    if (v < 0 || v == 3 || v > 5 || r > 6 || (v == 5) != (r >= 5))
        return fail(SecurityStatus::kUnsupported);

    EncryptionParams params;
    params.revision = int32_t(r);
    if (v == 5) {
        params.keyLength = kMaxFileKeyLength;
    } else if (v >= 2) {
        // /Length in bits, 40 to 128 in steps of 8 (128 when a /V 4 file
        // leaves it out).
        ObjectRef lengthObject = rawObject(encrypt->get(names::Length));
        const PdfNumber* length = numberOf(lengthObject.get());
        if (lengthObject && !isInteger(lengthObject.get()))
            return fail(SecurityStatus::kMalformed);
        int64_t bits = length ? intOf(length, 0) : v == 4 ? 128 : 40;
        if (bits < 40 || bits > 128 || bits % 8 != 0)
            return fail(SecurityStatus::kMalformed);
        params.keyLength = size_t(bits / 8);
    }
    if (params.revision < 3)
        params.keyLength = kFileKeyLength;

    // The methods of strings and streams: RC4 below /V 4, else the crypt
    // filters /StrF and /StmF name in /CF.
    CryptKey layout;  // the methods and filters; the key bytes come last
    CryptMethod strings = CryptMethod::kRc4, streams = CryptMethod::kRc4;
    bool encryptMetadata = true;
    if (v >= 4) {
        ObjectRef cfObject = rawObject(entryOf(encrypt, u"/CF"));
        const PdfDict* cf = cfObject ? asDict(cfObject.get()) : nullptr;
        if (cf) {
            for (const auto& entry : cf->entries()) {
                const PdfName* name = nameOf(entry.key);
                ObjectRef value = rawObject(entry.value);
                if (!name || !value)
                    continue;
                CryptMethod method;
                bool known = methodOfFilter(asDict(value.get()), method);
                // AES-256 takes the 32-byte key of /V 5 only.
                if (method == CryptMethod::kAes256 && v != 5)
                    known = false;
                std::u16string_view text = name->textValue().view();
                layout.addFilter(text.substr(text.empty() ? 0 : 1), method, known);
            }
        }
        auto choose = [&](const char16_t* key, CryptMethod& method) {
            ObjectRef chosen = rawObject(entryOf(encrypt, key));
            const PdfName* name = nameOf(chosen.get());
            if (!chosen) {
                method = CryptMethod::kNone;  // /Identity by default
                return SecurityStatus::kAccepted;
            }
            if (!name)
                return SecurityStatus::kMalformed;
            std::u16string_view text = name->textValue().view();
            if (!text.empty())
                text.remove_prefix(1);
            if (layout.filterMethod(text, method))
                return SecurityStatus::kAccepted;
            // A method this reader does not know, or no such filter (or no /CF).
            return layout.hasFilter(text) ? SecurityStatus::kUnsupported
                                          : SecurityStatus::kMalformed;
        };
        SecurityStatus status = choose(u"/StrF", strings);
        if (status == SecurityStatus::kAccepted)
            status = choose(u"/StmF", streams);
        if (status != SecurityStatus::kAccepted)
            return fail(status);
        ObjectRef metadata = rawObject(entryOf(encrypt, u"/EncryptMetadata"));
        if (metadata && metadata->kind() == kKindBoolean)
            encryptMetadata = static_cast<PdfBoolean*>(metadata.get())->value();
    }
    params.encryptMetadata = encryptMetadata;
    layout.setMethods(strings, streams);
    layout.setEncryptMetadata(encryptMetadata);

    ObjectRef idArray = rawObject(t->get(names::ID));
    PdfArray* ids =
        idArray && idArray->kind() == kKindArray ? static_cast<PdfArray*>(idArray.get()) : nullptr;
    ObjectRef firstId = ids && ids->count() > 0 ? rawObject(ids->at(0)) : nullptr;
    ObjectRef o = rawObject(encrypt->get(names::O));
    ObjectRef u = rawObject(encrypt->get(names::U));
    ObjectRef p = rawObject(encrypt->get(names::P));
    // Revisions 5 and 6 do not use /ID.
    if ((params.revision < 5 && !stringOf(firstId.get())) || !stringOf(o.get()) ||
        !stringOf(u.get()) || !numberOf(p.get())) {
        return fail(SecurityStatus::kMalformed);
    }
    std::vector<uint8_t> idBytes = stringOf(firstId.get())
                                       ? bytesOf(stringOf(firstId.get())->textValue())
                                       : std::vector<uint8_t>();
    std::vector<uint8_t> oBytes = bytesOf(stringOf(o.get())->textValue());
    std::vector<uint8_t> uBytes = bytesOf(stringOf(u.get())->textValue());
    const size_t entryLength = params.revision >= 5 ? 48 : 32;
    if (oBytes.size() < entryLength || uBytes.size() < entryLength)
        return fail(SecurityStatus::kMalformed);
    std::memcpy(params.owner, oBytes.data(), entryLength);
    std::memcpy(params.user, uBytes.data(), entryLength);
    if (params.revision >= 5) {
        ObjectRef oe = rawObject(entryOf(encrypt, u"/OE"));
        ObjectRef ue = rawObject(entryOf(encrypt, u"/UE"));
        if (!stringOf(oe.get()) || !stringOf(ue.get()))
            return fail(SecurityStatus::kMalformed);
        std::vector<uint8_t> oeBytes = bytesOf(stringOf(oe.get())->textValue());
        std::vector<uint8_t> ueBytes = bytesOf(stringOf(ue.get())->textValue());
        if (oeBytes.size() < 32 || ueBytes.size() < 32)
            return fail(SecurityStatus::kMalformed);
        std::memcpy(params.ownerKey, oeBytes.data(), 32);
        std::memcpy(params.userKey, ueBytes.data(), 32);
    }
    params.permissions = int32_t(intOf(p.get(), 0));
    params.id = idBytes.data();
    params.idLength = idBytes.size();

    // Revisions 2 to 4 take the low byte of each character of the password,
    // revisions 5 and 6 its UTF-8 form (cut to 127 bytes).
    std::vector<uint8_t> pw;
    PasswordCheck check;
    if (params.revision >= 5) {
        std::string utf8 = password ? password->toUtf8() : std::string();
        pw.assign(utf8.begin(), utf8.end());
        check = checkUtf8Password(pw.data(), pw.size(), params);
    } else {
        pw = password ? bytesOf(*password) : std::vector<uint8_t>();
        uint8_t padded[32];
        padPassword(pw.data(), pw.size(), padded);
        check = checkPassword(padded, params);
    }
    if (!check.userMatched && !check.ownerMatched)
        return fail(SecurityStatus::kWrongPassword);

    if (!cryptKey_) {
        cryptKey_ = std::make_unique<CryptKey>(layout);
        cryptKey_->setKey(check.userMatched ? check.userKey : check.ownerKey, params.keyLength);
        textKey_ = std::make_unique<StandardFileKey>(*cryptKey_);
    }
    permissions_ = updatePermissionWord(permissions_, params.permissions, check, pw.empty());
    valid_ = true;
    securityStatus_ = SecurityStatus::kAccepted;
    passwordMatch_ = check.userMatched ? PasswordMatch::kUser : PasswordMatch::kOwner;
    // Object streams are read only once their data can be decrypted.
    indexObjectStreams();
    return true;
}

PdfRef* getTrailerRoot(PdfDict* trailer) {
    return trailer ? asRef(trailer->get(names::Root)) : nullptr;
}

PdfRef* getTrailerInfo(PdfDict* trailer) {
    return trailer ? asRef(trailer->get(names::Info)) : nullptr;
}

}  // namespace vistrel
