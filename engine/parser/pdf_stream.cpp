/*
 * Stream objects: a PdfStream is a dictionary plus a window onto raw data that begins where its
 * raw input stood at construction and is bounded by /Length. Opening seeks the raw input to that
 * start, wraps it in a LengthLimitedStream, and has a FilterChain stack its links on top: first a
 * decrypting stream under the object key, when there is one, then one decoder per /Filter name,
 * each reading from the one before, each given its /DecodeParms entry. Reads go through the last
 * link, after any pushed-back byte. Closing tears the chain down, puts the raw input back where it
 * stood before opening, and drops the reference that opening took.
 */
#include "engine/parser/pdf_stream.h"

#include <cmath>
#include <new>

#include "engine/codec/ccitt_decode.h"
#include "engine/codec/dct_decode.h"
#include "engine/codec/filter_stream.h"
#include "engine/codec/jbig2_decode.h"
#include "engine/codec/jpx_decode.h"
#include "engine/codec/lzw_flate.h"
#include "engine/constants/name_constants.h"
#include "engine/parser/support_streams.h"

namespace vistrel {

namespace {

// The value of the first key present, resolved; null when neither is.
PdfObject* lookup(const PdfDict& dict, const PdfObject& key, const PdfObject& abbreviation) {
    // The full key wins: a dictionary holding both /Filter and /F gives /Filter's value, and the
    // abbreviation is looked at only when the full key is absent.
    PdfObject* value = dict.get(key);
    if (value == nullptr)
        value = dict.get(abbreviation);
    return value ? value->direct() : nullptr;
}

PdfObject* valueOf(const PdfDict& dict, const char16_t* key) {
    PdfName name{WString(key)};
    PdfObject* value = dict.get(name);
    return value ? value->direct() : nullptr;
}

// The comparison is against the whole name text, slash included, which is why callers pass "/XRef"
// rather than "XRef".
bool isName(const PdfObject* object, const char16_t* text) {
    const PdfName* name = nameOf(object);
    return name && name->textValue().equalsText(text);
}

// Globals streams being read: one that names globals of its own does not
// read them.
int globalsNesting = 0;

// The decoded bytes of the /JBIG2Globals stream the parameters of a link of
// `image` name; empty when there is none, when it cannot be read whole
// within the reader's bound, and when it is the image itself or a stream
// being read (opening it again would pull the data from under its reader).
std::vector<uint8_t> readJbig2Globals(const PdfDict* parms, const PdfStream* image) {
    std::vector<uint8_t> bytes;
    PdfStream* globals = parms ? asStream(valueOf(*parms, u"/JBIG2Globals")) : nullptr;
    // The nesting check stops a globals stream that is itself JBIG2-coded with globals of its own
    // from reading them while the outer globals are being read.
    if (globals == nullptr || globals == image || globals->isStreamOpen() || globalsNesting > 0)
        return bytes;
    ++globalsNesting;
    if (globals->open()) {
        uint8_t block[4096];
        for (;;) {
            const int64_t n = globals->read(block, sizeof block);
            if (n <= 0)
                break;
            // Going over the bound drops everything read so far: a globals stream that is too long
            // gives no globals at all, never a truncated prefix.
            if (bytes.size() + size_t(n) > Jbig2DecodeStream::kMaxInputBytes) {
                bytes.clear();
                break;
            }
            bytes.insert(bytes.end(), block, block + n);
        }
        globals->close();
    }
    --globalsNesting;
    return bytes;
}

// The method a stream's data is encrypted with; false when its /Crypt filter
// names a filter the document does not define.
bool chooseStreamMethod(const PdfDict& dict, const CryptKey& key, CryptMethod& method) {
    // The document's stream method is the default, kept when there is no leading /Crypt filter.
    method = key.streamMethod();
    PdfObject* type = dict.get(names::Type);
    type = type ? type->direct() : nullptr;
    // Cross-reference streams are never encrypted; metadata may stay clear.
    if (isName(type, u"/XRef") || (!key.encryptMetadata() && isName(type, u"/Metadata"))) {
        method = CryptMethod::kNone;
        return true;
    }
    // The first filter is either a lone name or the first element of a filter array; only a /Crypt
    // in that first place chooses the method.
    PdfObject* filter = lookup(dict, names::Filter, names::F);
    PdfArray* filters = asArray(filter);
    PdfObject* first =
        filters ? (filters->count() > 0 && filters->at(0) ? filters->at(0)->direct() : nullptr)
                : filter;
    if (!isName(first, u"/Crypt"))
        return true;
    // The filter's parameters name the crypt filter (the identity by default).
    PdfObject* parms = lookup(dict, names::DecodeParms, names::DP);
    if (PdfArray* list = asArray(parms))
        parms = list->count() > 0 && list->at(0) ? list->at(0)->direct() : nullptr;
    const PdfDict* parmsDict = parms ? asDict(parms) : nullptr;
    const PdfName* name = parmsDict ? nameOf(valueOf(*parmsDict, u"/Name")) : nullptr;
    // Example: /DecodeParms << /Name /StdCF >> passes "StdCF" to filterMethod, and no /Name passes
    // "Identity".
    std::u16string_view text = name ? name->textValue().view() : std::u16string_view(u"/Identity");
    if (!text.empty() && text.front() == u'/')
        text.remove_prefix(1);
    return key.filterMethod(text, method);
}

}  // namespace

// ---------------------------------------------------------------------------
// FilterChain

FilterChain::FilterChain(PdfStream* stream, bool inlineFlag, const ObjectKey* objectKey)
    : objectKey_(objectKey), inline_(inlineFlag), stream_(stream) {
    // With no stream the chain stays invalid, so every later open returns false.
    if (stream == nullptr)
        return;
    valid_ = true;

    if (PdfObject* filter = lookup(*stream, names::Filter, names::F)) {
        if (nameOf(filter)) {
            names_.push_back(ObjectRef::share(filter));
        } else if (PdfArray* array = asArray(filter)) {
            if (array->count() > kMaxFilters)
                valid_ = false;
            // A single element that is not a name invalidates the whole chain; arrays longer than
            // kMaxFilters are rejected before any element is looked at.
            for (int32_t i = 0; valid_ && i < array->count(); ++i) {
                PdfObject* element = array->at(i) ? array->at(i)->direct() : nullptr;
                if (!nameOf(element)) {
                    valid_ = false;
                    break;
                }
                names_.push_back(ObjectRef::share(element));
            }
        } else {
            valid_ = false;
        }
    }

    if (PdfObject* parms = lookup(*stream, names::DecodeParms, names::DP)) {
        // A lone dictionary becomes the parameters of the first filter; array entries are kept in
        // their positions, so parameters_[i] goes with names_[i].
        if (parms->kind() == kKindNull) {
            // no parameters
        } else if (parms->kind() == kKindDict) {
            parameters_.push_back(ObjectRef::share(parms));
        } else if (PdfArray* array = asArray(parms)) {
            for (int32_t i = 0; i < array->count(); ++i)
                parameters_.push_back(ObjectRef::share(array->at(i)));
        } else {
            valid_ = false;
        }
    }
}

FilterChain::~FilterChain() {
    close();
    valid_ = false;
}

void FilterChain::closeAndInvalidate() {
    close();
    valid_ = false;
}

// A null input invalidates the chain for good, while an input that is merely closed only fails
// this open and leaves the chain reusable.
bool FilterChain::open(InputStream* input) {
    if (!valid_)
        return false;
    if (input == nullptr) {
        valid_ = false;
        return false;
    }
    if (!input->isOpen())
        return false;
    // The links are stacked on current_, so it has to point at the input before buildFilterChain
    // runs.
    current_ = input;
    if (!stream_->buildFilterChain(*this))
        return false;
    open_ = true;
    return true;
}

void FilterChain::close() {
    open_ = false;
    if (!valid_)
        return;
    // Each link reads from the one before it, so popping from the back destroys every reader
    // before the stream it reads from.
    while (!links_.empty())
        links_.pop_back();  // the last link first
    // The decrypting stream sits beneath every link, so it is released only after all of them are
    // gone.
    decrypt_.reset();
    current_ = nullptr;
}

// ---------------------------------------------------------------------------
// PdfStream

PdfStream::PdfStream(const PdfDict& dict, InputStream* raw, bool inlineFlag, const CryptKey* key)
    : PdfDict(dict), raw_(raw), inline_(inlineFlag) {
    if (key != nullptr) {
        CryptMethod method;
        // An undefined crypt filter does not fail construction; it marks the key unreadable, and
        // buildFilterChain then refuses every open.
        unreadableKey_ = !chooseStreamMethod(*this, *key, method);
        ObjectId id = getId();
        objectKey_ = key->objectKey(method, id.number, id.generation);
    }
    if (raw != nullptr && raw->isOpen()) {
        rawSeek_ = dynamic_cast<Seekable*>(raw);
        // The data start is wherever the raw input stands now, so the caller must have positioned
        // it just past the stream's dictionary.
        dataStart_ = raw->position();
        if (PdfNumber* length = asNumber(get(names::Length))) {
            // Only -1 means "no limit"; any other negative length is an empty
            // window, never a huge one.
            length_ = length->intValue() < kNoLength ? 0 : length->intValue();
        }
        // Only a stream whose raw input was open at construction can ever be opened.
        usable_ = true;
    }
    setValid(true);
}

PdfStream::~PdfStream() {
    // An open stream holds a reference on itself, so it is closed here only
    // when destroyed by other means than its last release.
    chain_.reset();
    window_.reset();
}

uint16_t PdfStream::classKind() const {
    return kClassStream;
}

WString PdfStream::typeName() const {
    WString name = PdfDict::typeName();
    name.append(u"stream");
    return name;
}

bool PdfStream::seekRaw(uint64_t position) {
    // Seekability is decided once, at construction, by the cast.
    if (rawSeek_ != nullptr)
        return rawSeek_->seek(position);
    // A stream that cannot be positioned (the content stream under inline
    // image data) is read where it is.
    return raw_->position() == position;
}

bool PdfStream::open() {
    if (open_)
        close();
    current_ = nullptr;
    if (!usable_)
        return false;

    // The saved position is what close and failOpen restore, so that a reader sharing the raw
    // input finds it where it left it.
    savedPosition_ = raw_->position();
    if (!seekRaw(dataStart_)) {
        failOpen();
        return false;
    }
    // Example: /Length 100 gives a 100-byte window, and /Length -1 gives an unbounded one.
    uint64_t limit = length_ == kNoLength ? LengthLimitedStream::kNoLimit : uint64_t(length_);
    window_.reset(new (std::nothrow) LengthLimitedStream(raw_, limit));
    // A window that is constructed but not open is discarded, so the check below fails the open.
    if (window_ && !window_->isOpen())
        window_.reset();
    chain_.reset(new (std::nothrow)
                     FilterChain(this, inline_, hasObjectKey() ? &objectKey_ : nullptr));
    if (!window_ || !chain_ || !chain_->valid() || !chain_->open(window_.get())) {
        failOpen();
        return false;
    }
    // Reads now come from the top of the chain: the last decoder, or the decrypting stream or
    // window when there are no filters.
    current_ = chain_->currentInput();
    open_ = true;
    addRef();  // held until close
    return true;
}

void PdfStream::failOpen() {
    chain_.reset();
    // Clearing usable_ makes every later open fail at once.
    window_.reset();
    usable_ = false;
    // Put the file stream back: an enclosing stream may be reading from it.
    if (rawSeek_ != nullptr)
        rawSeek_->seek(savedPosition_);
}

void PdfStream::close() {
    if (!isOpen() || !usable_ || !open_)
        return;
    chain_.reset();
    window_.reset();
    // After the chain is gone, size, position and atEnd report on the raw input again.
    current_ = raw_;
    if (rawSeek_ != nullptr)
        rawSeek_->seek(savedPosition_);
    open_ = false;
    release();  // may destroy this object: nothing may follow
}

bool PdfStream::buildFilterChain(FilterChain& chain) {
    if (unreadableKey_)
        return false;
    if (chain.objectKey_ != nullptr) {
        // Decryption wraps the window directly, so each decoder sees plaintext.
        chain.decrypt_.reset(newDecryptingStream(chain.current_, *chain.objectKey_));
        if (!chain.decrypt_)
            return false;
        chain.current_ = chain.decrypt_.get();
    }
    const size_t n = chain.names_.size();
    // A first /Crypt filter makes no link: decryption came first, under the
    // filter its parameters name.
    const size_t first = n > 0 && isName(chain.names_[0].get(), u"/Crypt") ? 1 : 0;
    // The loop runs one step past the last name so that the last link also gets its parameters: a
    // link's parameters are attached on the step after the one that made it.
    for (size_t i = first; i <= n; ++i) {
        // Example: names [/Crypt /FlateDecode] with parameters [d0 d1] give first = 1; step 1
        // makes the Flate link, step 2 attaches d1 to it and returns. With no parameters at all,
        // no link gets any.
        if (i > first && !chain.parameters_.empty()) {
            const PdfDict* parms = nullptr;
            if (i - 1 < chain.parameters_.size() && chain.parameters_[i - 1])
                parms = asDict(chain.parameters_[i - 1].get());
            std::unique_ptr<FilterParams> params = readDecodeParms(parms);
            // Null here means only that allocation failed; a missing dictionary still yields empty
            // parameters.
            if (params == nullptr)
                return false;
            chain.links_.back()->setParameters(std::move(params));
        }
        if (i == n)
            return true;

        PdfObject* name = chain.names_[i].get();
        if (!nameOf(name))
            return false;
        InputStream* in = chain.current_;
        FilterStream* link = nullptr;
        // Each filter is accepted under its full name or its abbreviation.
        if (name->equals(&names::ASCIIHexDecode) || name->equals(&names::AHx))
            link = new AsciiHexDecodeStream(in, nullptr);
        else if (name->equals(&names::ASCII85Decode) || name->equals(&names::A85))
            link = new Ascii85DecodeStream(in, nullptr);
        else if (name->equals(&names::LZWDecode) || name->equals(&names::LZW))
            link = new LzwDecodeStream(in, nullptr);
        else if (name->equals(&names::FlateDecode) || name->equals(&names::Fl))
            link = new FlateDecodeStream(in, nullptr, chain.inline_);
        else if (name->equals(&names::DCTDecode) || name->equals(&names::DCT))
            link = new DctDecodeStream(in, nullptr, chain.inline_);
        else if (name->equals(&names::CCITTFaxDecode) || name->equals(&names::CCF))
            link = new CcittFaxDecodeStream(in, nullptr);
        else if (name->equals(&names::RunLengthDecode) || name->equals(&names::RL))
            link = new RunLengthDecodeStream(in, nullptr);
        // These two read their data whole: never from a content stream.
        else if (isName(name, u"/JPXDecode") && !chain.inline_)
            link = new JpxDecodeStream(in, nullptr);
        else if (isName(name, u"/JBIG2Decode") && !chain.inline_) {
            auto* jbig2 = new Jbig2DecodeStream(in, nullptr);
            // Globals come from the link's own parameters, read now, before those parameters are
            // attached on the next step.
            if (jbig2 != nullptr && i < chain.parameters_.size() && chain.parameters_[i])
                jbig2->setGlobals(
                    readJbig2Globals(asDict(chain.parameters_[i].get()), chain.stream_));
            link = jbig2;
        } else
            return false;  // a filter the engine does not read
        if (link == nullptr)
            return false;
        chain.links_.emplace_back(link);
        chain.current_ = link;
    }
    return true;
}

// Only name keys with number or boolean values are kept, with booleans stored as 1 or 0; arrays,
// names and other kinds are skipped.
std::unique_ptr<FilterParams> PdfStream::readDecodeParms(const PdfDict* dict) {
    std::unique_ptr<FilterParams> params(new (std::nothrow) FilterParams);
    if (params == nullptr || dict == nullptr)
        return params;
    for (const auto& entry : dict->entries()) {
        if (!nameOf(entry.key))
            continue;
        std::u16string_view key = nameOf(entry.key)->textValue().view();
        PdfObject* value = entry.value ? entry.value->direct() : nullptr;
        if (value == nullptr)
            continue;
        if (value->kind() == kKindNumber) {
            params->set(key, static_cast<const PdfNumber*>(value)->intValue());
        } else if (value->kind() == kKindBoolean) {
            params->set(key, static_cast<const PdfBoolean*>(value)->value() ? 1 : 0);
        }
    }
    return params;
}

int64_t PdfStream::read(void* buffer, size_t count) {
    if (!usable_ || !open_ || count == 0)
        return 0;
    if (buffer == nullptr)
        return skip(count);
    uint16_t c;
    // A pushed-back byte is handed out first. Example: for count 10 it fills the first byte and up
    // to 9 more come from the chain, and a failing chain read still returns the 1 byte already
    // given.
    if (takePushedBack(c)) {
        static_cast<uint8_t*>(buffer)[0] = uint8_t(c);
        if (count == 1)
            return 1;
        int64_t n = current_->read(static_cast<uint8_t*>(buffer) + 1, count - 1);
        return n < 0 ? 1 : n + 1;
    }
    return current_->read(buffer, count);
}

uint16_t PdfStream::getByte() {
    if (!usable_ || !open_)
        return kEndOfData;
    uint16_t c;
    if (takePushedBack(c))
        return c;
    return current_->getByte();
}

size_t PdfStream::readHeld(uint8_t* buffer, size_t count) {
    // With a pushed-back byte pending, no held bytes are returned, so that nothing can be
    // delivered ahead of that byte.
    if (!usable_ || !open_ || pushedBack_)
        return 0;
    return current_->readHeld(buffer, count);
}

uint64_t PdfStream::size() {
    // Before the first open, and after a failed one, current_ is null, so size and position are 0
    // and atEnd is true.
    return current_ ? current_->size() : 0;
}

uint64_t PdfStream::position() {
    return current_ ? current_->position() : 0;
}

bool PdfStream::atEnd() {
    return current_ ? current_->atEnd() : true;
}

PdfStream* asStream(PdfObject* object) {
    // References are resolved first, so a stream reached through "N G R" is found as well.
    PdfObject* target = object ? object->direct() : nullptr;
    return target ? dynamic_cast<PdfStream*>(target) : nullptr;
}

Ref<PdfStream> makePlainStream(const PdfDict& dict, InputStream* raw, const CryptKey* key) {
    // adopt takes over the construction reference, so the caller ends up with exactly one.
    Ref<PdfStream> stream = Ref<PdfStream>::adopt(new PdfStream(dict, raw, false, key));
    if (!stream || !stream->valid())
        return nullptr;
    return stream;
}

}  // namespace vistrel
