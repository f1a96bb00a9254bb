/*
 * Tests PdfStream by building stream dictionaries and small in-memory file images, making streams
 * over them with makePlainStream (or the constructor, where the inline flag matters), then
 * opening, reading the decoded data and closing. Each test keeps to the order the stream needs:
 * make it while the raw input sits at the first data byte, open, read, close. The cases cover
 * filter names and abbreviations, how /Length bounds the raw data, /DecodeParms reaching each
 * link, filters refused for inline data, opens that fail, the decryption method each stream picks,
 * restoring the file position so streams can nest, and the reference a stream holds on itself
 * while open.
 */
#include "engine/parser/pdf_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/codec/deflate_test_util.h"
#include "engine/codec/filter_stream.h"
#include "engine/parser/support_streams.h"
#include "tests/support/byte_input.h"

#include "tests/support/test_files.h"

namespace vistrel {
namespace {

using testing::ByteInput;
using testing::deflate;

// Value builders, so the test tables below can spell dictionary entries inline; keys and names
// carry their leading slash.
ObjectRef name(const char* text) {
    return ObjectRef::adopt(new PdfName(WString::fromLatin1(text)));
}
ObjectRef number(int value) {
    return ObjectRef::adopt(new PdfNumber(int32_t(value)));
}
// A real number, used to check that /Length and decode parameters truncate toward zero.
ObjectRef real(double value) {
    return ObjectRef::adopt(new PdfNumber(value));
}
// A null entry, which gives its link of a /DecodeParms array no parameters.
ObjectRef null() {
    return ObjectRef::adopt(new PdfNull);
}

// Items are moved into the array, so the vector passed in is left holding empty references.
ObjectRef array(std::vector<ObjectRef> items) {
    auto* a = new PdfArray;
    for (ObjectRef& item : items)
        a->append(std::move(item));
    return ObjectRef::adopt(a);
}

Ref<PdfDict> dict(const std::vector<std::pair<const char*, ObjectRef>>& entries) {
    Ref<PdfDict> d = Ref<PdfDict>::adopt(new PdfDict);
    for (const auto& [key, value] : entries)
        d->put(name(key), value);
    return d;
}

// ASCII85 without the 'z' shortcut: each 4-byte group is read big-endian and written as five
// base-85 digits offset from '!', last digit first, so an all-zero group comes out as "!!!!!".
std::string ascii85(const std::string& data) {
    std::string out;
    size_t i = 0;
    for (; i + 4 <= data.size(); i += 4) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | uint8_t(data[i + k]);
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = char('!' + v % 85);
            v /= 85;
        }
        out.append(group, 5);
    }
    // A partial final group is padded with zero bytes to four, and only rest + 1 of its digits are
    // kept; two leftover bytes give three characters.
    size_t rest = data.size() - i;
    if (rest) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = (v << 8) | (k < rest ? uint8_t(data[i + k]) : 0);
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = char('!' + v % 85);
            v /= 85;
        }
        out.append(group, rest + 1);
    }
    return out + "~>";
}

// Two uppercase hex digits per byte, high nibble first, e.g. 0x1F gives "1F", then the ">" end
// marker.
std::string hex(const std::string& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

// A file image "<prefix>" + data + "\nendstream": the stream's data starts at
// the end of the prefix.
struct RawFile {
    // The input is skipped to the first data byte because a stream takes the raw position at
    // construction as its data start; the trailer after the data shows up in the output only when
    // nothing limits the read.
    explicit RawFile(const std::string& data, const std::string& prefix = "1 0 obj <<>> stream\r\n")
        : in(prefix + data + "\nendstream\nendobj\n"), start(prefix.size()) {
        in.skip(start);
    }
    ByteInput in;
    size_t start;
};

// Reads in 100-byte pieces until read returns zero or less, so a failed read also ends the loop.
std::string readAll(PdfStream& s) {
    std::string out;
    char buffer[100];
    for (int64_t n; (n = s.read(buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    return out;
}

const std::string kText = "BT /F1 12 Tf 72 712 Td (A stream of page content) Tj ET\n";

// Every filter is tried by full name and abbreviation, plus a chain and a one-element array; each
// stream must be a dictionary of stream class and end with kEndOfData after its data.
TEST(PdfStreamTest, FilterNamesAndAbbreviations) {
    struct Case {
        const char* what;
        ObjectRef filter;
        std::string data;
    };
    std::vector<Case> cases;
    cases.push_back({"no filter", nullptr, kText});
    for (const char* f : {"/FlateDecode", "/Fl"})
        cases.push_back({f, name(f), deflate(kText)});
    for (const char* f : {"/ASCII85Decode", "/A85"})
        cases.push_back({f, name(f), ascii85(kText)});
    for (const char* f : {"/ASCIIHexDecode", "/AHx"})
        cases.push_back({f, name(f), hex(kText)});
    for (const char* f : {"/RunLengthDecode", "/RL"})
        cases.push_back({f, name(f), std::string(1, char(kText.size() - 1)) + kText + "\x80"});
    for (const char* f : {"/LZWDecode", "/LZW"})  // "-----A---B"
        cases.push_back({f, name(f), "\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01"});
    // Encoded in the reverse of the /Filter order, because links decode in array order: hex first,
    // then ASCII85, then Flate.
    cases.push_back(
        {"chain", array({name("/AHx"), name("/A85"), name("/Fl")}), hex(ascii85(deflate(kText)))});
    cases.push_back({"one-element array", array({name("/Fl")}), deflate(kText)});

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawFile raw(c.data);
        std::vector<std::pair<const char*, ObjectRef>> entries = {
            {"/Length", number(int(c.data.size()))}};
        if (c.filter)
            entries.push_back({"/Filter", c.filter});
        Ref<PdfDict> d = dict(entries);
        Ref<PdfStream> s = makePlainStream(*d, &raw.in, nullptr);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->kind(), kKindDict);
        EXPECT_EQ(s->classKind(), kClassStream);
        ASSERT_TRUE(s->open());
        // The LZW cases decode to their own short text; all others to kText.
        std::string expected =
            std::string(c.what).find("LZW") != std::string::npos ? "-----A---B" : kText;
        EXPECT_EQ(readAll(*s), expected);
        EXPECT_EQ(s->getByte(), kEndOfData);
        s->close();
    }
}

// With no usable /Length (missing, a name, or -1) the read runs to the end of the file image,
// trailer included; other negatives give nothing rather than a huge limit, and 3.9 truncates to 3
// bytes.
TEST(PdfStreamTest, LengthLimitsTheRawData) {
    struct Case {
        ObjectRef length;
        std::string expected;
    };
    const std::string data = "0123456789";
    Case cases[] = {
        {number(4), "0123"},
        {nullptr, data + "\nendstream\nendobj\n"},  // no limit without /Length
        {name("/Four"), data + "\nendstream\nendobj\n"},
        {number(-1), data + "\nendstream\nendobj\n"},
        {number(-7), ""},  // never a huge limit
        {real(3.9), "012"},
    };
    for (Case& c : cases) {
        RawFile raw(data);
        std::vector<std::pair<const char*, ObjectRef>> entries;
        if (c.length)
            entries.push_back({"/Length", c.length});
        Ref<PdfStream> s = makePlainStream(*dict(entries), &raw.in, nullptr);
        ASSERT_TRUE(s->open());
        EXPECT_EQ(readAll(*s), c.expected);
        s->close();
    }
}

// Text in PNG predictor rows of the given width, each with the Sub filter.
std::string pngSubRows(const std::string& text, size_t columns) {
    // Each row opens with tag byte 1 (Sub) and stores every byte less its left neighbour in the
    // row, the first byte as is; "BT /F" gives 01, 'B', 'T'-'B', ' '-'T', '/'-' ', 'F'-'/'.
    std::string out;
    for (size_t i = 0; i < text.size(); i += columns) {
        out += '\x01';
        for (size_t j = i; j < std::min(text.size(), i + columns); ++j)
            out += char(text[j] - (j > i ? text[j - 1] : 0));
    }
    return out;
}

TEST(PdfStreamTest, DecodeParmsReachEachLink) {
    // Predictor rows, then deflate, then ASCII85, so the ASCII85 link comes first in /Filter.
    std::string packed = ascii85(deflate(pngSubRows(kText, 5)));
    RawFile raw(packed);
    Ref<PdfDict> d =
        dict({{"/Length", number(int(packed.size()))},
              {"/Filter", array({name("/ASCII85Decode"), name("/FlateDecode")})},
              {"/DecodeParms",
               array({null(), dict({{"/Predictor", number(12)}, {"/Columns", number(5)}})})}});
    Ref<PdfStream> s = makePlainStream(*d, &raw.in, nullptr);
    ASSERT_TRUE(s->open());
    const FilterChain* chain = s->chain();
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->linkCount(), 2u);
    // The null /DecodeParms entry still gives the first link an empty parameter set, not a null
    // pointer.
    ASSERT_NE(chain->link(0)->parameters(), nullptr);
    EXPECT_EQ(chain->link(0)->parameters()->count(), 0u);
    ASSERT_NE(chain->link(1)->parameters(), nullptr);
    EXPECT_EQ(chain->link(1)->parameters()->get(u"/Predictor"), 12);
    EXPECT_EQ(chain->link(1)->parameters()->get(u"/Columns"), 5);
    EXPECT_EQ(readAll(*s), kText);  // the Flate link undoes the predictor
    s->close();
    // The chain is destroyed at close, so chain() is null again.
    EXPECT_EQ(s->chain(), nullptr);
}

// A stream object with /Filter [/FlateDecode /CCF] and its /DecodeParms: the
// chain hands the CCITT link its parameters, and the image comes out as the
// PBM fixture shows it (1 bits black, row padding 1 under /BlackIs1).
TEST(PdfStreamTest, CcittLinkGetsItsDecodeParms) {
    auto slurp = [](const char* name) {
        return testing::readFile(testing::sourcePath(std::string("tests/fixtures/ccitt/") + name));
    };
    const std::string pbm = slurp("odd.pbm");
    std::istringstream header(pbm);
    std::string magic;
    int width = 0, height = 0;
    // A binary PBM header is the magic, the width and the height; get() skips the single
    // whitespace byte, and the rest is the packed rows.
    header >> magic >> width >> height;
    header.get();
    const std::string bits = pbm.substr(size_t(header.tellg()));
    const std::string packed = deflate(slurp("odd.g4"));
    RawFile raw(packed);
    Ref<PdfStream> s = makePlainStream(
        *dict({{"/Length", number(int(packed.size()))},
               {"/Filter", array({name("/FlateDecode"), name("/CCF")})},
               {"/DecodeParms",
                array({null(), dict({{"/K", number(-1)},
                                     {"/Columns", number(width)},
                                     {"/BlackIs1", ObjectRef::adopt(new PdfBoolean(true))}})})}}),
        &raw.in, nullptr);
    ASSERT_TRUE(s->open());
    // Rows are whole bytes: a width of 10 gives 2 bytes per row.
    const int rowBytes = (width + 7) / 8;
    std::string out(size_t(rowBytes * height), '\0');
    ASSERT_EQ(s->read(reinterpret_cast<uint8_t*>(out.data()), out.size()), int64_t(out.size()));
    s->close();
    ASSERT_EQ(bits.size(), out.size());
    // Ones in the unused low bits of a row's last byte; width 10 leaves 2 used bits, so 0xFF >> 2
    // = 0x3F, and a width divisible by 8 shifts by 8 and pads nothing.
    const uint8_t lastMask = uint8_t(0xFF >> (width % 8 ? width % 8 : 8));
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < rowBytes; ++i) {
            const size_t at = size_t(y) * size_t(rowBytes) + size_t(i);
            // Only the last byte of each row carries padding, which the decoded image has set to 1
            // while the fixture may not.
            const uint8_t padding = i + 1 == rowBytes ? lastMask : 0;
            EXPECT_EQ(uint8_t(out[at]), uint8_t(bits[at]) | padding)
                << "row " << y << " byte " << i;
        }
    }
}

TEST(PdfStreamTest, ReadDecodeParmsKeepsNumbersAndBooleans) {
    Ref<PdfDict> d = dict({{"/K", number(-1)},
                           {"/Columns", real(1728.9)},
                           {"/BlackIs1", ObjectRef::adopt(new PdfBoolean(true))},
                           {"/EndOfBlock", ObjectRef::adopt(new PdfBoolean(false))},
                           {"/Name", name("/X")}});
    // Four of the five entries are kept: the name is skipped, 1728.9 becomes 1728, and true and
    // false become 1 and 0.
    std::unique_ptr<FilterParams> p(PdfStream::readDecodeParms(d.get()));
    EXPECT_EQ(p->count(), 4u);
    EXPECT_EQ(p->get(u"/K"), -1);
    EXPECT_EQ(p->get(u"/Columns"), 1728);
    EXPECT_EQ(p->get(u"/BlackIs1"), 1);
    EXPECT_TRUE(p->contains(u"/EndOfBlock"));
    // The stored 0 wins over the default 7, showing that a false entry is kept and not dropped.
    EXPECT_EQ(p->get(u"/EndOfBlock", 7), 0);
    EXPECT_FALSE(p->contains(u"/Name"));
    std::unique_ptr<FilterParams> empty(PdfStream::readDecodeParms(nullptr));
    EXPECT_EQ(empty->count(), 0u);
}

// The JPEG 2000 and JBIG2 links read their data whole: an inline image,
// whose data lies in the content, gets neither; a stream object gets both.
TEST(PdfStreamTest, WholeDataFiltersOnlyForStreamObjects) {
    for (const char* filter : {"/JPXDecode", "/JBIG2Decode"}) {
        for (bool inlineData : {true, false}) {
            SCOPED_TRACE(std::string(filter) + (inlineData ? " inline" : " object"));
            RawFile raw("xyz");
            // The constructor is called directly because makePlainStream gives no way to set the
            // inline flag.
            Ref<PdfStream> s = Ref<PdfStream>::adopt(
                new PdfStream(*dict({{"/Filter", name(filter)}, {"/Length", number(3)}}), &raw.in,
                              inlineData, nullptr));
            ASSERT_TRUE(s);
            const bool opened = s->open();
            EXPECT_EQ(opened, !inlineData);
            if (opened)
                s->close();
        }
    }
}

// Every case fails at open and must leave no trace: the stream turns unusable, the raw position is
// back where it was, a second open fails too, reads give end of data, and the open's own reference
// is gone. A thousand filters exceed kMaxFilters.
TEST(PdfStreamTest, BadChainsFailForGood) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, ObjectRef>> extra;
    };
    std::vector<ObjectRef> manyFilters;
    manyFilters.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        manyFilters.push_back(name("/AHx"));
    Case cases[] = {
        {"unknown filter", {{"/Filter", name("/UnknownDecode")}}},
        {"a thousand filters", {{"/Filter", array(std::move(manyFilters))}}},
        {"unknown filter after a known one",
         {{"/Filter", array({name("/Fl"), name("/UnknownDecode")})}}},
        {"filter of a wrong kind", {{"/Filter", number(3)}}},
        {"null in the filter array", {{"/Filter", array({name("/Fl"), null()})}}},
        {"decode parameters of a wrong kind",
         {{"/Filter", name("/Fl")}, {"/DecodeParms", number(1)}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawFile raw("xyz");
        // The position is moved off the data start so that restoring it is a real check.
        raw.in.getByte();  // the file position is elsewhere when the open is tried
        uint64_t before = raw.in.position();
        c.extra.push_back({"/Length", number(3)});
        Ref<PdfStream> s = makePlainStream(*dict(c.extra), &raw.in, nullptr);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->usable());
        EXPECT_FALSE(s->open());
        EXPECT_FALSE(s->usable());
        EXPECT_EQ(raw.in.position(), before);
        EXPECT_FALSE(s->open());
        EXPECT_EQ(s->getByte(), kEndOfData);
        uint8_t b[4];
        EXPECT_EQ(s->read(b, 4), 0);
        EXPECT_EQ(s->refCount(), 1u);  // a failed open keeps no reference
    }
}

// A null or closed raw stream makes the stream unusable from construction: open fails and the data
// size is 0.
TEST(PdfStreamTest, UnusableWithoutAnOpenRawStream) {
    ByteInput closed(std::string("abc"));
    closed.close();
    Ref<PdfDict> d = dict({{"/Length", number(3)}});
    for (InputStream* raw :
         {static_cast<InputStream*>(nullptr), static_cast<InputStream*>(&closed)}) {
        Ref<PdfStream> s = makePlainStream(*d, raw, nullptr);
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->usable());
        EXPECT_FALSE(s->open());
        EXPECT_EQ(s->getByte(), kEndOfData);
        EXPECT_EQ(s->size(), 0u);
    }
}

TEST(PdfStreamTest, EncryptedStreamDecryptsBeforeEveryFilter) {
    const uint8_t fileKey[kFileKeyLength] = {0x11, 0x22, 0x33, 0x44, 0x55};
    uint8_t objectKey[16];
    // The object key is derived for object 7 generation 0, the same numbers setId gives the
    // dictionary below, so the stream derives the same key.
    computeObjectKey(fileKey, 7, 0, objectKey);
    std::string data = deflate(kText);
    Rc4Context rc4;
    Rc4SetKey(rc4, objectKey, kObjectKeyLength);
    // RC4 is its own inverse, so this call encrypts the deflated data that the decrypt link will
    // restore ahead of the Flate link.
    Rc4Crypt(rc4, reinterpret_cast<uint8_t*>(data.data()), data.size());

    RawFile raw(data);
    Ref<PdfDict> d =
        dict({{"/Length", number(int(data.size()))}, {"/Filter", name("/FlateDecode")}});
    d->setId(7, 0, true);
    CryptKey key(fileKey, kFileKeyLength, CryptMethod::kRc4);
    Ref<PdfStream> s = makePlainStream(*d, &raw.in, &key);
    ASSERT_TRUE(s->hasObjectKey());
    EXPECT_EQ(s->objectKey().length, kObjectKeyLength);
    EXPECT_EQ(std::memcmp(s->objectKey().bytes, objectKey, kObjectKeyLength), 0);
    ASSERT_TRUE(s->open());
    EXPECT_TRUE(s->chain()->hasDecryptLink());
    EXPECT_EQ(readAll(*s), kText);
    s->close();
}

// The method each stream of an AES-128 document decrypts with: its own
// crypt filter, none for cross-reference streams, none for metadata left
// clear; a crypt filter the document does not define makes it unreadable.
TEST(PdfStreamTest, EachStreamTakesItsOwnMethod) {
    const uint8_t fileKey[16] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                                 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x01};
    CryptKey key(fileKey, 16, CryptMethod::kAes128);
    // Metadata stays clear and two named crypt filters are defined, one per method, so /Type and
    // /DecodeParms decide each stream's method.
    key.setEncryptMetadata(false);
    key.addFilter(u"StdCF", CryptMethod::kAes128, true);
    key.addFilter(u"Arc", CryptMethod::kRc4, true);
    // Encrypts with the object key for object 7 generation 0 under the given method, matching
    // setId in the loop.
    auto encrypted = [&](CryptMethod method, const std::string& text) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        EXPECT_TRUE(CryptKey::encrypt(key.objectKey(method, 7, 0), bytes));
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string flated = deflate(kText);
    auto parms = [](const char* filter) { return dict({{"/Name", name(filter)}}); };
    struct Case {
        const char* what;
        std::string data;
        std::vector<std::pair<const char*, ObjectRef>> entries;
        bool opens;
    } cases[] = {
        {"stream method", encrypted(CryptMethod::kAes128, kText), {}, true},
        {"flate after AES",
         encrypted(CryptMethod::kAes128, flated),
         {{"/Filter", name("/FlateDecode")}},
         true},
        {"cross-reference stream", kText, {{"/Type", name("/XRef")}}, true},
        {"clear metadata", kText, {{"/Type", name("/Metadata")}}, true},
        {"identity crypt filter", kText, {{"/Filter", name("/Crypt")}}, true},
        {"named identity",
         kText,
         {{"/Filter", name("/Crypt")}, {"/DecodeParms", parms("/Identity")}},
         true},
        {"named RC4 filter, then flate",
         encrypted(CryptMethod::kRc4, flated),
         {{"/Filter", array({name("/Crypt"), name("/FlateDecode")})},
          {"/DecodeParms", array({parms("/Arc"), makeRef<PdfNull>()})}},
         true},
        {"undefined crypt filter",
         kText,
         {{"/Filter", name("/Crypt")}, {"/DecodeParms", parms("/Missing")}},
         false},
    };
    for (const Case& c : cases) {
        RawFile raw(c.data);
        std::vector<std::pair<const char*, ObjectRef>> entries = c.entries;
        // /Length is appended after the case's own entries, from the case's data size.
        entries.push_back({"/Length", number(int(c.data.size()))});
        Ref<PdfDict> d = dict(entries);
        d->setId(7, 0, true);
        Ref<PdfStream> s = makePlainStream(*d, &raw.in, &key);
        ASSERT_TRUE(s) << c.what;
        ASSERT_EQ(s->open(), c.opens) << c.what;
        if (!c.opens)
            continue;
        EXPECT_EQ(readAll(*s), kText) << c.what;
        s->close();
    }
}

TEST(PdfStreamTest, CloseRestoresThePositionSoStreamsNest) {
    // Two streams over one file: the inner one is opened, read and closed while
    // the outer one is open, and the outer one goes on where it stopped.
    // Enough data that the outer Flate link must come back to the file for more.
    std::string outerText;
    // A fixed pseudo-random letter sequence, the same on every run; the assertion below checks it
    // deflates to more than 2000 bytes.
    uint32_t x = 5;
    while (outerText.size() < 6000) {
        x = x * 1103515245u + 12345u;
        outerText += char('a' + (x >> 16) % 26);
    }
    std::string outerData = deflate(outerText);
    ASSERT_GT(outerData.size(), 2000u);
    std::string innerData = hex("form content");
    std::string file =
        "<< >> stream\n" + outerData + "\nendstream\n<< >> stream\n" + innerData + "\nendstream\n";
    ByteInput in(file);
    // 13 is the length of "<< >> stream\n", the outer prefix.
    size_t outerStart = 13;
    // The inner data starts just past the " stream\n" that follows the outer data, 8 bytes on from
    // where it is found.
    size_t innerStart = file.find(" stream\n", outerStart + outerData.size()) + 8;
    in.skip(outerStart);
    Ref<PdfStream> outer = makePlainStream(
        *dict({{"/Length", number(int(outerData.size()))}, {"/Filter", name("/Fl")}}), &in,
        nullptr);
    // Moved to the inner data start before making the inner stream, since a stream takes its data
    // start from the raw position.
    in.skip(innerStart - in.position());
    Ref<PdfStream> inner = makePlainStream(
        *dict({{"/Length", number(int(innerData.size()))}, {"/Filter", name("/AHx")}}), &in,
        nullptr);
    // The file sits elsewhere before either open; after the outer close it must be back here.
    in.seek(3);

    ASSERT_TRUE(outer->open());
    std::string got;
    // Reading ten bytes makes the outer Flate link pull data from the file, so the inner open and
    // close move the file under it.
    for (int i = 0; i < 10; ++i)
        got += char(outer->getByte());
    ASSERT_TRUE(inner->open());
    EXPECT_EQ(readAll(*inner), "form content");
    inner->close();
    got += readAll(*outer);
    EXPECT_EQ(got, outerText);
    outer->close();
    EXPECT_EQ(in.position(), 3u);
}

TEST(PdfStreamTest, OpenHoldsAReferenceUntilClose) {
    RawFile raw(kText);
    Ref<PdfStream> s =
        makePlainStream(*dict({{"/Length", number(int(kText.size()))}}), &raw.in, nullptr);
    PdfStream* p = s.get();
    ASSERT_TRUE(p->open());
    // Two references: the reader's and the one open holds on the stream itself.
    EXPECT_EQ(p->refCount(), 2u);
    s.reset();  // the reader gives its reference back and reads on
    // One byte read gives position 1, and unread puts the byte back for the next getByte.
    EXPECT_EQ(p->getByte(), 'B');
    EXPECT_EQ(p->size(), kText.size());
    EXPECT_EQ(p->position(), 1u);
    p->unread('B');
    EXPECT_EQ(p->getByte(), 'B');
    // Close drops the last reference, so p dangles after this line.
    p->close();  // destroys the stream (the sanitizers check)
}

TEST(PdfStreamTest, ReopenStartsAtTheBeginning) {
    std::string data = deflate(kText);
    RawFile raw(data);
    Ref<PdfStream> s = makePlainStream(
        *dict({{"/Length", number(int(data.size()))}, {"/Filter", name("/Fl")}}), &raw.in, nullptr);
    ASSERT_TRUE(s->open());
    EXPECT_EQ(s->getByte(), 'B');
    // Open on an open stream closes it first, so the read starts again at the first decoded byte.
    ASSERT_TRUE(s->open());  // closes first
    EXPECT_EQ(readAll(*s), kText);
    s->close();
    s->close();  // a second close changes nothing
    // Only the first close drops the open's reference, leaving the reader's one.
    EXPECT_EQ(s->refCount(), 1u);
}

TEST(PdfStreamTest, TextFormsAreTheDictionarys) {
    RawFile raw("abc");
    Ref<PdfDict> d = dict({{"/Length", number(3)}});
    Ref<PdfStream> s = makePlainStream(*d, &raw.in, nullptr);
    // Text comes from the dictionary side; typeName is the dictionary's with "stream" after it.
    EXPECT_EQ(s->text().view(), d->text().view());
    EXPECT_EQ(s->typeName().view(), std::u16string(d->typeName().view()) + u"stream");
    EXPECT_EQ(s->entryCount(), 1);
    // A stream is found both as a stream and as a dictionary, while a plain dictionary or null
    // gives no stream.
    EXPECT_EQ(asStream(s.get()), s.get());
    EXPECT_EQ(asDict(s.get()), s.get());
    EXPECT_EQ(asStream(d.get()), nullptr);
    EXPECT_EQ(asStream(nullptr), nullptr);
}

}  // namespace
}  // namespace vistrel
