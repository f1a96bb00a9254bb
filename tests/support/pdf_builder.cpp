/*
 * Builds a minimal PDF file in memory from the given object bodies. Objects are numbered from 1 in
 * order, with each one's byte offset noted as it is appended. A cross-reference table of those
 * offsets follows, then a trailer naming object 1 as /Root and giving where the table starts.
 */
#include "tests/support/pdf_builder.h"

#include <cstdio>

namespace vistrel::testing {

std::string buildPdf(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // Each entry is 20 bytes: a ten-digit zero-padded offset, generation 00000, the in-use
        // flag n and a space before the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace vistrel::testing
