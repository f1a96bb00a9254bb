/*
 * Reads stream objects of a parsed document. It can decode every stream to tally them, or copy one
 * stream's data, raw or decoded, to a sink. decodeEveryStream walks object numbers from 1 below
 * the xref table's count at generation 0. copyStreamData is the single path for reading one
 * stream. writeStreamRecord uses it to write a header of number, length and any failure, then the
 * data and a newline. Data up to kHeldBytes is held in memory; longer data is read a second time
 * to be written.
 */
#include "tools/inspect_streams.h"

#include <algorithm>
#include <cinttypes>
#include <memory>
#include <vector>

#include "engine/constants/name_constants.h"
#include "engine/core/streams.h"
#include "engine/parser/pdf_document.h"
#include "engine/parser/pdf_ref.h"
#include "engine/parser/pdf_stream.h"
#include "engine/parser/support_streams.h"

using namespace vistrel;

namespace {

// Data up to this size is kept while it is read, and written after its
// record's header; longer data is read again to be written.
constexpr std::size_t kHeldBytes = std::size_t(4) << 20;

// The first /Filter name the engine does not read, for the failure message.
std::string unreadFilter(PdfStream& stream) {
    static const char16_t* const known[] = {
        u"/ASCIIHexDecode",  u"/AHx", u"/ASCII85Decode", u"/A85", u"/LZWDecode",      u"/LZW",
        u"/FlateDecode",     u"/Fl",  u"/DCTDecode",     u"/DCT", u"/CCITTFaxDecode", u"/CCF",
        u"/RunLengthDecode", u"/RL"};
    // The F entry is tried only when there is no Filter entry; both may be indirect, so each is
    // resolved.
    PdfObject* filter = stream.get(names::Filter);
    if (!filter)
        filter = stream.get(names::F);
    filter = filter ? filter->direct() : nullptr;
    std::vector<PdfObject*> list;
    if (PdfArray* array = asArray(filter)) {
        for (int32_t i = 0; i < array->count(); ++i)
            list.push_back(array->at(i) ? array->at(i)->direct() : nullptr);
    } else if (filter) {
        list.push_back(filter);
    }
    for (PdfObject* name : list) {
        if (!name || name->kind() != kKindName)
            return "a /Filter entry that is no name";
        bool found = false;
        for (const char16_t* k : known)
            found = found || static_cast<PdfName*>(name)->textValue().view() == k;
        if (!found)
            return "filter " + name->typeName().toLatin1() + " is not read";
    }
    // An empty result means every filter is known, and the caller gives a generic reason instead.
    return "";
}

// Gives everything the stream gives to sink; false when it stops on an error
// (not when the sink stops it).
bool copyAll(InputStream& data, const StreamDataSink& sink) {
    char buffer[4096];
    int64_t n;
    // A read of 0 ends the data and a negative read is an error; stopping through the sink counts
    // as complete.
    while ((n = data.read(buffer, sizeof buffer)) > 0) {
        if (!sink(buffer, size_t(n)))
            return true;
    }
    return n >= 0;
}

}  // namespace

StreamTally decodeEveryStream(PdfDocument& document) {
    // Blocks large enough for the filters to decode straight into them.
    std::vector<unsigned char> block(1 << 16);
    StreamTally tally;
    const int32_t count = document.xrefTable() ? document.xrefTable()->count() : 0;
    // Object 0 heads the free list in a PDF cross-reference table, so numbering starts at 1.
    for (int32_t number = 1; number < count; ++number) {
        Ref<PdfRef> ref = makeRef<PdfRef>(&document, number, 0);
        PdfStream* stream = asStream(ref->direct());
        if (!stream)
            continue;
        ++tally.streams;
        // Streams that are not usable or fail to open count in streams but never in decoded.
        if (!stream->usable() || !stream->open())
            continue;
        int64_t n;
        while ((n = stream->read(block.data(), block.size())) > 0)
            tally.bytes += uint64_t(n);
        stream->close();
        // Only a read that ended at 0, not on an error, counts as decoded.
        if (n == 0)
            ++tally.decoded;
    }
    return tally;
}

std::string copyStreamData(FileInputStream& file, PdfStream& stream, bool raw,
                           const StreamDataSink& sink) {
    if (!stream.usable())
        return "the stream's data cannot be read";
    const char* const cutShort = "the stream data cannot be decoded past this point";
    if (raw) {
        if (!file.seek(stream.dataStart()))
            return "cannot seek to the data";
        // Without a known /Length, the window has no limit and reading runs to the end of the
        // file.
        uint64_t limit = stream.length() == PdfStream::kNoLength ? LengthLimitedStream::kNoLimit
                                                                 : uint64_t(stream.length());
        LengthLimitedStream window(&file, limit);
        // Data with an object key is encrypted, so it passes through a decrypting stream before
        // the sink.
        if (!stream.hasObjectKey())
            return copyAll(window, sink) ? "" : cutShort;
        std::unique_ptr<InputStream> decrypted(newDecryptingStream(&window, stream.objectKey()));
        if (!decrypted)
            return "the stream's data cannot be decrypted";
        return copyAll(*decrypted, sink) ? "" : cutShort;
    }
    // Opening builds the filter chain; on failure, unreadFilter names the first filter the engine
    // does not read.
    if (!stream.open()) {
        std::string why = unreadFilter(stream);
        return why.empty() ? "the stream's filter chain cannot be built" : why;
    }
    const bool complete = copyAll(stream, sink);
    stream.close();
    return complete ? "" : cutShort;
}

void writeStreamRecord(std::FILE* out, FileInputStream& file, PdfStream& stream, int32_t number,
                       bool raw) {
    std::string held;
    bool tooLong = false;
    uint64_t length = 0;
    // length counts every byte given, including those past the held limit, so the header is exact
    // even when the data is read twice.
    const std::string why = copyStreamData(file, stream, raw, [&](const char* data, size_t n) {
        length += n;
        if (!tooLong && held.size() + n <= kHeldBytes) {
            held.append(data, n);
        } else if (!tooLong) {
            tooLong = true;
            // Swapping with an empty string frees the held memory, which clear would keep.
            std::string().swap(held);
        }
        return true;
    });
    std::fprintf(out, "stream %d %" PRIu64 "%s%s\n", number, length,
                 why.empty() ? "" : " failed: ", why.c_str());
    if (!tooLong) {
        std::fwrite(held.data(), 1, held.size(), out);
    } else {
        // The same reading gives the same bytes; the record keeps its length
        // whatever the second reading gives.
        uint64_t left = length;
        // For example, a 5 MiB stream stops being held once it passes 4 MiB. The header says 5
        // MiB, and this reading writes 5 MiB, stopping the sink once left reaches 0.
        copyStreamData(file, stream, raw, [&](const char* data, size_t n) {
            const size_t take = size_t(std::min<uint64_t>(n, left));
            std::fwrite(data, 1, take, out);
            left -= take;
            return left > 0;
        });
        // If the second reading gives fewer bytes than the first, zeros pad the record to its
        // stated length.
        static const char kZeros[4096] = {};
        for (; left > 0; left -= std::min<uint64_t>(left, sizeof kZeros))
            std::fwrite(kZeros, 1, size_t(std::min<uint64_t>(left, sizeof kZeros)), out);
    }
    std::fputc('\n', out);
}
