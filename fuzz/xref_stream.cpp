// A document's cross-reference sections as streams: the input is a whole
// file, opened from memory with and without repair; every entry of the table
// is fetched (objects in object streams also with raw strings), and the
// trailer's text form is made.
#include <cstdint>

#include "engine/core/streams.h"
#include "engine/doc/typed_objects.h"
#include "engine/parser/pdf_document.h"

using namespace vistrel;

namespace {

constexpr int32_t kMaxObjects = 4000;

void walk(const uint8_t* data, size_t size, bool repair) {
    MemoryInputStream file(data, size);
    PdfDocument document(&file, repair);
    if (PdfTrailer* trailer = document.trailer())
        trailer->text();
    XrefTable* table = document.xrefTable();
    const int32_t count = table ? table->count() : 0;
    for (int32_t n = 0; n < count && n < kMaxObjects; ++n) {
        ObjectRef object = document.fetchObject(n);
        if (object)
            object->text();
        const XrefEntry* e = table->entry(n);
        if (e && e->offset == kXrefInStream) {
            document.parser()->setRawStrings(true);
            document.fetchObject(n);
            document.parser()->setRawStrings(false);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installDocumentFactories();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    walk(data, size, true);
    walk(data, size, false);
    return 0;
}
