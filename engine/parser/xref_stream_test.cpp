// Documents whose cross-reference sections are streams, and objects stored in
// object streams, built small in memory.
#include "engine/parser/xref_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/codec/deflate_test_util.h"
#include "engine/constants/name_constants.h"
#include "engine/parser/object_stream.h"
#include "engine/parser/pdf_document.h"
#include "engine/parser/pdf_ref.h"
#include "tests/support/byte_input.h"

namespace vistrel {
namespace {

using testing::ByteInput;
using testing::deflate;

// One row's fields in /W order: the type, then the two values whose meaning depends on it.
struct Row {
    uint64_t type, second, third;
};

// The rows in /W's big-endian fields (zeros above 8 bytes); a zero-width field
// is left out.
std::string encodeRows(const std::vector<int>& widths, const std::vector<Row>& rows) {
    std::string out;
    for (const Row& row : rows) {
        const uint64_t fields[3] = {row.type, row.second, row.third};
        for (int f = 0; f < 3; ++f) {
            // Most significant byte first: type 1 at width 1 gives 01, and 258 at width 2 gives 01
            // 02. Width 10 writes two zero bytes and then the 8 value bytes.
            for (int b = widths[size_t(f)] - 1; b >= 0; --b)
                out += b < 8 ? char((fields[f] >> (8 * b)) & 0xFF) : '\0';
        }
    }
    return out;
}

// PNG "Up" prediction of rows `columns` bytes wide.
std::string upPredicted(const std::string& raw, size_t columns) {
    std::string out;
    std::string previous(columns, '\0');
    // Only whole rows are predicted; a trailing partial row is dropped.
    for (size_t at = 0; at + columns <= raw.size(); at += columns) {
        // Each row begins with filter byte 2, PNG Up.
        out += char(2);
        for (size_t i = 0; i < columns; ++i)
            out += char(uint8_t(raw[at + i]) - uint8_t(previous[i]));
        // Prediction is against the raw row above, not its predicted form.
        previous = raw.substr(at, columns);
    }
    return out;
}

// A file written front to back; each call gives the offset where its part
// begins.
struct Writer {
    std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";

    int64_t here() const { return int64_t(out.size()); }
    int64_t object(int n, const std::string& body) {
        const int64_t at = here();
        // Every object is written with generation 0.
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
        return at;
    }
    // /Length is written from the data's size, so no indirect length is needed.
    int64_t stream(int n, const std::string& dict, const std::string& data) {
        return object(n, "<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" +
                             data + "\nendstream");
    }
    // An object stream of the numbered bodies.
    int64_t objectStream(int n, const std::vector<std::pair<int, std::string>>& objects,
                         const std::string& dict = "") {
        std::string head, body;
        for (const auto& [number, text] : objects) {
            // The header pairs each number with its offset from the start of the bodies, and
            // /First is the header's length. For {3, "103"} and {4, "104"}: head "3 0 4 4 ", body
            // "103\n104\n", /First 8.
            head += std::to_string(number) + " " + std::to_string(body.size()) + " ";
            body += text + "\n";
        }
        return stream(n,
                      "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                          std::to_string(head.size()) + " " + dict,
                      head + body);
    }
    // A cross-reference stream; `filter` "flate" deflates the rows, "up"
    // also predicts them.
    int64_t xrefStream(int n, const std::string& dict, const std::vector<int>& widths,
                       const std::vector<Row>& rows, const std::string& filter = "") {
        std::string data = encodeRows(widths, rows);
        std::string extra;
        if (filter == "up") {
            // The predicted row width goes into /Columns so the decoder can undo the prediction.
            size_t columns = size_t(widths[0]) + size_t(widths[1]) + size_t(widths[2]);
            data = upPredicted(data, columns);
            // Predictor 12 selects PNG Up prediction, matching upPredicted.
            extra = " /DecodeParms << /Predictor 12 /Columns " + std::to_string(columns) + " >>";
        }
        if (!filter.empty()) {
            // Deflate is applied after prediction, the reverse of the decoding order.
            data = deflate(data);
            extra += " /Filter /FlateDecode";
        }
        return stream(n,
                      "/Type /XRef /W [" + std::to_string(widths[0]) + " " +
                          std::to_string(widths[1]) + " " + std::to_string(widths[2]) + "] " +
                          dict + extra,
                      data);
    }
    // A classic section of consecutive entries from `first` (-1: free).
    int64_t classic(int first, const std::vector<int64_t>& offsets, const std::string& trailer) {
        const int64_t at = here();
        out += "xref\n" + std::to_string(first) + " " + std::to_string(offsets.size()) + "\n";
        for (int64_t offset : offsets) {
            char line[32];
            // Each line is 20 bytes: a 10-digit offset, a 5-digit generation, the type, a space
            // and LF. A negative offset becomes a free entry: offset 0, generation 65535, 'f'.
            std::snprintf(line, sizeof line, "%010lld %05d %c \n",
                          static_cast<long long>(offset < 0 ? 0 : offset), offset < 0 ? 65535 : 0,
                          offset < 0 ? 'f' : 'n');
            out += line;
        }
        out += "trailer\n<<" + trailer + ">>\n";
        return at;
    }
    std::string end(int64_t startxref) {
        // Returns the whole file, so end must be called last.
        out += "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
        return out;
    }
};

struct Opened {
    // input is declared before doc, so it is built first and doc gets a stream that already
    // exists.
    explicit Opened(const std::string& bytes, bool repair = true)
        : input(bytes), doc(&input, repair) {}
    // The integer object n holds; -1 for a missing object or any other kind.
    int64_t value(int32_t n) {
        ObjectRef o = doc.fetchObject(n);
        const PdfNumber* number = numberOf(o.get());
        // Generation and object kind are ignored; only integer values are compared.
        return number && number->isInteger() ? number->intValue() : -1;
    }
    ByteInput input;
    PdfDocument doc;
};

// Objects 1 and 2 in the file, 3 and 4 in object stream 5, the section at 6
// with the widths given.
std::string basicFile(const std::vector<int>& widths, const std::string& filter) {
    // Rows in number order: 0 is free, 1 and 2 are in the file, 3 and 4 are at indexes 0 and 1 of
    // stream 5, 5 and 6 are in the file, and 7 has type 7, so it stays missing. /Size 8 matches
    // the 8 rows.
    Writer w;
    const int64_t o1 = w.object(1, "101");
    const int64_t o2 = w.object(2, "102");
    const int64_t o5 = w.objectStream(5, {{3, "103"}, {4, "104"}});
    // The offset is taken before writing, because the section's own row 6 and startxref both need
    // it.
    const int64_t o6 = w.here();
    w.xrefStream(6, "/Size 8 /Root 1 0 R", widths,
                 {{0, 0, 65535},
                  {1, uint64_t(o1), 0},
                  {1, uint64_t(o2), 0},
                  {2, 5, 0},
                  {2, 5, 1},
                  {1, uint64_t(o5), 0},
                  {1, uint64_t(o6), 0},
                  {7, uint64_t(o1), 0}},
                 filter);
    return w.end(o6);
}

// repair is passed to the document, and opens says whether a trailer is expected.
struct Case {
    const char* name;
    std::function<std::string()> build;
    bool repair;
    bool opens;
    // Object number and the integer it holds (-1: missing).
    std::vector<std::pair<int32_t, int64_t>> values;
};

const std::vector<Case>& cases() {
    // Built once and reused by every call.
    static const std::vector<Case> table = {
        {"types 0, 1, 2 and an unknown type",
         [] {
             // Rows of 4 bytes. Object 0 is free and 7 is of unknown type, so both read as -1, as
             // does 8, which lies past /Size.
             return basicFile({1, 2, 1}, "");
         },
         false,
         true,
         {{0, -1}, {1, 101}, {2, 102}, {3, 103}, {4, 104}, {7, -1}, {8, -1}}},
        {"wide fields",
         [] {
             // 2 + 8 + 4 makes 14-byte rows, within the 20-byte limit.
             return basicFile({2, 8, 4}, "");
         },
         false,
         true,
         {{1, 101}, {2, 102}, {3, 103}, {4, 104}}},
        {"deflated rows",
         [] {
             return basicFile({1, 3, 2}, "flate");
         },
         false,
         true,
         {{1, 101}, {3, 103}, {4, 104}}},
        {"predicted rows",
         [] {
             // 1 + 4 + 2 makes 7 columns, and the rows are Up-predicted before deflating.
             return basicFile({1, 4, 2}, "up");
         },
         false,
         true,
         {{1, 101}, {2, 102}, {3, 103}, {4, 104}, {7, -1}}},
        {"zero-width type field: every row is in the file",
         [] {
             Writer w;
             const int64_t o1 = w.object(1, "101");
             const int64_t o2 = w.object(2, "102");
             const int64_t at = w.xrefStream(
                 3, "/Size 3", {0, 4, 0}, {{0, 0, 0}, {0, uint64_t(o1), 0}, {0, uint64_t(o2), 0}});
             return w.end(at);
         },
         false,
         true,
         {{1, 101}, {2, 102}}},
        {"subsections, one number left out, the first naming of a number wins",
         [] {
             Writer w;
             const int64_t o1 = w.object(1, "101");
             const int64_t o2 = w.object(2, "102");
             const int64_t o4 = w.object(4, "104");
             const int64_t at =
                 w.xrefStream(9, "/Size 5 /Index [1 1 4 1 1 1]", {1, 2, 0},
                              {{1, uint64_t(o1), 0}, {1, uint64_t(o4), 0}, {1, uint64_t(o2), 0}});
             return w.end(at);
         },
         false,
         true,
         {{1, 101}, {2, -1}, {3, -1}, {4, 104}}},
        {"a stream section over an older classic one",
         [] {
             Writer w;
             const int64_t o1 = w.object(1, "101");
             const int64_t o2 = w.object(2, "102");
             const int64_t old = w.classic(0, {-1, o1, o2}, "/Size 3");
             w.out += "startxref\n" + std::to_string(old) + "\n%%EOF\n";
             const int64_t n2 = w.object(2, "202");
             const int64_t o3 = w.objectStream(4, {{3, "103"}});
             const int64_t at =
                 w.xrefStream(5, "/Size 5 /Index [2 3] /Prev " + std::to_string(old), {1, 2, 1},
                              {{1, uint64_t(n2), 0}, {2, 4, 0}, {1, uint64_t(o3), 0}});
             return w.end(at);
         },
         false,
         true,
         {{1, 101}, {2, 202}, {3, 103}}},
        {"a classic section over an older stream one",
         [] {
             Writer w;
             const int64_t o1 = w.object(1, "101");
             const int64_t o4 = w.objectStream(4, {{2, "102"}, {3, "103"}});
             const int64_t old = w.xrefStream(
                 5, "/Size 6", {1, 2, 1},
                 {{0, 0, 0}, {1, uint64_t(o1), 0}, {2, 4, 0}, {2, 4, 1}, {1, uint64_t(o4), 0}});
             w.out += "startxref\n" + std::to_string(old) + "\n%%EOF\n";
             const int64_t n3 = w.object(3, "203");
             // The newer classic section puts 3 at 203, over the older stream's entry for it in
             // stream 4.
             const int64_t at = w.classic(3, {n3}, "/Size 6 /Prev " + std::to_string(old));
             return w.end(at);
         },
         false,
         true,
         {{1, 101}, {2, 102}, {3, 203}}},
        {"hybrid: the classic section wins, its /XRefStm fills the rest before /Prev",
         [] {
             Writer w;
             const int64_t o1 = w.object(1, "101");
             const int64_t o2 = w.object(2, "102");
             const int64_t old = w.classic(0, {-1, o1, o2, o1}, "/Size 4");
             w.out += "startxref\n" + std::to_string(old) + "\n%%EOF\n";
             const int64_t n1 = w.object(1, "201");
             const int64_t o4 = w.objectStream(4, {{2, "202"}, {3, "203"}});
             const int64_t xs = w.xrefStream(
                 5, "/Size 6 /Index [1 4]", {1, 2, 1},
                 {{1, uint64_t(o1), 0}, {2, 4, 0}, {2, 4, 1}, {1, uint64_t(o4), 0}}, "flate");
             const int64_t at = w.classic(
                 1, {n1},
                 "/Size 6 /Prev " + std::to_string(old) + " /XRefStm " + std::to_string(xs));
             return w.end(at);
         },
         false,
         true,
         {{1, 201}, {2, 202}, {3, 203}}},
        {"object stream entries that do not hold their object",
         [] {
             // 3: index past /N; 4: another number at the index; 6: the
             // named object is no object stream; 7: in a stream stored in a
             // stream; 8: offset past the data.
             Writer w;
             const int64_t o1 = w.object(1, "101");
             const int64_t o5 = w.objectStream(5, {{2, "102"}, {4, "104"}});
             // /First 4 covers the header "7 0 ", so the body starts at "107".
             const int64_t o9 = w.stream(9, "/Type /ObjStm /N 1 /First 4", "7 0 107");
             // /First 6 covers "8 999 ", and offset 999 lies far past the 3-byte body.
             const int64_t o10 = w.stream(10, "/Type /ObjStm /N 1 /First 6", "8 999 108");
             const int64_t at = w.xrefStream(11, "/Size 12", {1, 2, 1},
                                             {{0, 0, 0},
                                              {1, uint64_t(o1), 0},
                                              {2, 5, 0},
                                              {2, 5, 7},
                                              {2, 5, 0},
                                              {1, uint64_t(o5), 0},
                                              {2, 1, 0},
                                              {2, 12, 0},
                                              {2, 10, 0},
                                              {2, 5, 0},
                                              {1, uint64_t(o10), 0},
                                              {1, uint64_t(o9), 0}});
             return w.end(at);
         },
         false,
         true,
         {{1, 101}, {2, 102}, {3, -1}, {4, -1}, {6, -1}, {7, -1}, {8, -1}, {9, -1}}},
        {"object streams leading back into themselves",
         [] {
             // 2 lies in 5 whose /Length is 3 in 5; 4 lies in 6 whose /N is
             // 7 in 6 and whose /Extends is itself; 8 names its own stream.
             Writer w;
             const int64_t o5 = w.object(5,
                                         "<< /Type /ObjStm /N 2 /First 8 /Length 3 0 R >>\n"
                                         "stream\n2 0 3 4 102 9\nendstream");
             // /N is a reference to object 7, which is itself stored in stream 6.
             const int64_t o6 =
                 w.stream(6, "/Type /ObjStm /N 7 0 R /First 8 /Extends 6 0 R", "4 0 7 4 104 2");
             const int64_t at = w.xrefStream(9, "/Size 10", {1, 2, 1},
                                             {{0, 0, 0},
                                              {0, 0, 0},
                                              {2, 5, 0},
                                              {2, 5, 1},
                                              {2, 6, 0},
                                              {1, uint64_t(o5), 0},
                                              {1, uint64_t(o6), 0},
                                              {2, 6, 1},
                                              {2, 8, 0}});
             return w.end(at);
         },
         false,
         true,
         {{2, -1}, {3, -1}, {4, -1}, {7, -1}, {8, -1}}},
        {"an object stream's /N and /First beyond its data",
         [] {
             Writer w;
             // /N claims 10^9 objects over a body that holds two, yet 1 and 2 are still expected.
             // For stream 6, /First 99999 lies beyond the data.
             const int64_t o5 =
                 w.stream(5, "/Type /ObjStm /N 1000000000 /First 8", "1 0 2 4 101 102");
             const int64_t o6 = w.stream(6, "/Type /ObjStm /N 1 /First 99999", "3 0 103");
             const int64_t at = w.xrefStream(7, "/Size 8", {1, 2, 1},
                                             {{0, 0, 0},
                                              {2, 5, 0},
                                              {2, 5, 1},
                                              {2, 6, 0},
                                              {0, 0, 0},
                                              {1, uint64_t(o5), 0},
                                              {1, uint64_t(o6), 0}});
             return w.end(at);
         },
         false,
         true,
         {{1, 101}, {2, 102}, {3, -1}}},
        {"a /Prev loop ends the chain",
         [] {
             Writer w;
             const int64_t o1 = w.object(1, "101");
             const int64_t at = w.here();
             // /Prev points at this same section, so following it must stop.
             w.xrefStream(2, "/Size 3 /Prev " + std::to_string(at), {1, 2, 0},
                          {{0, 0, 0}, {1, uint64_t(o1), 0}});
             return w.end(at);
         },
         false,
         true,
         {{1, 101}}},
        {"/Size far beyond the rows the data holds",
         [] {
             Writer w;
             const int64_t o1 = w.object(1, "101");
             const int64_t at =
                 w.xrefStream(2, "/Size 2000000000", {1, 2, 0}, {{0, 0, 0}, {1, uint64_t(o1), 0}});
             return w.end(at);
         },
         false,
         true,
         {{1, 101}, {2, -1}, {1999999999, -1}}},
        {"many entries naming one large object that is no object stream",
         [] {
             Writer w;
             std::string numbers = "[";
             // 50000 numbers make object 1 large, and 5000 rows claim objects stored inside it.
             for (int i = 0; i < 25000; ++i)
                 numbers += "0 1 ";
             const int64_t o1 = w.object(1, numbers + "]");
             std::vector<Row> rows = {{0, 0, 0}, {1, uint64_t(o1), 0}};
             for (uint64_t i = 0; i < 5000; ++i)
                 rows.push_back({2, 1, i});
             const int64_t at = w.xrefStream(5002, "/Size 5002", {1, 4, 2}, rows, "flate");
             return w.end(at);
         },
         false,
         true,
         {{2, -1}, {5001, -1}}},
        {"malformed /W: a row wider than 20 bytes",
         [] {
             // 4 + 8 + 9 = 21 bytes exceeds the row limit, so the only section is refused and the
             // document does not open.
             return basicFile({4, 8, 9}, "");
         },
         false,
         false,
         {{1, -1}}},
        {"malformed /W: a negative width",
         [] {
             Writer w;
             const int64_t at = w.stream(1, "/Type /XRef /Size 1 /W [1 -2 1]", "xxxx");
             return w.end(at);
         },
         false,
         false,
         {}},
        {"/Size or /Index past 2^31",
         [] {
             Writer w;
             const int64_t o1 = w.object(1, "101");
             // 2147483647 + 5 passes INT32_MAX, so the whole section is refused, and 1 is missing
             // too.
             const int64_t at = w.xrefStream(2, "/Size 3 /Index [1 1 2147483647 5]", {1, 2, 0},
                                             {{1, uint64_t(o1), 0}});
             return w.end(at);
         },
         false,
         false,
         {{1, -1}}},
        {"a wrong startxref: the newest stream section is found by a scan",
         [] {
             std::string file = basicFile({1, 2, 1}, "flate");
             // 10 is the length of "startxref\n", so the cut keeps everything up to the offset,
             // and 77 replaces it.
             const size_t at = file.rfind("startxref\n") + 10;
             return file.substr(0, at) + "77\n%%EOF\n";
         },
         true,
         true,
         {{1, 101}, {2, 102}, {3, 103}, {4, 104}}},
        {"a broken /Prev: the repair indexes the object streams no section names",
         [] {
             // The older section is lost. 2 and 3 lie in stream 4, 3 again in
             // the later stream 5 (which wins); 6 in stream 5 too, but the
             // section names it in the file.
             Writer w;
             w.objectStream(4, {{2, "102"}, {3, "103"}});
             w.objectStream(5, {{3, "203"}, {6, "206"}});
             const int64_t o1 = w.object(1, "201");
             const int64_t o6 = w.object(6, "306");
             const int64_t at = w.here();
             // /Index [1 1 6 2] names 1, 6 and 7. /Prev 3 does not lead to a section.
             w.xrefStream(7, "/Size 8 /Index [1 1 6 2] /Prev 3", {1, 4, 1},
                          {{1, uint64_t(o1), 0}, {1, uint64_t(o6), 0}, {1, uint64_t(at), 0}});
             return w.end(at);
         },
         true,
         true,
         {{1, 201}, {2, 102}, {3, 203}, {6, 306}}},
        {"the file cut inside its only section: the object streams are indexed",
         [] {
             Writer w;
             w.object(1, "101");
             w.objectStream(4, {{2, "102"}, {3, "103"}, {0, "100"}});
             // The file ends inside a dictionary and no section can be read. Stream 4 still yields
             // 2 and 3, but its entry for 0 is not taken.
             return w.out + "5 0 obj\n<< /Type /XR";
         },
         true,
         false,
         {{0, -1}, {1, -1}, {2, 102}, {3, 103}}},
        {"a sound chain leaves object streams no section names unread",
         [] {
             Writer w;
             const int64_t o1 = w.object(1, "101");
             w.objectStream(4, {{2, "102"}});
             // The stream section names only 0 and 1, and with a working chain, 2 in stream 4 is
             // expected to stay missing.
             const int64_t at =
                 w.xrefStream(5, "/Size 2", {1, 2, 0}, {{0, 0, 0}, {1, uint64_t(o1), 0}});
             return w.end(at);
         },
         true,
         true,
         {{1, 101}, {2, -1}}},
        {"repair over hostile object streams: numbers past the file, streams holding themselves",
         [] {
             // 5's /Length lies in 5; 6 lists itself, 0, numbers beyond what
             // the file could hold and /N 10^9; a dictionary that never ends
             // and a run of /ObjStm names follow.
             Writer w;
             w.object(5,
                      "<< /Type /ObjStm /N 1 /First 4 /Length 3 0 R >>\n"
                      "stream\n3 0 103\nendstream");
             w.stream(6, "/Type /ObjStm /N 1000000000 /First 40",
                      "6 0 0 0 2147483647 0 1000000000 0 8 0   108");
             w.out += "9 0 obj\n<< /Type /ObjStm /N 1 /First 4 /A [";
             for (int i = 0; i < 50000; ++i)
                 w.out += "/ObjStm ";
             return w.out;
         },
         true,
         false,
         {{3, -1}, {6, -1}, {8, 108}, {1000000000, -1}}},
        {"a wrong startxref and repair not allowed",
         [] {
             // Same wrong startxref as the scan case; without repair the document does not open.
             std::string file = basicFile({1, 2, 1}, "flate");
             const size_t at = file.rfind("startxref\n") + 10;
             return file.substr(0, at) + "77\n%%EOF\n";
         },
         false,
         false,
         {{1, -1}}},
    };
    return table;
}

TEST(XrefStreamTest, Documents) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        // Each case builds its bytes fresh and opens them with its own repair setting.
        Opened opened(c.build(), c.repair);
        EXPECT_EQ(opened.doc.trailer() != nullptr, c.opens);
        for (const auto& [number, expected] : c.values)
            EXPECT_EQ(opened.value(number), expected) << "object " << number;
        // Every entry, as a tool listing the objects reads them.
        const int32_t count = opened.doc.xrefTable() ? opened.doc.xrefTable()->count() : 0;
        // Fetches every number the table covers, including the hostile entries.
        for (int32_t n = 0; n < count; ++n)
            opened.doc.fetchObject(n);
        // The whole case, including this sweep, must finish within a second, so a loop or a
        // blow-up in the hostile cases fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }
}

TEST(XrefStreamTest, TrailerIsTheNewestStreamDictionary) {
    // Up-predicted rows: the trailer must come from the stream's dictionary even when its data is
    // filtered.
    Opened opened(basicFile({1, 2, 1}, "up"));
    PdfTrailer* trailer = opened.doc.trailer();
    ASSERT_NE(trailer, nullptr);
    // The trailer records the offset of the section it came from, here the last startxref.
    EXPECT_EQ(trailer->sectionOffset(), opened.doc.lastStartXref());
    EXPECT_EQ(intOf(trailer->get(names::Size), 0), 8);
    ASSERT_NE(getTrailerRoot(trailer), nullptr);
    EXPECT_EQ(getTrailerRoot(trailer)->number(), 1);
    // The keys of the stream's data are not the trailer's.
    EXPECT_EQ(trailer->get(names::W), nullptr);
    EXPECT_EQ(trailer->get(names::Length), nullptr);
    EXPECT_EQ(trailer->get(names::Type), nullptr);
}

TEST(XrefStreamTest, EntriesInObjectStreamsCountAsPresent) {
    Opened opened(basicFile({1, 2, 1}, ""));
    XrefTable* table = opened.doc.xrefTable();
    ASSERT_NE(table, nullptr);
    // 3 is stored at index 0 of stream 5, so it has no file offset.
    EXPECT_EQ(table->offsetOf(3), kXrefInStream);
    EXPECT_EQ(table->entry(4)->streamNumber, 5);
    EXPECT_EQ(table->entry(4)->streamIndex, 1);
    // A new object takes a fresh number, not one of a stored object.
    Ref<PdfDict> made = makeRef<PdfDict>();
    ASSERT_TRUE(table->setCached(-1, made.get()));
    // 8 is basicFile's /Size, the first number past its rows.
    EXPECT_EQ(made->getId().number, 8);
    // An updated object moves out of its stream.
    EXPECT_TRUE(table->setOffset(3, 40));
    EXPECT_EQ(table->offsetOf(3), 40);
    // 4 is still stored in stream 5, and seeking to it is expected to fail.
    EXPECT_FALSE(opened.doc.seekToObject(4));
}

TEST(XrefStreamTest, StringsInObjectStreamsAreTakenAsTheyStand) {
    Writer w;
    // The hex string is a byte order mark followed by UTF-16BE "A". Object 2 holds a reference to
    // 1.
    const int64_t o5 = w.objectStream(5, {{1, "<FEFF0041>"}, {2, "<< /K (x) /S 5 /T 1 0 R >>"}});
    const int64_t at =
        w.xrefStream(6, "/Size 7", {1, 2, 1},
                     {{0, 0, 0}, {2, 5, 0}, {2, 5, 1}, {0, 0, 0}, {0, 0, 0}, {1, uint64_t(o5), 0}});
    Opened opened(w.end(at));
    ObjectRef decoded = opened.doc.fetchObject(1);
    ASSERT_NE(stringOf(decoded.get()), nullptr);
    EXPECT_EQ(stringOf(decoded.get())->textValue().toLatin1(), "A");
    EXPECT_EQ(decoded->getId().number, 1);
    EXPECT_EQ(decoded->getId().generation, 0);
    // With raw strings on, the same object keeps all 4 bytes instead of decoding them.
    opened.doc.parser()->setRawStrings(true);
    ObjectRef raw = opened.doc.fetchObject(1);
    // Raw strings are switched off again so the fetch of object 2 below parses normally.
    opened.doc.parser()->setRawStrings(false);
    ASSERT_NE(stringOf(raw.get()), nullptr);
    EXPECT_EQ(stringOf(raw.get())->textValue().size(), 4);
    // References are made as the document's parser makes them.
    ObjectRef dict = opened.doc.fetchObject(2);
    ASSERT_NE(asDict(dict.get()), nullptr);
    PdfRef* ref = asRef(asDict(dict.get())->get(names::T));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->number(), 1);
}

TEST(ObjectStreamCacheTest, DropsTheLeastRecentlyUsedBeyondItsBudget) {
    auto make = [](size_t bytes) {
        std::vector<uint8_t> data(bytes, ' ');
        return std::make_shared<ObjectStream>(nullptr, std::move(data), 0, 0);
    };
    // A budget of 25000 bytes holds two 10000-byte streams but not three.
    ObjectStreamCache cache(25000);
    cache.add(1, make(10000));
    cache.add(2, make(10000));
    EXPECT_NE(cache.find(1), nullptr);  // 1 is now the most recent
    cache.add(3, make(10000));
    // 2 is dropped, not 1, because finding 1 made it the most recent.
    EXPECT_EQ(cache.find(2), nullptr);
    EXPECT_NE(cache.find(1), nullptr);
    EXPECT_NE(cache.find(3), nullptr);
    // One stream above the budget stays while it is the newest.
    cache.add(4, make(40000));
    // Every older stream is dropped to make room, so only stream 4 is left.
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_NE(cache.find(4), nullptr);
}

TEST(ObjectStreamCacheTest, DecodesNoMoreThanItsAllowance) {
    auto make = [](size_t bytes) {
        return std::make_shared<ObjectStream>(nullptr, std::vector<uint8_t>(bytes, ' '), 0, 0);
    };
    // Two streams that do not fit together, asked for in turn.
    ObjectStreamCache cache(15000, 45000);
    int decodes = 0;
    for (int round = 0; round < 100; ++round) {
        const int32_t number = 1 + round % 2;
        if (!cache.find(number) && cache.mayDecode()) {
            cache.add(number, make(10000));
            ++decodes;
        }
    }
    EXPECT_EQ(decodes, 5);
    EXPECT_FALSE(cache.mayDecode());
}

}  // namespace
}  // namespace vistrel
