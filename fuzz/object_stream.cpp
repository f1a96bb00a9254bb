// Objects stored in an object stream. The first bytes choose the stream's
// dictionary: a flags byte (1: /Extends names the stream itself, 2: /Length
// is a reference to an object stored in the stream, 4: /N is such a
// reference), /N and /First as two-byte numbers; the rest is the stream's
// data. The stream is wrapped in a file whose cross-reference stream places
// objects 3 to 3 + /N (and one more) in it, index by index, and one object
// in a stream stored in the stream; every object is fetched, with and without
// raw strings, and its text form made.
#include <cstdint>
#include <string>

#include "engine/core/streams.h"
#include "engine/doc/typed_objects.h"
#include "engine/parser/pdf_document.h"
#include "fuzz/fuzz_input.h"

using namespace vistrel;

namespace {

constexpr int32_t kMaxObjects = 512;

void putRow(std::string& rows, int type, uint32_t second, uint16_t third) {
    rows += char(type);
    for (int b = 3; b >= 0; --b)
        rows += char((second >> (8 * b)) & 0xFF);
    rows += char(third >> 8);
    rows += char(third & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installDocumentFactories();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    const uint16_t n = input.word();
    const uint16_t first = input.word();
    const int32_t objects = n < kMaxObjects ? n + 1 : kMaxObjects;

    std::string file = "%PDF-1.5\n";
    const size_t streamAt = file.size();
    file += "1 0 obj\n<< /Type /ObjStm /N ";
    file += (flags & 4) ? "3 0 R" : std::to_string(n);
    file += " /First " + std::to_string(first);
    file += " /Length ";
    file += (flags & 2) ? "4 0 R" : std::to_string(input.size());
    if (flags & 1)
        file += " /Extends 1 0 R";
    file += " >>\nstream\n";
    file.append(reinterpret_cast<const char*>(input.data()), input.size());
    file += "\nendstream\nendobj\n";
    const size_t xrefAt = file.size();

    // 0 free, 1 the object stream, 2 this section, 3... in the stream, then
    // one object in a "stream" that is itself stored in the stream.
    std::string rows;
    putRow(rows, 0, 0, 0);
    putRow(rows, 1, uint32_t(streamAt), 0);
    putRow(rows, 1, uint32_t(xrefAt), 0);
    for (int32_t i = 0; i < objects; ++i)
        putRow(rows, 2, 1, uint16_t(i));
    putRow(rows, 2, 3, 0);
    const int32_t count = 3 + objects + 1;
    file += "2 0 obj\n<< /Type /XRef /Size " + std::to_string(count) + " /W [1 4 2] /Length " +
            std::to_string(rows.size()) + " >>\nstream\n";
    file += rows;
    file += "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";

    MemoryInputStream stream(file.data(), file.size());
    PdfDocument document(&stream, false);
    for (int32_t number = 0; number < count; ++number) {
        if (ObjectRef object = document.fetchObject(number))
            object->text();
    }
    document.parser()->setRawStrings(true);
    for (int32_t number = 3; number < count; ++number)
        document.fetchObject(number);
    document.parser()->setRawStrings(false);
    return 0;
}
