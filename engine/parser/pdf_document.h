// An open PDF file: header, the chain of cross-reference sections, the
// newest trailer, the object cache, and the standard security handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/streams.h"
#include "engine/core/wstring.h"
#include "engine/object/pdf_object.h"
#include "engine/object/tokenizer.h"
#include "engine/parser/crypt_key.h"
#include "engine/parser/object_parser.h"
#include "engine/parser/pdf_ref.h"
#include "engine/parser/security.h"

namespace vistrel {

class ObjectStream;
class ObjectStreamCache;
class PdfCatalog;
class PdfDocument;
class PdfStream;

// The file key as the object model's text form uses it: strings written for
// an encrypted document are encrypted under their object's key, with the
// document's string method (RC4, or AES with a random IV).
class StandardFileKey : public FileKey {
public:
    explicit StandardFileKey(const CryptKey& key) : key_(key) {}
    void encryptString(ObjectId id, std::vector<uint8_t>& bytes) const override;

private:
    CryptKey key_;
};

struct PdfHeader {
    double version = 1.3;  // 1.3 when the header is missing
    bool found = false;
};

// Offset words of a cross-reference entry besides real file offsets.
constexpr int64_t kXrefUnset = -1;  // no section has named the number
constexpr int64_t kXrefFree = -2;
constexpr int64_t kXrefNew = -3;  // registered in memory (entry 0: free-list head changed)
// The object is stored in an object stream: streamNumber and streamIndex say
// which and where.
constexpr int64_t kXrefInStream = -4;

struct XrefEntry {
    int64_t offset = kXrefUnset;
    // The object currently resolved for this number; the entry holds no
    // reference of its own.
    PdfObject* cached = nullptr;
    // How many resolutions hold the cached object.
    int32_t count = 0;
    // Free entries: the next free object number as the file gives it (kept
    // apart from the count, so that caching a free number's null object does
    // not break the free list).
    int32_t nextFree = 0;
    // Objects in an object stream: the stream's object number and the
    // object's place among the stream's objects.
    int32_t streamNumber = 0;
    int32_t streamIndex = 0;
    // The object is being parsed right now (a nested fetch of it yields null).
    bool fetching = false;
};

class XrefTable {
public:
    explicit XrefTable(int32_t count = 0);

    int32_t count() const { return int32_t(entries_.size()); }
    int32_t lowestFirst() const { return lowestFirst_; }
    void noteFirst(int32_t first) {
        if (first < lowestFirst_)
            lowestFirst_ = first;
    }
    // Entry n, or null outside the table.
    XrefEntry* entry(int32_t n) { return n >= 0 && n < count() ? &entries_[size_t(n)] : nullptr; }
    const XrefEntry* entry(int32_t n) const {
        return n >= 0 && n < count() ? &entries_[size_t(n)] : nullptr;
    }
    // Grows the table to n entries (new ones unset); false when memory runs out.
    bool grow(int32_t n);
    // The entry's offset word; -1 when n is not below the entry count.
    int64_t offsetOf(int32_t n) const;
    // Cache upkeep and registration of new objects (n = -1).
    bool setCached(int32_t n, PdfObject* object);
    // Only for an entry inside the table whose offset is above 0, new, or in
    // an object stream.
    bool setOffset(int32_t n, int64_t offset);
    // Forgets every entry.
    void freeEntries();
    // Forgets the entries from n on (undoes registrations of a failed save).
    void truncate(int32_t n) {
        if (n >= 0 && n < count())
            entries_.resize(size_t(n));
    }
    // How many entries hold a cached object.
    int32_t cachedCount() const;

private:
    std::vector<XrefEntry> entries_;
    int32_t lowestFirst_ = 0;
};

// The trailer dictionary, remembering the offset of the cross-reference
// section it belongs to. Its text form adds " (<Size>) trailer".
class PdfTrailer : public PdfDict {
public:
    PdfTrailer() = default;
    PdfTrailer(const PdfDict& dict, int64_t sectionOffset);

    int64_t sectionOffset() const { return sectionOffset_; }
    // An appended update moves it to its own section.
    void setSectionOffset(int64_t offset) { sectionOffset_ = offset; }
    WString text(const FileKey* key = nullptr) const override;

private:
    int64_t sectionOffset_ = 0;
};

// The document's parser: folds "N G R" into references, four-number arrays
// into rectangles, dictionaries into typed and stream objects, and decrypts
// strings with the object key of the object being read.
class DecryptingParser : public ObjectParser {
public:
    // source: the stream the parser reads, when not the document's file
    // stream (the decoded data of an object stream). Such a parser decrypts
    // no string and makes no stream object.
    DecryptingParser(PdfDocument* document, PdfCatalog* catalog, InputStream* source = nullptr);
    ~DecryptingParser() override;

    ObjectRef makeString() override;
    ObjectRef parseArray() override { return parseArrayOfEntries(); }
    void readNext() override;

    // The key of an object's strings; false when the document has no key.
    bool objectKey(int32_t number, int32_t generation, ObjectKey& key) const;

    PdfDocument* document() const { return document_; }
    PdfCatalog* catalog() const { return catalog_; }
    void setCatalog(PdfCatalog* catalog) { catalog_ = catalog; }

    // While set, strings are built from their bytes as they stand in the file
    // (no FE FF decoding, no decryption): the security handler reads /O, /U
    // and /ID this way.
    void setRawStrings(bool raw) { rawStrings_ = raw; }
    bool rawStrings() const { return rawStrings_; }
    // While set, nothing read is decrypted: strings stay as they stand and
    // stream objects get no key (the cross-reference streams).
    void setNoDecryption(bool on) { noDecryption_ = on; }

private:
    PdfDocument* document_;
    PdfCatalog* catalog_;
    std::unique_ptr<Tokenizer> ownTokenizer_;
    bool rawStrings_ = false;
    bool noDecryption_ = false;
    // Reading the document's file stream (stream objects can be made).
    bool onFile_ = true;
};

// The outcome of the security handler.
enum class SecurityStatus {
    kNotEncrypted,
    kAccepted,       // a password opened the document
    kWrongPassword,  // neither check matched
    kUnsupported,  // a revision, version, handler or crypt filter method this reader does not know
    kMalformed,    // /Encrypt, /ID, /O, /U, /OE, /UE, /P, /Filter, /Length or /CF missing or wrong
};

// Which check the last accepted password matched.
enum class PasswordMatch { kNone, kUser, kOwner };

class PdfDocument : public ObjectSource {
public:
    // Fetches nested deeper than this (an object whose reading needs another
    // object, and so on) yield null.
    static constexpr int32_t kMaxFetchNesting = 32;
    // The bytes that fetches nested in one outermost fetch may read in all,
    // at least (a multiple of the file's size when that is more), and the
    // least a nested fetch is charged: objects whose reading needs other
    // objects again and again (a page dictionary inside a damaged object
    // fetches its parent, whose reading makes pages that fetch theirs, and
    // nothing is kept in between) must not multiply into unbounded work.
    static constexpr uint64_t kNestedFetchAllowance = 1u << 20;
    static constexpr uint64_t kNestedFetchFileMultiple = 4;
    static constexpr uint64_t kNestedFetchCharge = 256;

    // The stream is not owned and must be seekable.
    PdfDocument(InputStream* stream, bool repairAllowed);
    ~PdfDocument() override;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // ObjectSource
    bool isValid() const override { return valid_; }
    ObjectRef fetchObject(int32_t number) override;
    PdfObject* cachedObject(int32_t number) override;
    bool setCached(int32_t number, PdfObject* object) override;
    // Made at the first call; goes with the document (its users keep what
    // they took from it).
    std::shared_ptr<DerivedDataStore> derivedData() override;

    const PdfHeader& header() const { return header_; }
    PdfTrailer* trailer() const { return trailer_.get(); }
    XrefTable* xrefTable() const { return table_.get(); }
    DecryptingParser* parser() const { return parser_.get(); }
    InputStream* stream() const { return stream_; }
    int32_t cachedCount() const;
    int64_t offsetOf(int32_t number) const;

    // Permission word: bit 0 a user password is needed, bit 1 the document
    // has an owner password of its own, bits 2 to 15 the permissions.
    uint32_t permissions() const { return permissions_; }
    // The key the document decrypts with, or null (not encrypted, or no
    // password accepted yet).
    const CryptKey* cryptKey() const { return cryptKey_.get(); }
    // The file key as the object model's text form takes it (null when none).
    const FileKey* textKey() const { return textKey_.get(); }

    // Runs the standard security handler with a password (null: none). True
    // when the password opened the document as user or owner.
    bool setupSecurity(const WString* password);
    SecurityStatus securityStatus() const { return securityStatus_; }
    PasswordMatch passwordMatch() const { return passwordMatch_; }
    bool isEncrypted() const { return securityStatus_ != SecurityStatus::kNotEncrypted; }

    void attachCatalog(PdfCatalog* catalog);

    // Incremental update, by an IncrementalWriter (pdf_writer.h). save takes
    // over the private dictionary, hangs it in the catalog under /LumbraData
    // (or merges it into the one stored there) and appends it: write's
    // result, or 0.
    int save(Ref<PdfDict> privateData, const WString& fileName);
    // Appends the listed objects (borrowed; references give their targets),
    // a cross-reference section for them and a trailer to the file. 1
    // written; 0 nothing written (empty list, modification not permitted, no
    // /Root reference); -1 the file could not be opened for writing or
    // locked; -2 a write fell short (the file is cut back, nothing changes in
    // memory); -3 the file changed since the document read it (another
    // update was appended, or the file was replaced): nothing written.
    int write(const PointerArray<PdfObject>& changed, const WString& fileName);
    // The catalog's /LumbraData dictionary, or null.
    PdfDict* privateData();

    // The number of the /Encrypt dictionary's object (-1 when direct or
    // absent): its strings are stored as they are, never encrypted.
    int32_t encryptObjectNumber() const { return encryptNumber_; }

    // Steps of opening, public for the writer and the tests.
    bool readHeader();
    bool readStartXref(bool repairAllowed);
    bool readXrefSection(bool repairAllowed);
    bool readXrefSubsections(XrefTable& table);
    int64_t scanForXref();
    // Reads the cross-reference stream object at the offset into the table
    // (filling only entries no newer section named). The stream object is
    // given back (null when the offset holds none).
    Ref<PdfStream> readXrefStreamAt(int64_t offset);
    bool seekToObject(int32_t number);
    // Rewinds and replaces the header; true when found or repair allowed.
    bool rereadHeader(bool repairAllowed);
    // Rewinds, reads the header (false when it is missing and repair is not
    // allowed), then reads the sections still due.
    bool reload(bool repairAllowed);
    // Reads "xref" and its subsections from the parser's tokenizer where it
    // stands, without seeking; the trailer is left unread.
    bool readXrefHere(ObjectParser& parser);

    // Offset of the next cross-reference section: -1 startxref not read yet,
    // 0 the chain has ended.
    int64_t nextSectionOffset() const { return nextSection_; }

    // Where the file's last "startxref" stood when the document read the
    // file, and the offset it gave (-1 when there was none, or no number);
    // an appended update moves both to its own.
    int64_t lastStartXrefAt() const { return lastStartXrefAt_; }
    int64_t lastStartXref() const { return lastStartXref_; }
    void setLastStartXref(int64_t at, int64_t offset) {
        lastStartXrefAt_ = at;
        lastStartXref_ = offset;
    }

private:
    bool seek(int64_t offset);
    bool readXrefSubsectionsFrom(Tokenizer& tokenizer, XrefTable& table);
    // The repair scan, at most once per open; 0 once it has run.
    int64_t repairOnce();
    // Re-reads the newest trailer with strings taken as raw bytes.
    ObjectRef rawTrailer();
    ObjectRef rawObject(PdfObject* value);
    // A cross-reference stream section at the offset: its entries, and the
    // trailer and /Prev from its dictionary. False when none stands there.
    bool readXrefStreamSection(int64_t offset);
    // The newest cross-reference stream object found by scanning the file
    // backwards for its /XRef name (0: none).
    int64_t scanForXrefStream();
    // Each place of the words as whole words, from the end of the file
    // backwards, given to the visitor with the word's index until it
    // returns false.
    void scanBackwardsFor(const std::vector<std::string_view>& words,
                          const std::function<bool(int64_t, size_t)>& visit);
    // After the repair scan: the objects of the file's object streams that
    // no section names get entries in their streams (the later stream in
    // the file wins), and a stream no section names gets its offset. Runs
    // once, when the document is readable (its key known, if encrypted).
    void indexObjectStreams();
    // The number of the object at the offset when it is a /Type /ObjStm
    // stream whose dictionary ends near its start (-1 otherwise).
    int32_t objectStreamNumberAt(int64_t offset);
    // Object numbers from this on are not taken from the file's sections.
    int64_t highestObjectNumber() const;
    // Where "N G obj" begins in the reach before the position (0: nowhere).
    int64_t objectStartBefore(int64_t position, int64_t reach);
    // Whether "N G obj" at the offset begins a /Type /XRef dictionary.
    bool isXrefStreamAt(int64_t offset);
    // An object of an object stream (type-2 entry).
    ObjectRef fetchFromObjectStream(int32_t number);
    // The decoded object stream with that number, from the cache or read
    // now; null when the number names no object stream.
    std::shared_ptr<ObjectStream> objectStream(int32_t number);

    bool valid_ = true;
    InputStream* stream_;
    Seekable* seekable_ = nullptr;
    PdfHeader header_;
    Ref<PdfTrailer> trailer_;
    std::unique_ptr<XrefTable> table_;
    std::unique_ptr<DecryptingParser> parser_;
    std::unique_ptr<ObjectStreamCache> objectStreams_;
    std::shared_ptr<DerivedDataStore> derived_;
    int64_t nextSection_ = -1;
    int64_t lastStartXrefAt_ = -1;
    int64_t lastStartXref_ = -1;
    uint32_t permissions_ = 0xFFFC;
    // Set at the first accepted password, never replaced.
    std::unique_ptr<CryptKey> cryptKey_;
    std::unique_ptr<FileKey> textKey_;
    SecurityStatus securityStatus_ = SecurityStatus::kNotEncrypted;
    PasswordMatch passwordMatch_ = PasswordMatch::kNone;
    // Section offsets read during this open, against /Prev loops.
    std::unordered_set<int64_t> sectionsRead_;
    bool repairScanned_ = false;
    bool objectStreamsIndexed_ = false;
    int32_t fetchNesting_ = 0;
    // What the fetches nested in the current outermost fetch have read.
    uint64_t nestedFetchBytes_ = 0;
    // Whether a fetch may start: not nested too deep, and the fetches
    // nested in the current outermost one within their allowance.
    bool mayFetchNested() const;
    // Charges a nested fetch that read from the offset to where the file
    // stands now (an outermost fetch is not charged).
    void chargeNestedFetch(uint64_t from);
    int32_t encryptNumber_ = -1;
};

// The trailer's /Root (or /Info) when it is an indirect reference, else null.
PdfRef* getTrailerRoot(PdfDict* trailer);
PdfRef* getTrailerInfo(PdfDict* trailer);

}  // namespace vistrel
