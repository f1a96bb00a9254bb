/*
 * Decodes a whole embedded JBIG2 page with jbig2dec and hands it out row by row. open runs
 * decodePage once. decodePage reads the inner stream whole and checks the page size that
 * findPageSize reads from the segment headers. It then feeds the globals and the data to jbig2dec
 * through an Allocator that caps its memory, and keeps the page inverted in page_. read copies
 * rows of rowBytes_ bytes out of page_, and keeps nextRow_ and rowOffset_ between calls.
 */
#include "engine/codec/jbig2_decode.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <jbig2.h>
}

#include "engine/codec/image_readers.h"

namespace vistrel {

namespace {

// Swallows every jbig2dec message, so a decoding error shows only as a missing or partial page.
void quiet(void*, const char*, Jbig2Severity, uint32_t) {}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// The page size the first page information segment of the embedded
// segments states; false when the segments end or break off before one.
bool findPageSize(const std::vector<std::uint8_t>& data, std::uint32_t& width,
                  std::uint32_t& height) {
    const std::uint8_t* p = data.data();
    const std::size_t size = data.size();
    std::size_t at = 0;
    for (;;) {
        if (size - at < 6)
            return false;
        const std::uint32_t number = be32(p + at);
        const std::uint8_t flags = p[at + 4];
        at += 5;
        // The top three bits hold the count of referred-to segments; 7 means a long form of four
        // bytes whose low 29 bits are the count.
        std::uint64_t referred = p[at] >> 5;
        if (referred == 7) {
            if (size - at < 4)
                return false;
            referred = be32(p + at) & 0x1FFFFFFF;
            at += 4 + (referred + 8) / 8;  // the count, then one retain bit each
        } else {
            at += 1;
        }
        // A referred-to segment number takes 1, 2 or 4 bytes, by this segment's own number. The
        // page association takes 4 bytes when flag 0x40 is set, else 1, and the data length takes
        // 4 more. Example: segment 3 with two references and a short association needs 2*1 + 1 + 4
        // = 7 bytes.
        const std::uint64_t refSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        const std::uint64_t rest = referred * refSize + ((flags & 0x40) ? 4 : 1) + 4;
        // After a long-form count, at can pass size, so it is tested before size - at, which would
        // wrap.
        if (at > size || size - at < rest)
            return false;
        at += std::size_t(rest);
        const std::uint32_t length = be32(p + at - 4);
        if ((flags & 0x3F) == 48) {
            if (size - at < 8)
                return false;
            width = be32(p + at);
            height = be32(p + at + 4);
            return true;
        }
        // A length left open (an immediate generic region of unknown size)
        // cannot be stepped over.
        if (length == 0xFFFFFFFF || size - at < length)
            return false;
        at += length;
    }
}

}  // namespace

// jbig2dec's memory, each block with its size in front, within kMemoryLimit.
struct Jbig2DecodeStream::Allocator {
    Jbig2Allocator pub;  // first: the library's pointer is this record
    std::size_t used = 0;

    // Each block carries its size in a head of this many bytes, so the pointer handed back keeps
    // malloc's alignment.
    static constexpr std::size_t kHead = alignof(std::max_align_t);

    Allocator() {
        pub.alloc = &Allocator::alloc;
        pub.free = &Allocator::release;
        pub.realloc = &Allocator::resize;
    }
    // Works only because pub is the first member: the pointer jbig2dec passes back is the
    // Allocator's own address.
    static Allocator* self(Jbig2Allocator* a) { return reinterpret_cast<Allocator*>(a); }
    static std::size_t& sizeOf(void* p) {
        return *reinterpret_cast<std::size_t*>(static_cast<char*>(p) - kHead);
    }
    static void* alloc(Jbig2Allocator* a, std::size_t size) {
        Allocator* s = self(a);
        // Written as a subtraction so that used + size cannot overflow. Each increase passes a
        // test like this one, so used never exceeds kMemoryLimit.
        if (size > kMemoryLimit - s->used)
            return nullptr;
        char* block = static_cast<char*>(std::malloc(size + kHead));
        if (!block)
            return nullptr;
        s->used += size;
        *reinterpret_cast<std::size_t*>(block) = size;
        return block + kHead;
    }
    static void release(Jbig2Allocator* a, void* p) {
        if (!p)
            return;
        self(a)->used -= sizeOf(p);
        std::free(static_cast<char*>(p) - kHead);
    }
    static void* resize(Jbig2Allocator* a, void* p, std::size_t size) {
        if (!p)
            return alloc(a, size);
        Allocator* s = self(a);
        const std::size_t old = sizeOf(p);
        // Only growth is tested against the limit; shrinking always passes. Example: 100 bytes
        // resized to 40 lowers used by 60.
        if (size > old && size - old > kMemoryLimit - s->used)
            return nullptr;
        char* block = static_cast<char*>(std::realloc(static_cast<char*>(p) - kHead, size + kHead));
        if (!block)
            return nullptr;
        s->used = s->used - old + size;
        *reinterpret_cast<std::size_t*>(block) = size;
        return block + kHead;
    }
};

Jbig2DecodeStream::Jbig2DecodeStream(InputStream* inner, std::unique_ptr<FilterParams> params)
    : ImageStream(inner, std::move(params)) {
    bitsPerComponent_ = 1;
    components_ = 1;
}

Jbig2DecodeStream::~Jbig2DecodeStream() = default;

void Jbig2DecodeStream::setGlobals(std::vector<std::uint8_t> globals) {
    // Ignored once the page is decoded, and for globals larger than kMaxInputBytes.
    if (!decoded_ && globals.size() <= kMaxInputBytes)
        globals_ = std::move(globals);
}

void Jbig2DecodeStream::setRowBytes(std::size_t rowBytes) {
    if (!decoded_)
        rowBytes_ = rowBytes;
}

bool Jbig2DecodeStream::decodePage() {
    std::vector<std::uint8_t> input;
    if (inner_ == nullptr)
        return false;
    inner_->open();  // file streams answer no; that is not an error
    std::uint8_t block[65536];
    for (;;) {
        const std::int64_t n = inner_->read(block, sizeof block);
        if (n <= 0)
            break;
        if (input.size() + std::size_t(n) > kMaxInputBytes)
            return false;
        input.insert(input.end(), block, block + n);
    }
    // The page's size, from the image's segments or else the globals', is
    // checked before anything is decoded.
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    // The globals are searched only when the image's own segments state no size. When neither
    // states one, nothing is checked here, and the image is checked after decoding. A height of
    // 0xFFFFFFFF is not multiplied in, so only the width is bounded then.
    if (findPageSize(input, w, h) || findPageSize(globals_, w, h)) {
        if (w == 0 || w > 0x7FFFFFFF || (h != 0xFFFFFFFF && std::uint64_t(w) * h > kMaxImagePixels))
            return false;
    }

    // The allocator must outlive every context made with it. Both contexts are freed before it
    // leaves scope.
    Allocator memory;
    Jbig2GlobalCtx* shared = nullptr;
    if (!globals_.empty()) {
        if (Jbig2Ctx* g =
                jbig2_ctx_new(&memory.pub, JBIG2_OPTIONS_EMBEDDED, nullptr, quiet, nullptr)) {
            jbig2_data_in(g, globals_.data(), globals_.size());
            shared = jbig2_make_global_ctx(g);
        }
    }
    Jbig2Ctx* ctx = jbig2_ctx_new(&memory.pub, JBIG2_OPTIONS_EMBEDDED, shared, quiet, nullptr);
    if (!ctx) {
        if (shared)
            jbig2_global_ctx_free(shared);
        return false;
    }
    // An error ends the data: what was decoded until then is the page.
    jbig2_data_in(ctx, input.data(), input.size());
    input = {};
    jbig2_complete_page(ctx);
    bool ok = false;
    if (Jbig2Image* image = jbig2_page_out(ctx)) {
        const std::uint64_t pixels = std::uint64_t(image->width) * image->height;
        // The image jbig2dec gives is checked again, since the size read earlier may be absent or
        // differ. The stride must hold every pixel of a row.
        if (image->width > 0 && image->height > 0 && image->width <= 0x7FFFFFFF &&
            image->height <= 0x7FFFFFFF && pixels <= kMaxImagePixels &&
            image->stride >= (image->width + 7) / 8) {
            width_ = std::int32_t(image->width);
            height_ = std::int32_t(image->height);
            stride_ = image->stride;
            page_.resize(stride_ * std::size_t(height_));
            // jbig2dec marks black with 1.
            const std::uint8_t* in = image->data;
            // Inverts the whole stride of each row, padding included.
            for (std::size_t i = 0; i < page_.size(); ++i)
                page_[i] = std::uint8_t(~in[i]);
            ok = true;
        }
        // The page is released before its context, and the context is freed before the globals it
        // uses.
        jbig2_release_page(ctx, image);
    }
    jbig2_ctx_free(ctx);
    if (shared)
        jbig2_global_ctx_free(shared);
    return ok;
}

bool Jbig2DecodeStream::open() {
    if (decoded_)
        return true;
    // A failed decode is not tried again.
    if (!openFlag_ || failed_)
        return false;
    if (!decodePage()) {
        failed_ = true;
        page_ = {};
        return false;
    }
    globals_ = {};
    bytesPerRow_ = 0;
    // Without a size from setRowBytes, a row is bytesPerRow() bytes; for the 40-pixel page of the
    // tests that is 5.
    if (rowBytes_ == 0)
        rowBytes_ = bytesPerRow();
    decoded_ = true;
    started_ = true;
    return true;
}

int64_t Jbig2DecodeStream::read(void* buffer, size_t count) {
    if (!openFlag_ || count == 0)
        return 0;
    if (buffer == nullptr)
        return skip(count);
    if (!open())
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t n = 0;
    std::uint16_t c;
    if (takePushedBack(c)) {
        out[n++] = std::uint8_t(c);
        ++delivered_;
    }
    // The bytes of a row that hold pixels: 40 pixels give 5. With rowBytes_ at 7, each row is
    // those 5 bytes and two bytes of 0xFF. With rowBytes_ at 3, the row's last two bytes are left
    // out.
    const std::size_t stored = (std::size_t(width_) + 7) / 8;
    while (n < count && nextRow_ < height_) {
        // rowOffset_ keeps the place within a row, so a read of 7 bytes can end mid-row and the
        // next read resumes there.
        const std::size_t take = std::min(rowBytes_ - rowOffset_, count - n);
        const std::uint8_t* row = page_.data() + std::size_t(nextRow_) * stride_;
        // Bytes past the page's width are white.
        const std::size_t fromPage = rowOffset_ < stored ? std::min(take, stored - rowOffset_) : 0;
        std::memcpy(out + n, row + rowOffset_, fromPage);
        std::memset(out + n + fromPage, 0xFF, take - fromPage);
        n += take;
        rowOffset_ += take;
        if (rowOffset_ == rowBytes_) {
            rowOffset_ = 0;
            ++nextRow_;
        }
    }
    delivered_ += n;
    return int64_t(n);
}

uint16_t Jbig2DecodeStream::decodeByte() {
    std::uint8_t b;
    return read(&b, 1) == 1 ? b : kEndOfData;
}

bool Jbig2DecodeStream::atEnd() {
    // A failed stream counts as ended, so readers stop at once.
    return failed_ || (decoded_ && nextRow_ >= height_);
}

void Jbig2DecodeStream::close() {
    page_ = {};
    globals_ = {};
    started_ = false;
    FilterStream::close();
}

}  // namespace vistrel
