#include "engine/parser/pdf_writer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/constants/name_constants.h"
#include "engine/core/file_layer.h"
#include "engine/parser/pdf_document.h"

namespace vistrel {

// The file an update is appended to, locked for as long as it is open so
// that no other writer appends in between. One written piece goes out in one
// call; a short write fails the update.
class AppendFile {
public:
    explicit AppendFile(const WString& name)
        : handle_(FileOpen(name.view(), kFileRead | kFileWrite)) {
        locked_ = isValidFile(handle_) && FileLock(handle_);
    }
    ~AppendFile() {
        if (isValidFile(handle_)) {
            if (locked_)
                FileUnlock(handle_);
            FileClose(handle_);
        }
    }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool isOpen() const { return isValidFile(handle_); }
    bool isLocked() const { return locked_; }
    uint64_t size() const { return FileSize(handle_); }
    size_t readAt(uint64_t offset, void* buffer, size_t n) const {
        return FileReadAt(handle_, offset, buffer, n);
    }
    // Where the update begins: the file is cut to that length (when it is
    // longer) and written on from there; false when it cannot be.
    bool begin(uint64_t start) {
        if (start < size() && !FileSetSize(handle_, start))
            return false;
        start_ = start;
        return FileSeekEnd(handle_) == int64_t(start);
    }
    // Where the update begins.
    uint64_t start() const { return start_; }

    bool put(const std::string& bytes) {
        return FileWrite(handle_, bytes.data(), bytes.size()) == bytes.size();
    }
    // Cuts the file back to where the update began, never shorter.
    void cutBack() { FileSetSize(handle_, start_); }
    bool flush() { return FileFlush(handle_); }

private:
    FileHandle handle_;
    bool locked_ = false;
    uint64_t start_ = 0;
};

namespace {

// Bit 3 of the permission word: the document may be modified.
constexpr uint32_t kModifyPermission = 8;

// "startxref", its offset and "%%EOF" with white space around them.
constexpr size_t kFileEndBytes = 64;
constexpr size_t kScanBytes = 4096;
constexpr char kStartXref[] = "startxref";
constexpr size_t kStartXrefLength = sizeof kStartXref - 1;

bool isWhite(uint8_t c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// Where the first byte of the file from `from` on that is no white space
// lies; `end` when there is none before it.
uint64_t firstNonWhite(const AppendFile& file, uint64_t from, uint64_t end) {
    uint8_t bytes[kScanBytes];
    while (from < end) {
        const size_t n = file.readAt(from, bytes, size_t(std::min<uint64_t>(end - from, kScanBytes)));
        if (n == 0)
            return from;
        for (size_t i = 0; i < n; ++i) {
            if (!isWhite(bytes[i]))
                return from + i;
        }
        from += n;
    }
    return end;
}

// Every update this writer appends begins with this mark: the keyword, then
// the offset the mark stands at, the offset of the section the update follows
// (its /Prev) and the update's whole length in bytes (the mark included),
// each in 20 digits, and CR. A mark whose first offset is where it stands and
// whose second is the section the document read cannot come from another
// program by chance, nor from an older copy of the file.
constexpr char kUpdateMark[] = "%VistrelUpdate ";
constexpr size_t kUpdateMarkLength = sizeof kUpdateMark - 1;
constexpr size_t kMarkDigits = 20;
constexpr size_t kMarkBytes = kUpdateMarkLength + 3 * (kMarkDigits + 1);

std::string updateMark(uint64_t at, uint64_t prev, uint64_t length) {
    char buffer[kMarkBytes + 1];
    std::snprintf(buffer, sizeof buffer, "%s%020" PRIu64 " %020" PRIu64 " %020" PRIu64 "\r",
                  kUpdateMark, at, prev, length);
    return std::string(buffer, kMarkBytes);
}

// The three numbers of a whole mark; false when the bytes are not one.
bool readMark(const uint8_t* bytes, uint64_t (&numbers)[3]) {
    if (std::memcmp(bytes, kUpdateMark, kUpdateMarkLength) != 0)
        return false;
    const uint8_t* p = bytes + kUpdateMarkLength;
    for (uint64_t& number : numbers) {
        number = 0;
        for (size_t i = 0; i < kMarkDigits; ++i, ++p) {
            if (*p < '0' || *p > '9')
                return false;
            number = number * 10 + uint64_t(*p - '0');
        }
        if (*p++ != std::uint8_t(&number == &numbers[2] ? '\r' : ' '))
            return false;
    }
    return true;
}

// Whether the bytes of the file from `from` to `end` may be what follows
// this writer's mark in an update cut short: objects "N G obj" CR, their text
// and CR "endobj" CR, then "xref" CR with its subsections and "trailer" CR
// "<<" CR "/Size " (or the object of its cross-reference stream, up to
// "/Size "), each possibly cut anywhere. Another writer's objects
// (their line ends LF or CR LF) and any other text are not.
class OwnUpdateForm {
public:
    // Takes the next byte: false when the bytes taken cannot be such text.
    bool take(uint8_t c) { return step(c); }
    // Whether the rest is this writer's trailer, whatever it holds.
    bool accepted() const { return state_ == State::kTrailer; }
    // A number for the state the next bytes depend on (below kKeyCount):
    // two forms of one key take the same bytes alike.
    size_t key() const {
        switch (state_) {
            case State::kPiece:
                return 0;
            case State::kNumber:
                return 1 + digits_;  // 1 to 10 digits
            case State::kGenerationFirst:
                return 12;
            case State::kGeneration:
                return 13 + digits_;  // 1 to 5 digits
            case State::kWord:
                // Each word has its one next state.
                return 19 + (then_ == State::kXref ? 0 : then_ == State::kTextFirst ? 1 : 2) * 20 +
                       matched_;
            case State::kTextFirst:
                return 79;
            case State::kText:
                // While the text may still begin as this writer's
                // cross-reference stream, no byte of its end is matched.
                if (inStream_ < kStreamStartLength)
                    return 90 + inStream_;  // 1 to 17 bytes of it matched
                return 80 + inEnd_;         // up to 7 bytes of the end matched
            case State::kXref:
                return 88;
            case State::kTrailer:
                return 89;
        }
        return 0;
    }
    static constexpr size_t kKeyCount = 108;

private:
    enum class State {
        kPiece,            // an object's header or "xref"
        kNumber,           // the object number
        kGenerationFirst,  // the generation's first digit
        kGeneration,       // the generation's other digits
        kWord,             // the rest of `word_`
        kTextFirst,        // the object's first byte of text
        kText,             // the object's text, up to CR "endobj" CR
        kXref,             // the cross-reference section's lines
        kTrailer,
    };

    static bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

    // Expects the rest of word (from its byte `from`), then goes to then.
    void expect(const char* word, size_t from, State then) {
        word_ = word;
        matched_ = from;
        then_ = then;
        state_ = State::kWord;
    }

    bool step(uint8_t c) {
        switch (state_) {
            case State::kPiece:
                if (isDigit(c)) {
                    digits_ = 1;
                    state_ = State::kNumber;
                    return true;
                }
                if (c != 'x')
                    return false;
                expect("xref\r", 1, State::kXref);
                return true;
            case State::kNumber:
                if (isDigit(c))
                    return ++digits_ <= 10;
                state_ = State::kGenerationFirst;
                return c == ' ';
            case State::kGenerationFirst:
                digits_ = 1;
                state_ = State::kGeneration;
                return isDigit(c);
            case State::kGeneration:
                if (isDigit(c))
                    return ++digits_ <= 5;
                expect(" obj\r", 1, State::kTextFirst);
                return c == ' ';
            case State::kWord:
                if (c != uint8_t(word_[matched_]))
                    return false;
                if (word_[++matched_] == 0)
                    state_ = then_;
                return true;
            case State::kTextFirst:
                // A line feed here is a CR LF line end: another writer's.
                if (c == '\n')
                    return false;
                state_ = State::kText;
                inEnd_ = 0;
                inStream_ = 0;
                [[fallthrough]];
            case State::kText: {
                // The update's own cross-reference stream: the rest is its
                // data and startxref. No object's text form begins so.
                if (inStream_ < kStreamStartLength) {
                    inStream_ = c == uint8_t(kStreamStart[inStream_]) ? inStream_ + 1
                                                                      : kStreamStartLength + 1;
                    if (inStream_ == kStreamStartLength) {
                        state_ = State::kTrailer;
                        return true;
                    }
                }
                static constexpr char kEnd[] = "\rendobj\r";
                if (c == uint8_t(kEnd[inEnd_])) {
                    if (++inEnd_ == sizeof kEnd - 1)
                        state_ = State::kPiece;
                } else {
                    inEnd_ = c == '\r' ? 1 : 0;
                }
                return true;
            }
            case State::kXref:
                if (c == 't') {
                    expect("trailer\r<<\r/Size ", 1, State::kTrailer);
                    return true;
                }
                return isDigit(c) || c == ' ' || c == 'f' || c == 'n' || c == '\r' || c == '\n';
            case State::kTrailer:
                return true;
        }
        return false;
    }

    State state_ = State::kPiece;
    const char* word_ = "";
    size_t matched_ = 0;
    State then_ = State::kPiece;
    size_t digits_ = 0;
    size_t inEnd_ = 0;
    // Bytes of kStreamStart matched at the start of an object's text; past
    // kStreamStartLength once it cannot begin so.
    size_t inStream_ = 0;
    static constexpr char kStreamStart[] = "<</Type/XRef/Size ";
    static constexpr size_t kStreamStartLength = sizeof kStreamStart - 1;
};

// Where this writer's unfinished update begins in the bytes of the file from
// `from` to `end` (the end of the file): the first mark that stands where its
// first number says, follows the section `prev`, announces more bytes than
// are left and is followed by nothing but the start of the update's text.
// `end` when there is none: nothing there is known to be this writer's.
//
// The bytes are read once: the text after every such mark is checked at
// the same time, and of two checks in the same state only the one of the
// earlier mark goes on (the rest of the bytes decides both alike), so that
// the work stays linear in the bytes however many marks there are.
uint64_t ownUnfinishedUpdate(const AppendFile& file, uint64_t from, uint64_t end, uint64_t prev) {
    struct Check {
        OwnUpdateForm form;
        uint64_t mark;
    };
    std::vector<Check> checks, next;
    std::vector<size_t> slot(OwnUpdateForm::kKeyCount, SIZE_MAX);
    uint64_t found = end;
    // The last mark found whose text is yet to begin, and where it begins.
    bool pending = false;
    uint64_t pendingAt = 0, pendingMark = 0;
    uint8_t bytes[kScanBytes];
    for (uint64_t position = from; position < end;) {
        const size_t n =
            file.readAt(position, bytes, size_t(std::min<uint64_t>(end - position, kScanBytes)));
        if (n == 0)
            return found;
        for (size_t i = 0; i < n; ++i, ++position) {
            if (pending && position == pendingAt) {
                checks.push_back(Check{OwnUpdateForm(), pendingMark});
                pending = false;
            }
            // The checks go on with this byte; an accepted one ends the
            // search when no earlier mark's check is left.
            next.clear();
            for (Check& check : checks) {
                if (!check.form.take(bytes[i]))
                    continue;
                if (check.form.accepted()) {
                    found = std::min(found, check.mark);
                    continue;
                }
                size_t& kept = slot[check.form.key()];
                if (kept == SIZE_MAX) {
                    kept = next.size();
                    next.push_back(check);
                } else if (check.mark < next[kept].mark) {
                    next[kept] = check;
                }
            }
            for (const Check& check : next)
                slot[check.form.key()] = SIZE_MAX;
            checks.swap(next);
            if (found < end) {
                bool earlier = false;
                for (const Check& check : checks)
                    earlier = earlier || check.mark < found;
                if (!earlier)
                    return found;
            }
            // A mark here: its text is checked from its end on.
            if (bytes[i] != '%' || end - position < kMarkBytes)
                continue;
            uint8_t mark[kMarkBytes];
            uint64_t numbers[3];
            if (i + kMarkBytes <= n)
                std::memcpy(mark, bytes + i, kMarkBytes);
            else if (file.readAt(position, mark, kMarkBytes) != kMarkBytes)
                continue;
            if (!readMark(mark, numbers))
                continue;
            if (numbers[0] == position && numbers[1] == prev && end - position < numbers[2]) {
                pending = true;
                pendingMark = position;
                pendingAt = position + kMarkBytes;
            }
        }
    }
    // Checks that took every byte are accepted; a mark that ends the file
    // is followed by nothing.
    for (const Check& check : checks)
        found = std::min(found, check.mark);
    if (pending)
        found = std::min(found, pendingMark);
    return found;
}

// The text form as bytes: the low 8 bits of each character.
void appendBytes(std::string& out, const WString& text) {
    const char16_t* chars = text.chars();
    const int32_t n = text.size();
    out.reserve(out.size() + size_t(n));
    for (int32_t i = 0; i < n; ++i)
        out.push_back(char(chars[i] & 0xFF));
}

void appendNumber(std::string& out, int64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
    out += buffer;
}

void appendReference(std::string& out, const PdfObject* object) {
    const ObjectId id = object->getId();
    appendNumber(out, id.number);
    out += ' ';
    appendNumber(out, id.generation);
    out += " R";
}

void appendHex(std::string& out, const PdfString& s) {
    static const char kDigits[] = "0123456789abcdef";
    const char16_t* chars = s.chars();
    for (size_t i = 0, n = s.size(); i < n; ++i) {
        const unsigned byte = chars[i] & 0xFF;
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
}

}  // namespace

int PdfDocument::write(const PointerArray<PdfObject>& changed, const WString& fileName) {
    return IncrementalWriter(*this).write(changed, fileName);
}

int PdfDocument::save(Ref<PdfDict> privateData, const WString& fileName) {
    return IncrementalWriter(*this).save(std::move(privateData), fileName);
}

PdfDict* PdfDocument::privateData() {
    if (!valid_ || !trailer_)
        return nullptr;
    PdfRef* root = getTrailerRoot(trailer_.get());
    PdfDict* catalog = root ? asDict(root) : nullptr;
    return catalog ? asDict(catalog->get(names::LumbraData)) : nullptr;
}

int IncrementalWriter::write(const PointerArray<PdfObject>& changed, const WString& fileName) {
    return static_cast<int>(append(changed, fileName));
}

IncrementalWriter::Result IncrementalWriter::append(const PointerArray<PdfObject>& changed,
                                                    const WString& fileName) {
    PdfTrailer* trailer = document_.trailer();
    XrefTable* table = document_.xrefTable();
    if (changed.empty() || !(document_.permissions() & kModifyPermission) || !table || !trailer)
        return Result::kNothing;
    // The trailer must name the catalog; checked before anything is written.
    PdfRef* root = getTrailerRoot(trailer);
    if (!root)
        return Result::kNothing;

    std::vector<Recorded> recorded;
    try {
        recorded.resize(size_t(table->count()));
    } catch (const std::bad_alloc&) {
        return Result::kNothing;
    }

    AppendFile file(fileName);
    if (!file.isOpen() || !file.isLocked())
        return Result::kCannotOpen;
    uint64_t start = 0;
    bool separate = false;
    if (!unchangedFile(file, start, separate))
        return Result::kChanged;
    const bool begun = file.begin(start);
    if (start != document_.stream()->size())
        refreshStream();
    if (!begun)
        return Result::kShortWrite;

    // The whole update is made before its first byte is written: its mark
    // carries its length.
    const uint64_t markAt = file.start() + (separate ? 1 : 0);
    uint64_t offset = markAt + kMarkBytes;
    std::vector<std::string> objects;
    objectTexts(changed, recorded, objects, offset);
    XrefEntry* head = table->entry(0);
    if (head && head->offset == kXrefNew)
        recorded[0] = {head->nextFree, 65535};

    const uint64_t section = offset;
    std::string xref;
    std::string trailerText;
    if (newestSectionIsStream(file)) {
        // The update's own cross-reference stream takes the next number.
        if (recorded.size() >= size_t(INT32_MAX))
            return Result::kNothing;
        recorded.push_back({int64_t(section), 0});
        xref = crossReferenceStream(recorded, *root);
        trailerText = "startxref\r";
        appendNumber(trailerText, int64_t(section));
        trailerText += "\r%%EOF\r";
    } else {
        xref = crossReference(recorded);
        trailerText = this->trailer(*root, section);
    }
    std::string mark = separate ? "\r" : "";
    mark += updateMark(markAt, uint64_t(trailer->sectionOffset()),
                       section - markAt + xref.size() + trailerText.size());
    bool written = file.put(mark);
    for (size_t i = 0; written && i < objects.size(); ++i)
        written = file.put(objects[i]);
    if (!written || !file.put(xref) || !file.put(trailerText) || !file.flush()) {
        file.cutBack();
        return Result::kShortWrite;
    }
    commit(recorded, section, section + xref.size() + trailerText.rfind(kStartXref));
    return Result::kWritten;
}

bool IncrementalWriter::unchangedFile(const AppendFile& file, uint64_t& start,
                                      bool& separate) const {
    const uint64_t size = file.size();
    start = size;
    separate = false;
    if (size != document_.stream()->size())
        return false;
    const int64_t at = document_.lastStartXrefAt();
    if (at < 0)
        return true;  // the length alone tells
    uint8_t bytes[kFileEndBytes];
    const size_t n = file.readAt(uint64_t(at), bytes, sizeof bytes);
    if (n < kStartXrefLength || std::memcmp(bytes, kStartXref, kStartXrefLength) != 0)
        return false;
    size_t i = kStartXrefLength;
    while (i < n && isWhite(bytes[i]))
        ++i;
    // The offset when it is written plainly (at most 18 digits); any other
    // form the length alone checks.
    const size_t digits = i;
    int64_t offset = 0;
    while (i < n && i - digits < 18 && bytes[i] >= '0' && bytes[i] <= '9')
        offset = offset * 10 + (bytes[i++] - '0');
    if (i == digits || (i < n && bytes[i] >= '0' && bytes[i] <= '9'))
        return true;
    if (offset != document_.lastStartXref())
        return false;

    // A save killed on its way leaves an unfinished update after the last
    // complete one. When the offset names the newest section the document
    // read, its update ends with the "%%EOF" that follows (and an end of
    // line); no "startxref" comes after it. What follows may hold such a
    // remnant: when it begins with this writer's mark for an update after
    // that section, the new update starts at the mark. Everything else stays
    // as it is, and the update follows it.
    if (offset != document_.trailer()->sectionOffset() || offset >= at)
        return true;
    while (i < n && isWhite(bytes[i]))
        ++i;
    if (n - i < 5 || std::memcmp(bytes + i, "%%EOF", 5) != 0)
        return true;
    i += 5;
    if (i < n && bytes[i] == '\r')
        ++i;
    if (i < n && bytes[i] == '\n')
        ++i;
    const uint64_t end = firstNonWhite(file, uint64_t(at) + i, size);
    if (end < size) {
        const uint64_t remnant = ownUnfinishedUpdate(file, end, size, uint64_t(offset));
        if (remnant < size) {
            start = remnant;
        } else {
            // The update begins on a line of its own after the bytes that stay.
            uint8_t last = 0;
            separate = file.readAt(size - 1, &last, 1) == 1 && last != '\r' && last != '\n';
        }
    }
    return true;
}

bool IncrementalWriter::newestSectionIsStream(const AppendFile& file) const {
    const int64_t at = document_.trailer()->sectionOffset();
    if (at < 0)
        return false;
    const uint64_t start = firstNonWhite(file, uint64_t(at), file.size());
    uint8_t bytes[4];
    return file.readAt(start, bytes, sizeof bytes) == sizeof bytes &&
           std::memcmp(bytes, "xref", 4) != 0 && bytes[0] >= '0' && bytes[0] <= '9';
}

void IncrementalWriter::refreshStream() {
    if (auto* fileStream = dynamic_cast<FileInputStream*>(document_.stream()))
        fileStream->refreshSize();
}

void IncrementalWriter::objectTexts(const PointerArray<PdfObject>& changed,
                                    std::vector<Recorded>& recorded,
                                    std::vector<std::string>& texts, uint64_t& offset) const {
    const FileKey* key = document_.isEncrypted() ? document_.textKey() : nullptr;
    const int32_t n = int32_t(recorded.size());
    for (PdfObject* item : changed) {
        PdfObject* object = item ? item->direct() : nullptr;
        if (!object || object->classKind() == kClassStream)
            continue;
        const ObjectId id = object->getId();
        if (id.number < 0 || id.number >= n)
            continue;  // only numbered objects of the table can be listed
        // Every string of the object is encrypted under the object's own key.
        object->setId(id.number, id.generation, true);
        std::string bytes;
        appendNumber(bytes, id.number);
        bytes += ' ';
        appendNumber(bytes, id.generation);
        bytes += " obj\r";
        appendBytes(bytes, object->text(key));
        bytes += "\rendobj\r";
        recorded[size_t(id.number)] = {int64_t(offset), id.generation};
        offset += bytes.size();
        texts.push_back(std::move(bytes));
    }
}

namespace {

// Calls run(first, end) for each run of recorded numbers a section lists: a
// run starts at a written entry and goes on while entries are written with
// an offset above 0.
template <class Recorded, class Run>
void forEachRun(const std::vector<Recorded>& recorded, Run run) {
    const int32_t n = int32_t(recorded.size());
    for (int32_t i = 0; i < n;) {
        if (recorded[size_t(i)].value < 0) {
            ++i;
            continue;
        }
        int32_t end = i + 1;
        while (end < n && recorded[size_t(end)].value > 0)
            ++end;
        run(i, end);
        i = end;
    }
}

}  // namespace

std::string IncrementalWriter::crossReference(const std::vector<Recorded>& recorded) {
    std::string xref = "xref\r";
    forEachRun(recorded, [&](int32_t first, int32_t end) {
        appendNumber(xref, first);
        xref += ' ';
        appendNumber(xref, end - first);
        xref += '\r';
        for (int32_t i = first; i < end; ++i) {
            char line[32];
            const Recorded& r = recorded[size_t(i)];
            std::snprintf(line, sizeof line, "%010" PRId64 " %05d %c\r\n", r.value,
                          int(r.generation), i == 0 ? 'f' : 'n');
            xref += line;
        }
    });
    return xref;
}

std::string IncrementalWriter::crossReferenceStream(const std::vector<Recorded>& recorded,
                                                    const PdfRef& root) const {
    // Fields: the type (0 for the free-list head, 1 for the others), the
    // offset (or next free number) in as few bytes as the largest needs, and
    // the generation in two.
    int64_t largest = 0;
    for (const Recorded& r : recorded)
        largest = std::max(largest, r.value);
    int width = 1;
    while (width < 8 && (largest >> (8 * width)) != 0)
        ++width;
    std::string index;
    std::string data;
    forEachRun(recorded, [&](int32_t first, int32_t end) {
        if (!index.empty())
            index += ' ';
        appendNumber(index, first);
        index += ' ';
        appendNumber(index, end - first);
        for (int32_t i = first; i < end; ++i) {
            const Recorded& r = recorded[size_t(i)];
            data += char(i == 0 ? 0 : 1);
            for (int b = width - 1; b >= 0; --b)
                data += char((uint64_t(r.value) >> (8 * b)) & 0xFF);
            data += char((r.generation >> 8) & 0xFF);
            data += char(r.generation & 0xFF);
        }
    });
    const int32_t number = int32_t(recorded.size()) - 1;
    std::string stream;
    appendNumber(stream, number);
    stream += " 0 obj\r<</Type/XRef";
    stream += trailerEntries(root, int64_t(recorded.size()));
    stream += "/W[1 ";
    appendNumber(stream, width);
    stream += " 2]/Index[";
    stream += index;
    stream += "]/Length ";
    appendNumber(stream, int64_t(data.size()));
    stream += ">>stream\r\n";
    stream += data;
    stream += "\r\nendstream\rendobj\r";
    return stream;
}

std::string IncrementalWriter::trailer(const PdfRef& root, uint64_t section) const {
    std::string trailer = "trailer\r<<\r";
    trailer += trailerEntries(root, document_.xrefTable()->count());
    trailer += ">>\rstartxref\r";
    appendNumber(trailer, int64_t(section));
    trailer += "\r%%EOF\r";
    return trailer;
}

std::string IncrementalWriter::trailerEntries(const PdfRef& root, int64_t size) const {
    PdfTrailer& previous = *document_.trailer();
    std::string trailer = "/Size ";
    appendNumber(trailer, size);
    trailer += '\r';
    if (PdfRef* info = asRef(previous.get(names::Info))) {
        trailer += "/Info ";
        appendReference(trailer, info);
        trailer += '\r';
    }
    trailer += "/Root ";
    appendReference(trailer, &root);
    trailer += "\r/Prev ";
    appendNumber(trailer, previous.sectionOffset());
    trailer += '\r';
    if (PdfObject* encrypt = previous.get(names::Encrypt)) {
        if (PdfRef* ref = asRef(encrypt)) {
            if (asDict(ref)) {
                trailer += "/Encrypt ";
                appendReference(trailer, ref);
                trailer += '\r';
            }
        } else if (encrypt->kind() == kKindDict) {
            // A direct dictionary stays direct; its strings are never encrypted.
            trailer += "/Encrypt ";
            appendBytes(trailer, encrypt->text(nullptr));
            trailer += '\r';
        }
    }
    if (PdfArray* ids = asArray(previous.get(names::ID))) {
        const PdfString* first = stringOf(ids->get(0));
        const PdfString* second = stringOf(ids->get(1));
        if (first && second) {
            trailer += "/ID[<";
            appendHex(trailer, *first);
            trailer += "><";
            appendHex(trailer, *second);
            trailer += ">]\r";
        }
    }
    return trailer;
}

void IncrementalWriter::commit(const std::vector<Recorded>& recorded, uint64_t section,
                               uint64_t startXrefAt) {
    XrefTable& table = *document_.xrefTable();
    for (size_t i = 1; i < recorded.size(); ++i) {
        if (recorded[i].value > 0)
            table.setOffset(int32_t(i), recorded[i].value);
    }
    // The update's cross-reference stream lies past the table: its number is
    // taken from now on, so that no later object is given it.
    const int32_t last = int32_t(recorded.size()) - 1;
    if (last >= table.count() && table.grow(last + 1))
        table.entry(last)->offset = recorded.back().value;
    refreshStream();
    document_.trailer()->setSectionOffset(int64_t(section));
    document_.setLastStartXref(int64_t(startXrefAt), int64_t(section));
}

int IncrementalWriter::save(Ref<PdfDict> given, const WString& fileName) {
    if (!document_.isValid() || !given || !document_.trailer() || !document_.xrefTable())
        return 0;
    if (!given->put(ObjectRef::share(&names::Type), ObjectRef::share(&names::LumbraData)))
        return 0;

    PdfRef* rootRef = getTrailerRoot(document_.trailer());
    PdfDict* catalog = rootRef ? asDict(rootRef) : nullptr;
    PdfObject* storedValue = catalog ? catalog->get(names::LumbraData) : nullptr;
    PdfDict* stored = asDict(storedValue);
    if (!stored) {
        if (given->size() <= 1 || !catalog)
            return 0;
        return static_cast<int>(saveNew(std::move(given), *catalog, fileName));
    }

    // Merge into a copy; the stored dictionary changes only once the copy is
    // in the file.
    PdfRef* storedRef = asRef(storedValue);
    if (!storedRef)
        return 0;
    auto merged = Ref<PdfDict>::adopt(new PdfDict(*stored));
    if (!merged || !merged->valid())
        return 0;
    for (const auto& entry : given->entries()) {
        if (!merged->put(ObjectRef::share(entry.key), ObjectRef::share(entry.value)))
            return 0;
    }
    const ObjectId id = stored->getId();
    merged->setId(id.number, id.generation, true);
    PointerArray<PdfObject> changed(8);
    if (!changed.append(merged.get()))
        return 0;
    const Result result = append(changed, fileName);
    if (result == Result::kWritten) {
        for (const auto& entry : given->entries())
            stored->put(ObjectRef::share(entry.key), ObjectRef::share(entry.value));
    }
    return static_cast<int>(result);
}

IncrementalWriter::Result IncrementalWriter::saveNew(Ref<PdfDict> given, PdfDict& catalog,
                                                     const WString& fileName) {
    // Register the dictionary as a new object, remembering what the table
    // looked like, so that a failed write leaves no trace.
    XrefTable& table = *document_.xrefTable();
    const int32_t count = table.count();
    XrefEntry head;
    XrefEntry freed;
    const bool hadHead = count > 0;
    if (hadHead)
        head = *table.entry(0);
    const int32_t freeNumber = hadHead ? head.nextFree : -1;
    if (freeNumber > 0 && freeNumber < count)
        freed = *table.entry(freeNumber);

    auto ref = Ref<PdfRef>::adopt(new PdfRef(&document_, -1, -1));
    if (!ref || !ref->bind(std::move(given)))
        return Result::kNothing;

    auto undo = [&]() {
        const int32_t taken = ref->number();
        ref = nullptr;
        if (taken >= count) {
            table.truncate(count);
        } else if (XrefEntry* e = table.entry(taken)) {
            *e = freed;
        }
        if (hadHead)
            *table.entry(0) = head;
        else
            table.truncate(0);
    };

    // The catalog is written as a copy carrying the new entry.
    PointerArray<PdfObject> changed(8);
    auto catalogCopy = Ref<PdfDict>::adopt(new PdfDict(catalog));
    if (!catalogCopy || !catalogCopy->valid() ||
        !catalogCopy->put(ObjectRef::share(&names::LumbraData), ObjectRef::share(ref.get())) ||
        !changed.append(catalogCopy.get()) || !changed.append(ref.get())) {
        undo();
        return Result::kNothing;
    }
    const Result result = append(changed, fileName);
    if (result != Result::kWritten) {
        undo();
        return result;
    }
    catalog.put(ObjectRef::share(&names::LumbraData), ObjectRef::share(ref.get()));
    return result;
}

}  // namespace vistrel
