/*
 * Decodes a JPEG 2000 codestream or JP2 file with OpenJPEG into rows of 8-bit components. open
 * reads the inner stream whole into input_, bounds its tile-part lengths, and reads the header
 * through memory callbacks over input_. While reading the header it chooses the colour components
 * and the opacity channel from the header and the file's boxes. setOutput may then change the
 * output size, component count and reduction. The first read runs decode, which checks a memory
 * estimate, decodes everything, frees the encoded bytes and maps output columns to source columns.
 * read then builds each row with makeRow and hands it out across calls.
 */
#include "engine/codec/jpx_decode.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/codec/image_readers.h"

namespace vistrel {

namespace {

// The encoded bytes in memory as the library's input.
struct MemorySource {
    const std::uint8_t* data;
    std::uint64_t size;
    std::uint64_t at;
};

// At the end this returns (OPJ_SIZE_T)-1, OpenJPEG's sign that no data remains; otherwise it
// copies up to count bytes and moves at.
OPJ_SIZE_T readSource(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* s = static_cast<MemorySource*>(user);
    if (s->at >= s->size)
        return OPJ_SIZE_T(-1);
    const std::uint64_t n = std::min<std::uint64_t>(count, s->size - s->at);
    std::memcpy(buffer, s->data + s->at, std::size_t(n));
    s->at += n;
    return OPJ_SIZE_T(n);
}

// Moves at by count, held within 0..size, and returns the distance actually moved, negative when
// moving back.
OPJ_OFF_T skipSource(OPJ_OFF_T count, void* user) {
    auto* s = static_cast<MemorySource*>(user);
    if (count < 0) {
        const std::uint64_t back = std::min<std::uint64_t>(std::uint64_t(-count), s->at);
        s->at -= back;
        return -OPJ_OFF_T(back);
    }
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(count), s->size - s->at);
    s->at += n;
    return OPJ_OFF_T(n);
}

OPJ_BOOL seekSource(OPJ_OFF_T to, void* user) {
    auto* s = static_cast<MemorySource*>(user);
    // A position equal to size is allowed; it leaves nothing to read.
    if (to < 0 || std::uint64_t(to) > s->size)
        return OPJ_FALSE;
    s->at = std::uint64_t(to);
    return OPJ_TRUE;
}

// The library reports nothing.
void quiet(const char*, void*) {}

// v divided by 2^shift, rounded up: 5 with shift 1 gives 3.
std::uint64_t ceilShift(std::uint64_t v, std::int32_t shift) {
    return (v + (std::uint64_t{1} << shift) - 1) >> shift;
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// What a JP2 file's header boxes say of the colour: the enumerated colour
// space (0 when none), the channels that are opacity, the channels a
// palette gives (0 when none). The library applies them only as it decodes.
struct FileBoxes {
    std::uint32_t enumerated = 0;
    std::vector<std::uint32_t> opacity;
    std::uint32_t paletteChannels = 0;
};

// Calls `box(type, content, length)` for each box in the bytes, up to one
// whose length is no box's.
template <typename Box>
void walkBoxes(const std::uint8_t* p, std::uint64_t size, Box box) {
    std::uint64_t at = 0;
    while (size - at >= 8) {
        std::uint64_t length = be32(p + at);
        const std::uint32_t type = be32(p + at + 4);
        std::uint64_t head = 8;
        // Length 1 means a 64-bit length follows the type, with a 16-byte head; length 0 means the
        // box runs to the end of the data.
        if (length == 1) {
            if (size - at < 16)
                return;
            length = (std::uint64_t(be32(p + at + 8)) << 32) | be32(p + at + 12);
            head = 16;
        } else if (length == 0) {
            length = size - at;
        }
        // A length shorter than its own head would not move at forward, so the walk stops.
        if (length < head)
            return;
        // A box cut short holds what there is of it (a file cut short).
        length = std::min(length, size - at);
        box(type, p + at + head, length - head);
        at += length;
    }
}

// The four characters as one big-endian value, the form box types are compared in.
constexpr std::uint32_t boxType(const char (&t)[5]) {
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint8_t(t[3]);
}

FileBoxes readFileBoxes(const std::vector<std::uint8_t>& file) {
    FileBoxes found;
    walkBoxes(
        file.data(), file.size(),
        [&](std::uint32_t type, const std::uint8_t* p, std::uint64_t size) {
            if (type != boxType("jp2h"))
                return;
            walkBoxes(p, size, [&](std::uint32_t sub, const std::uint8_t* q, std::uint64_t n) {
                // Only the first colour box of method 1 counts. Its colour space is the four bytes
                // after the method, precedence and approximation bytes.
                if (sub == boxType("colr") && n >= 7 && q[0] == 1 && found.enumerated == 0)
                    found.enumerated = be32(q + 3);
                // The palette's channel count is its third byte, after the two-byte entry count.
                if (sub == boxType("pclr") && n >= 3)
                    found.paletteChannels = q[2];
                if (sub == boxType("cdef") && n >= 2) {
                    // Entries are six bytes each: channel, type and association, two bytes apiece.
                    // The stated count is cut to what the box holds. Types 1 and 2 mark opacity.
                    const std::uint64_t count =
                        std::min<std::uint64_t>((q[0] << 8) | q[1], (n - 2) / 6);
                    for (std::uint64_t i = 0; i < count; ++i) {
                        const std::uint8_t* e = q + 2 + 6 * i;
                        const std::uint32_t kind = (e[2] << 8) | e[3];
                        if (kind == 1 || kind == 2)
                            found.opacity.push_back((e[0] << 8) | e[1]);
                    }
                }
            });
        });
    return found;
}

// Where the codestream starts: at 0, or in a JP2 file's contiguous
// codestream box; the data's size when there is none.
std::size_t codestreamStart(const std::vector<std::uint8_t>& data, bool file) {
    if (!file)
        return 0;
    std::size_t start = data.size();
    walkBoxes(data.data(), data.size(),
              [&](std::uint32_t type, const std::uint8_t* p, std::uint64_t) {
                  // Only the first top-level jp2c box counts; p points at its content.
                  if (type == boxType("jp2c") && start == data.size())
                      start = std::size_t(p - data.data());
              });
    return start;
}

// A tile part whose stated length runs past the data would have the library
// set aside that length before reading it: such a length is set to 0, which
// takes the tile part to the end of the data. The tile parts are walked by
// their lengths from the end of the main header.
void boundTileParts(std::vector<std::uint8_t>& data, std::size_t at) {
    const std::size_t size = data.size();
    // Only data that starts with the codestream's opening marker is touched. A JP2 without a jp2c
    // box passes at equal to size and stops here.
    if (size - at < 4 || data[at] != 0xFF || data[at + 1] != 0x4F)
        return;
    at += 2;
    // The main header's marker segments, up to the first tile part.
    while (size - at >= 4 && data[at] == 0xFF && data[at + 1] != 0x90) {
        // Each marker segment is stepped over by its two-byte length plus the two bytes of its
        // marker. The walk stops at the first tile part's marker.
        at += 2 + ((std::size_t(data[at + 2]) << 8) | data[at + 3]);
        if (at > size)
            return;
    }
    while (size - at >= 12 && data[at] == 0xFF && data[at + 1] == 0x90) {
        // A tile part's length sits six bytes in, after the marker, the segment length and the
        // tile index.
        const std::uint32_t length = be32(data.data() + at + 6);
        if (length == 0)
            return;
        // The length is zeroed in input_ itself, the bytes the library will read. The walk then
        // stops, because the tile parts after this one cannot be found by length.
        if (length < 14 || length > size - at) {
            std::memset(data.data() + at + 6, 0, 4);
            return;
        }
        at += length;
    }
}

std::uint8_t clampByte(int v) {
    return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

// Owns the OpenJPEG stream, codec and image. reset destroys whichever are set and nulls them, so
// the destructor and close can both call it. source holds the position the stream's callbacks
// move.
struct JpxDecodeStream::Library {
    MemorySource source{};
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;

    ~Library() { reset(); }
    void reset() {
        if (image)
            opj_image_destroy(image);
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
        image = nullptr;
        codec = nullptr;
        stream = nullptr;
    }
};

JpxDecodeStream::JpxDecodeStream(InputStream* inner, std::unique_ptr<FilterParams> params)
    : ImageStream(inner, std::move(params)), lib_(new (std::nothrow) Library) {
    // Without a Library the stream stays closed: open fails and read returns 0.
    if (!lib_)
        openFlag_ = false;
    bitsPerComponent_ = 8;
}

JpxDecodeStream::~JpxDecodeStream() = default;

bool JpxDecodeStream::readInput() {
    if (inner_ == nullptr)
        return false;
    inner_->open();  // file streams answer no; that is not an error
    std::uint8_t block[65536];
    for (;;) {
        const std::int64_t n = inner_->read(block, sizeof block);
        if (n <= 0)
            break;
        if (input_.size() + std::size_t(n) > kMaxInputBytes)
            return false;
        input_.insert(input_.end(), block, block + n);
    }
    return !input_.empty();
}

bool JpxDecodeStream::readHeader() {
    static const std::uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    static const std::uint8_t kFile[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    OPJ_CODEC_FORMAT format;
    // A raw codestream is told by its first two markers, and a JP2 file by its 12-byte signature
    // box; anything else fails.
    if (input_.size() >= 4 && std::memcmp(input_.data(), kCodestream, 4) == 0)
        format = OPJ_CODEC_J2K;
    else if (input_.size() >= 12 && std::memcmp(input_.data(), kFile, 12) == 0)
        format = OPJ_CODEC_JP2;
    else
        return false;

    boundTileParts(input_, codestreamStart(input_, format == OPJ_CODEC_JP2));

    Library& lib = *lib_;
    lib.reset();
    // source points into input_, so input_ must stay unchanged until decode frees both.
    lib.source = {input_.data(), input_.size(), 0};
    lib.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    lib.codec = opj_create_decompress(format);
    if (!lib.stream || !lib.codec)
        return false;
    opj_stream_set_read_function(lib.stream, readSource);
    opj_stream_set_skip_function(lib.stream, skipSource);
    opj_stream_set_seek_function(lib.stream, seekSource);
    opj_stream_set_user_data(lib.stream, &lib.source, nullptr);
    opj_stream_set_user_data_length(lib.stream, lib.source.size);
    opj_set_info_handler(lib.codec, quiet, nullptr);
    opj_set_warning_handler(lib.codec, quiet, nullptr);
    opj_set_error_handler(lib.codec, quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // With paletteIndices_ set, the library leaves the palette and channel definitions unapplied,
    // so samples stay palette indices, and the file's boxes are not read.
    if (paletteIndices_)
        parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    if (!opj_setup_decoder(lib.codec, &parameters))
        return false;
    // A codestream cut short is decoded as far as it goes.
    opj_decoder_set_strict_mode(lib.codec, OPJ_FALSE);
    if (!opj_read_header(lib.stream, lib.codec, &lib.image) || !lib.image)
        return false;

    const opj_image_t& image = *lib.image;
    if (image.numcomps < 1 || image.numcomps > std::uint32_t(kMaxComponents) ||
        image.x1 <= image.x0 || image.y1 <= image.y0)
        return false;
    const std::uint64_t w = image.x1 - image.x0;
    const std::uint64_t h = image.y1 - image.y0;
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF || w * h > kMaxImagePixels)
        return false;
    for (std::uint32_t c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        // dx and dy are divisors in decode's estimate. A prec from 1 to 31 keeps the shifts by
        // prec in storedSampleAt and sampleAt within 64 bits.
        if (comp.dx == 0 || comp.dy == 0 || comp.prec < 1 || comp.prec > 31)
            return false;
    }

    resolutions_ = 1;
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(lib.codec)) {
        // The fewest resolution levels among the default tile's components bound the reduction
        // setOutput may ask for; the count starts at 33, the highest accepted.
        std::uint32_t fewest = 33;
        if (info->m_default_tile_info.tccp_info) {
            for (std::uint32_t c = 0; c < info->nbcomps; ++c)
                fewest = std::min(fewest, info->m_default_tile_info.tccp_info[c].numresolutions);
        }
        resolutions_ = fewest >= 1 && fewest <= 33 ? std::int32_t(fewest) : 1;
        opj_destroy_cstr_info(&info);
    }

    // The colour and the opacity channels as the file's boxes state them;
    // the library's own reading of them comes with the decoded picture.
    FileBoxes boxes;
    if (format == OPJ_CODEC_JP2 && !paletteIndices_)
        boxes = readFileBoxes(input_);
    if (boxes.paletteChannels > std::uint32_t(kMaxComponents))
        return false;
    const std::uint32_t channels =
        boxes.paletteChannels > 0 ? boxes.paletteChannels : image.numcomps;
    // expansion_ scales decode's memory estimate, because the palette turns each component into
    // that many channels.
    expansion_ = std::max<std::uint32_t>(boxes.paletteChannels, 1);
    alphaIndex_ = -1;
    std::vector<std::int32_t> colours;
    // Channels named as opacity are left out of the colours, and the first of them becomes
    // alphaIndex_. Example: four channels with channel 3 as opacity give colours 0, 1, 2 and alpha
    // 3.
    for (std::uint32_t c = 0; c < channels && c < std::uint32_t(kMaxComponents); ++c) {
        if (std::find(boxes.opacity.begin(), boxes.opacity.end(), c) != boxes.opacity.end()) {
            if (alphaIndex_ < 0)
                alphaIndex_ = std::int32_t(c);
        } else {
            colours.push_back(std::int32_t(c));
        }
    }
    if (colours.empty())
        return false;
    ycc_ = false;
    switch (boxes.enumerated) {
        case 17:
            colour_ = Colour::Gray;
            break;
        case 16:
            colour_ = Colour::Rgb;
            break;
        case 18:
        case 24:
            colour_ = Colour::Rgb;
            // The conversion to RGB happens in makeRow, and only when three colour components are
            // handed out.
            ycc_ = colours.size() >= 3;
            break;
        case 12:
            colour_ = Colour::Cmyk;
            break;
        default:
            // No colour stated, or a profile or space read as its base: the
            // base the component count gives.
            colour_ = colours.size() >= 4   ? Colour::Cmyk
                      : colours.size() == 3 ? Colour::Rgb
                                            : Colour::Gray;
            // Two components without a stated opacity: grey and opacity.
            if (colours.size() == 2 && alphaIndex_ < 0)
                alphaIndex_ = colours[1];
            break;
    }
    // Example: a CMYK space with only three colour channels falls back to grey from the first
    // channel. Five channels with no stated space keep the first four, as CMYK.
    const std::size_t wanted = colour_ == Colour::Cmyk ? 4 : colour_ == Colour::Rgb ? 3 : 1;
    if (colours.size() < wanted) {
        colour_ = Colour::Gray;
        colours.resize(1);
        ycc_ = false;
    } else {
        colours.resize(wanted);
    }
    colourComponents_ = std::int32_t(colours.size());
    chosen_ = colours;
    width_ = std::int32_t(w);
    height_ = std::int32_t(h);
    components_ = colourComponents_;
    bytesPerRow_ = 0;
    reduce_ = 0;
    headerRead_ = true;
    return true;
}

bool JpxDecodeStream::open() {
    if (headerRead_)
        return true;
    if (!openFlag_ || failed_ || !lib_)
        return false;
    if (!readInput() || !readHeader()) {
        failed_ = true;
        lib_->reset();
        input_ = {};
        return false;
    }
    started_ = true;
    return true;
}

void JpxDecodeStream::setOutput(std::int32_t width, std::int32_t height, std::int32_t components,
                                std::int32_t reduce, bool unpremultiply) {
    // Only between the header and the decode; after the decode, the column maps and the row size
    // are fixed.
    if (!headerRead_ || decoded_)
        return;
    if (width > 0 && height > 0 &&
        std::uint64_t(width) * std::uint64_t(height) <= kMaxImagePixels) {
        width_ = width;
        height_ = height;
    }
    // Components beyond the picture's repeat its last, so that the rows
    // keep the size asked for.
    if (components > 0 && components <= kMaxComponents && components != colourComponents_) {
        // Example: a grey picture asked for 3 components gets its one component three times.
        // Asking for fewer components than the picture has drops the last ones.
        chosen_.resize(std::size_t(components), chosen_.back());
        components_ = components;
        ycc_ = false;
    }
    // Clamped to the levels found in the header; 0 keeps the full size.
    reduce_ = std::clamp(reduce, 0, resolutions_ - 1);
    unpremultiply_ = unpremultiply && alphaIndex_ >= 0;
    bytesPerRow_ = 0;
}

bool JpxDecodeStream::decode() {
    if (decoded_)
        return true;
    if (failed_ || !headerRead_)
        return false;
    Library& lib = *lib_;
    opj_image_t& image = *lib.image;
    // The memory the decoded components take, from the header.
    std::uint64_t bytes = 0;
    for (std::uint32_t c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        // Each component's size is the image size divided by its subsampling and rounded up, then
        // divided by 2^reduce_ and rounded up, at four bytes a sample. Example: 1001 wide with dx
        // 2 and reduce 1 gives 501, then 251.
        const std::uint64_t w = ceilShift((image.x1 - image.x0 + comp.dx - 1) / comp.dx, reduce_);
        const std::uint64_t h = ceilShift((image.y1 - image.y0 + comp.dy - 1) / comp.dy, reduce_);
        bytes += w * h * 4;
    }
    // A palette makes its channels of each component.
    bytes *= expansion_;
    // An estimate over kMemoryLimit refuses the decode before any sample is decoded; a zero row
    // size fails too.
    if (bytes > kMemoryLimit || bytesPerRow() == 0) {
        failed_ = true;
        lib.reset();
        return false;
    }
    // When the library refuses the reduction, the full resolution is decoded and reduce_ records
    // that.
    if (reduce_ > 0 && !opj_set_decoded_resolution_factor(lib.codec, std::uint32_t(reduce_))) {
        reduce_ = 0;
    }
    // A false result does not end the decode; the sample check below decides.
    const bool done = opj_decode(lib.codec, lib.stream, lib.image);
    if (done)
        opj_end_decompress(lib.codec, lib.stream);
    // What was decoded is shown; without sample data nothing is.
    for (std::uint32_t c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        if (!comp.data || comp.w == 0 || comp.h == 0) {
            failed_ = true;
            lib.reset();
            return false;
        }
    }
    // The library has applied the file's palette and channel definitions:
    // the colour components are the first ones that are no opacity.
    std::vector<std::int32_t> colours;
    std::int32_t alpha = -1;
    // The library has applied the palette and channel definitions, so the colours and the opacity
    // are found again from its alpha flags. The header's opacity choice is used when the library
    // marks none.
    for (std::uint32_t c = 0; c < image.numcomps; ++c) {
        if (image.comps[c].alpha && alpha < 0)
            alpha = std::int32_t(c);
        else if (!image.comps[c].alpha)
            colours.push_back(std::int32_t(c));
    }
    if (alpha < 0 && alphaIndex_ >= 0 && std::uint32_t(alphaIndex_) < image.numcomps)
        alpha = alphaIndex_;
    colours.erase(std::remove(colours.begin(), colours.end(), alpha), colours.end());
    if (colours.empty()) {
        failed_ = true;
        lib.reset();
        return false;
    }
    // Each chosen slot takes the colour at its place, or the last colour when there are fewer.
    // Example: three colours for four slots map to 0, 1, 2, 2.
    for (std::size_t k = 0; k < chosen_.size(); ++k)
        chosen_[k] = colours[std::min(k, colours.size() - 1)];
    alphaIndex_ = alpha;
    unpremultiply_ = unpremultiply_ && alpha >= 0;
    // The encoded bytes are no longer needed.
    lib.source = {};
    input_ = {};
    // Only the image is kept: rows are made from its component buffers.
    opj_stream_destroy(lib.stream);
    lib.stream = nullptr;
    opj_destroy_codec(lib.codec);
    lib.codec = nullptr;

    // One column map per output slot, plus a last one for opacity that stays empty without it.
    // Output column x reads source column x*cw/width_. Example: a width_ of 100 from a component
    // 50 wide makes x 99 read column 49.
    columns_.assign(chosen_.size() + 1, {});
    for (std::size_t k = 0; k <= chosen_.size(); ++k) {
        const std::int32_t c = k < chosen_.size() ? chosen_[k] : alphaIndex_;
        if (c < 0)
            continue;
        const std::uint64_t cw = image.comps[c].w;
        std::vector<std::int32_t>& columns = columns_[k];
        columns.resize(std::size_t(width_));
        for (std::int32_t x = 0; x < width_; ++x)
            columns[std::size_t(x)] = std::int32_t(std::uint64_t(x) * cw / std::uint64_t(width_));
    }
    row_.assign(bytesPerRow(), 0);
    decoded_ = true;
    return true;
}

std::uint32_t JpxDecodeStream::storedSampleAt(std::int32_t k, std::int32_t x,
                                              std::int32_t y) const {
    const opj_image_t& image = *lib_->image;
    const std::int32_t c = k < std::int32_t(chosen_.size()) ? chosen_[std::size_t(k)] : alphaIndex_;
    const opj_image_comp_t& comp = image.comps[c];
    // The source row is picked the way the columns are, by y*comp.h/height_.
    const std::uint64_t sy = std::uint64_t(y) * comp.h / std::uint64_t(height_);
    const std::int32_t sx = columns_[std::size_t(k)][std::size_t(x)];
    std::int64_t v = comp.data[sy * comp.w + std::uint64_t(sx)];
    // Signed samples are shifted up by half their range, then clamped to 0..2^prec-1: with prec 8,
    // -128 becomes 0 and 127 becomes 255.
    if (comp.sgnd)
        v += std::int64_t{1} << (comp.prec - 1);
    return std::uint32_t(std::clamp<std::int64_t>(v, 0, (std::int64_t{1} << comp.prec) - 1));
}

std::uint8_t JpxDecodeStream::sampleAt(std::int32_t k, std::int32_t x, std::int32_t y) const {
    const std::int32_t c = k < std::int32_t(chosen_.size()) ? chosen_[std::size_t(k)] : alphaIndex_;
    const opj_image_comp_t& comp = lib_->image->comps[c];
    const std::int64_t v = storedSampleAt(k, x, y);
    const std::int64_t top = (std::int64_t{1} << comp.prec) - 1;
    // Down to 8 bits, deeper samples lose their low bits, so a 12-bit 4095 gives 255. Shallower
    // samples are stretched: a 1-bit 1 gives 255 and a 4-bit 8 gives 136.
    if (comp.prec > 8)
        return std::uint8_t(v >> (comp.prec - 8));
    if (comp.prec < 8)
        return std::uint8_t(v * 255 / top);
    return std::uint8_t(v);
}

void JpxDecodeStream::makeRow(std::int32_t y) {
    const std::int32_t n = components_;
    std::uint8_t* out = row_.data();
    const opj_image_t& image = *lib_->image;
    // Whole-resolution 8-bit unsigned components are copied without scaling.
    bool plain = true;
    // The direct path needs every chosen component to be 8-bit, unsigned and exactly the output
    // size after any reduction, so it needs no mapping or scaling.
    for (std::int32_t k = 0; k < n && plain; ++k) {
        const opj_image_comp_t& comp = image.comps[chosen_[std::size_t(k)]];
        plain = comp.prec == 8 && !comp.sgnd && comp.w == std::uint32_t(width_) &&
                comp.h == std::uint32_t(height_);
    }
    if (plain) {
        for (std::int32_t k = 0; k < n; ++k) {
            const OPJ_INT32* in =
                image.comps[chosen_[std::size_t(k)]].data + std::size_t(y) * std::size_t(width_);
            std::uint8_t* o = out + k;
            for (std::int32_t x = 0; x < width_; ++x, o += n)
                *o = clampByte(in[x]);
        }
    } else {
        for (std::int32_t x = 0; x < width_; ++x)
            for (std::int32_t k = 0; k < n; ++k)
                out[std::size_t(x) * std::size_t(n) + std::size_t(k)] = sampleAt(k, x, y);
    }
    // Converts each pixel in place. A chroma of 128 means none, so a pixel with cb and cr at 128
    // keeps its luma in all three.
    if (ycc_ && n == 3) {
        for (std::int32_t x = 0; x < width_; ++x, out += 3) {
            const int luma = out[0];
            const int cb = out[1] - 128;
            const int cr = out[2] - 128;
            out[0] = clampByte(luma + int(std::lround(1.402 * cr)));
            out[1] = clampByte(luma - int(std::lround(0.344136 * cb + 0.714136 * cr)));
            out[2] = clampByte(luma + int(std::lround(1.772 * cb)));
        }
        // out walked across the row above, so it is set back for the unpremultiply pass.
        out = row_.data();
    }
    // Each colour is divided by the pixel's opacity: 64 under opacity 128 gives 127, and zero
    // opacity gives 0.
    if (unpremultiply_) {
        const std::int32_t alpha = std::int32_t(chosen_.size());
        for (std::int32_t x = 0; x < width_; ++x, out += n) {
            const int a = sampleAt(alpha, x, y);
            for (std::int32_t k = 0; k < n; ++k)
                out[k] = a == 0 ? 0 : clampByte(out[k] * 255 / a);
        }
    }
    // Records which row row_ holds, so read builds each row only once.
    rowY_ = y;
}

bool JpxDecodeStream::readAlphaRow(std::int32_t y, std::uint8_t* buffer) {
    if (!openFlag_ || !decoded_ || alphaIndex_ < 0 || y < 0 || y >= height_ || buffer == nullptr)
        return false;
    // The opacity is in the slot after the colour slots, as in decode's column maps. buffer must
    // hold width_ bytes.
    const std::int32_t alpha = std::int32_t(chosen_.size());
    for (std::int32_t x = 0; x < width_; ++x)
        buffer[x] = sampleAt(alpha, x, y);
    return true;
}

bool JpxDecodeStream::readSampleRow(std::int32_t y, std::uint32_t* buffer,
                                    std::size_t capacity) {
    // Hands out the stored values, not scaled to 8 bits, interleaved per pixel; capacity counts
    // values, not bytes.
    if (!openFlag_ || !decoded_ || y < 0 || y >= height_ || buffer == nullptr ||
        std::uint64_t(width_) * std::uint64_t(components_) > capacity)
        return false;
    const std::int32_t n = components_;
    for (std::int32_t x = 0; x < width_; ++x)
        for (std::int32_t k = 0; k < n; ++k)
            *buffer++ = storedSampleAt(k, x, y);
    return true;
}

int64_t JpxDecodeStream::read(void* buffer, size_t count) {
    if (!openFlag_ || count == 0)
        return 0;
    if (buffer == nullptr)
        return skip(count);
    // The first read decodes the whole picture, so setOutput has no effect after it.
    if (!open() || !decode())
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t n = 0;
    std::uint16_t c;
    if (takePushedBack(c)) {
        out[n++] = std::uint8_t(c);
        ++delivered_;
    }
    const std::size_t rowBytes = row_.size();
    while (n < count && nextRow_ < height_) {
        // A row is built when first reached; a read that stops mid-row resumes from row_
        // unchanged.
        if (rowY_ != nextRow_)
            makeRow(nextRow_);
        const std::size_t take = std::min(rowBytes - rowOffset_, count - n);
        std::memcpy(out + n, row_.data() + rowOffset_, take);
        n += take;
        rowOffset_ += take;
        if (rowOffset_ == rowBytes) {
            rowOffset_ = 0;
            ++nextRow_;
        }
    }
    delivered_ += n;
    return int64_t(n);
}

uint16_t JpxDecodeStream::decodeByte() {
    std::uint8_t b;
    return read(&b, 1) == 1 ? b : kEndOfData;
}

bool JpxDecodeStream::atEnd() {
    // A failed stream counts as ended.
    return failed_ || (decoded_ && nextRow_ >= height_);
}

void JpxDecodeStream::close() {
    if (lib_)
        lib_->reset();
    input_ = {};
    columns_ = {};
    row_ = {};
    started_ = false;
    FilterStream::close();
}

}  // namespace vistrel
