// JPXDecode: JPEG 2000 codestreams and JP2 files through OpenJPEG, handed
// out row by row, colour components interleaved, 8 bits per sample whatever
// the stored precision. The encoded data is read whole at open, where the
// header is read; the picture is decoded at the first read, at the
// resolution and in the output size set before it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codec/image_stream.h"

struct opj_image;
typedef struct opj_image opj_image_t;

namespace vistrel {

class JpxDecodeStream : public ImageStream {
public:
    // The colour the codestream or its file boxes state.
    enum class Colour { Unknown, Gray, Rgb, Cmyk };

    // Most encoded bytes read from the inner stream.
    static constexpr std::size_t kMaxInputBytes = std::size_t{128} << 20;
    // Most bytes the library may hold for the decoded components (4 a
    // sample), checked from the header before decoding.
    static constexpr std::uint64_t kMemoryLimit = std::uint64_t{512} << 20;
    // Most components a picture may have.
    static constexpr std::int32_t kMaxComponents = 16;

    JpxDecodeStream(InputStream* inner, std::unique_ptr<FilterParams> params);
    ~JpxDecodeStream() override;

    // Reads the encoded data and the header when not done yet; false when
    // the data is no readable JPEG 2000 picture or is beyond the bounds.
    bool open() override;
    void close() override;
    int64_t read(void* buffer, size_t count) override;
    bool atEnd() override;
    uint64_t position() override { return delivered_; }

    // After open: the picture's colour and its colour components (those
    // that are no opacity), and whether an opacity component is present.
    Colour colour() const { return colour_; }
    std::int32_t colourComponents() const { return colourComponents_; }
    bool hasAlpha() const { return alphaIndex_ >= 0; }
    // Fewest resolution levels of the components (a reduction of up to one
    // less is possible).
    std::int32_t resolutions() const { return resolutions_; }

    // Before the first read: rows of `width` × `height` pixels with the
    // first `components` colour components each (0 for all; the last one
    // repeated when the picture has fewer), decoded with the resolution halved `reduce`
    // times (bounded by resolutions()); the decoded picture is sampled to
    // that size. With `unpremultiply`, colour components stored multiplied
    // by the opacity are divided by it. The default is the picture's own
    // size and components, at full resolution.
    void setOutput(std::int32_t width, std::int32_t height, std::int32_t components,
                   std::int32_t reduce, bool unpremultiply);

    // Before open: the palette and channel definitions of a JP2 file are
    // not applied, so that palette indices come (for an indexed colour
    // space named beside the data).
    void setPaletteIndices(bool indices) { paletteIndices_ = indices; }

    // After a read: the opacity of output row y (width() bytes), for a
    // soft mask; false without opacity or before decoding.
    bool readAlphaRow(std::int32_t y, std::uint8_t* buffer);
    // After a read: output row y's colour samples as decoded, at their
    // stored precision (signed ones moved up by half their range), before
    // any colour conversion, interleaved as read() hands them out:
    // width() × the output components values. False before decoding or
    // when they are more than `capacity`.
    bool readSampleRow(std::int32_t y, std::uint32_t* buffer, std::size_t capacity);

    bool failed() const { return failed_; }

protected:
    uint16_t decodeByte() override;

private:
    struct Library;

    bool readInput();
    bool readHeader();
    bool decode();
    // Writes output row y into row_.
    void makeRow(std::int32_t y);
    std::uint8_t sampleAt(std::int32_t component, std::int32_t x, std::int32_t y) const;
    // The sample at its stored precision, unsigned, within 0 .. 2^prec - 1.
    std::uint32_t storedSampleAt(std::int32_t component, std::int32_t x, std::int32_t y) const;

    std::unique_ptr<Library> lib_;
    std::vector<std::uint8_t> input_;
    bool headerRead_ = false;
    bool decoded_ = false;
    bool failed_ = false;
    Colour colour_ = Colour::Unknown;
    std::int32_t colourComponents_ = 0;
    std::int32_t alphaIndex_ = -1;
    std::int32_t resolutions_ = 1;
    std::int32_t reduce_ = 0;
    std::uint32_t expansion_ = 1;
    bool unpremultiply_ = false;
    bool paletteIndices_ = false;
    bool ycc_ = false;
    // The picture's components handed out, in order.
    std::vector<std::int32_t> chosen_;
    // Per chosen component and output column: the column decoded.
    std::vector<std::vector<std::int32_t>> columns_;
    std::vector<std::uint8_t> row_;
    std::int32_t rowY_ = -1;     // the row in row_
    std::int32_t nextRow_ = 0;   // the row read() continues in
    std::size_t rowOffset_ = 0;  // the byte of that row it continues at
    std::uint64_t delivered_ = 0;
};

}  // namespace vistrel
