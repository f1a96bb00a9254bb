// The standard security handler with a fuzzed /Encrypt dictionary, first
// /ID string and password, over a small document whose strings and streams
// hold fuzzed data: the password checks of every revision, then (when a
// password is accepted) the decryption of a string, of stream data under
// the stream method, a /Crypt filter and the metadata rule, and the text
// form's encryption of strings written back.
//
// Input: a byte n, then n bytes of password (taken as UTF-8 when n's high
// bit is set, else one character per byte); a byte m (mod 64) and m bytes of
// /ID; then the body of the /Encrypt dictionary up to a zero byte; the rest
// is the data put into the strings and streams.
#include <cstdint>
#include <string>

#include "engine/core/streams.h"
#include "engine/parser/pdf_document.h"
#include "engine/parser/pdf_ref.h"
#include "engine/parser/pdf_stream.h"
#include "fuzz/fuzz_input.h"

using namespace vistrel;

namespace {

constexpr size_t kStreamBytes = size_t(1) << 16;

std::string hex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

// The document: the catalog with the data as a string, the /Encrypt
// dictionary, and three streams of the data (plain, metadata, /Crypt).
std::string document(const std::string& encrypt, const std::string& id, const std::string& data) {
    std::string pdf = "%PDF-1.7\n";
    std::string offsets[7];
    auto object = [&](int n, const std::string& body) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", pdf.size());
        offsets[n] = line;
        pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::string length = "/Length " + std::to_string(data.size());
    const std::string stream = " >>\nstream\n" + data + "\nendstream";
    object(1, "<< /Type /Catalog /Pages 2 0 R /S <" +
                  hex(reinterpret_cast<const uint8_t*>(data.data()), data.size()) + "> /L (" +
                  std::string(data.size() > 40 ? 40 : data.size(), 'x') + ") /A [(a) <00>] >>");
    object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    object(3, "<< " + encrypt + " >>");
    object(4, "<< " + length + stream);
    object(5, "<< " + length + " /Type /Metadata /Subtype /XML" + stream);
    object(6, "<< " + length + " /Filter [/Crypt] /DecodeParms [<< /Name /StdCF >>]" + stream);
    const size_t xref = pdf.size();
    pdf += "xref\n0 7\n0000000000 65535 f \n";
    for (int n = 1; n < 7; ++n)
        pdf += offsets[n];
    pdf += "trailer\n<< /Size 7 /Root 1 0 R /Encrypt 3 0 R /ID [<" + id + "> <" + id +
           ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const uint8_t passwordByte = in.byte();
    std::string password;
    for (size_t n = passwordByte & 0x7F; n > 0 && in.size() > 0; --n)
        password += char(in.byte());
    std::string idBytes;
    for (size_t n = in.byte() % 64; n > 0 && in.size() > 0; --n)
        idBytes += char(in.byte());
    std::string encrypt;
    while (in.size() > 0) {
        const uint8_t b = in.byte();
        if (b == 0)
            break;
        encrypt += char(b);
    }
    const std::string payload(reinterpret_cast<const char*>(in.data()), in.size());
    const std::string pdf = document(
        encrypt, hex(reinterpret_cast<const uint8_t*>(idBytes.data()), idBytes.size()), payload);

    MemoryInputStream file(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size());
    PdfDocument doc(&file, false);
    const WString pw =
        passwordByte & 0x80 ? WString::fromUtf8(password) : WString::fromLatin1(password);
    if (!doc.setupSecurity(&pw))
        return 0;
    for (int32_t n = 1; n < 7; ++n) {
        Ref<PdfRef> ref = makeRef<PdfRef>(&doc, n, 0);
        PdfObject* object = ref->direct();
        if (!object)
            continue;
        // The text form encrypts the strings again, as the writer does.
        object->text(doc.textKey());
        if (PdfStream* stream = asStream(object)) {
            if (stream->open()) {
                fuzz::drain(*stream, kStreamBytes, unsigned(n));
                stream->close();
            }
        }
    }
    return 0;
}
