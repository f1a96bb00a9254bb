// JBIG2Decode: an embedded JBIG2 stream (with the segments of a globals
// stream shared by several images) decoded through jbig2dec, handed out as
// rows of one bit a pixel, 1 white and 0 black. The encoded data is read
// whole and the page decoded at the first read; a stream that breaks off
// gives the page as far as it was decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codec/image_stream.h"

namespace vistrel {

class Jbig2DecodeStream : public ImageStream {
public:
    // Most encoded bytes read from the inner stream (and from globals).
    static constexpr std::size_t kMaxInputBytes = std::size_t{64} << 20;
    // Most bytes the library may hold at once; an allocation beyond it
    // fails, and the library gives up the segment that asked for it.
    static constexpr std::size_t kMemoryLimit = std::size_t{256} << 20;

    Jbig2DecodeStream(InputStream* inner, std::unique_ptr<FilterParams> params);
    ~Jbig2DecodeStream() override;

    // The segments every image of the document shares, decoded before the
    // image's own (before the first read).
    void setGlobals(std::vector<std::uint8_t> globals);
    // Before the first read: every row handed out has this many bytes (cut
    // or filled with white), as the image's dictionary states its width.
    void setRowBytes(std::size_t rowBytes);

    // Reads and decodes the data when not done yet; false when no page came.
    bool open() override;
    void close() override;
    int64_t read(void* buffer, size_t count) override;
    bool atEnd() override;
    uint64_t position() override { return delivered_; }

    bool failed() const { return failed_; }

protected:
    uint16_t decodeByte() override;

private:
    struct Allocator;

    bool decodePage();

    std::vector<std::uint8_t> globals_;
    std::vector<std::uint8_t> page_;  // height_ rows of stride_ bytes, inverted
    std::size_t stride_ = 0;
    std::size_t rowBytes_ = 0;  // what a row handed out holds
    bool decoded_ = false;
    bool failed_ = false;
    std::int32_t nextRow_ = 0;
    std::size_t rowOffset_ = 0;
    std::uint64_t delivered_ = 0;
};

}  // namespace vistrel
