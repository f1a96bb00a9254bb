// An image prepared for the page: rows of samples go in one at a time, are
// widened to 8 bits per component, converted from CMYK where needed, scaled
// to the image's size on the device and written into a DIB section that the
// device blits. Upright and quarter-turn placements are written straight
// into the DIB; other rotations are drawn upright and centred, or (rotation
// mode 3 and above) rasterised rotated through a second image and clipped to
// the image's parallelogram. An image can also be loaded from a picture file
// (BMP, JPEG, PNG or the number-text geometry).
//
// RasterImage puts the stages together: the placement from the matrix
// (image_placement.h), the widening and colour of the rows
// (image_samples.h), their scaling (image_scaling.h), the writing of the
// scaled rows into the DIB (image_blit.h) and the rotated rasteriser
// (image_rotation.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/render/content/image_blit.h"
#include "engine/render/content/image_placement.h"
#include "engine/render/content/image_scaling.h"
#include "engine/render/raster/image_view.h"
#include "platform/gdi/gdi.h"

namespace vistrel {

class InputStream;
struct CmykToRgb;

// A picture file and its data (the rows of a number-text picture).
struct StreamPair {
    InputStream* image = nullptr;
    InputStream* data = nullptr;
};

class RasterImage : public ImageView {
public:
    // Orientation bits: which device edges are not 0, and drawn rotated.
    enum : std::int32_t {
        kEdgeA = kImageEdgeA,
        kEdgeB = kImageEdgeB,
        kEdgeC = kImageEdgeC,
        kEdgeD = kImageEdgeD,
        kRotated = kImageRotated,
        kUpright = kImageUpright,
        kQuarterTurn = kImageQuarterTurn
    };
    // Kinds of picture file.
    enum FileKind : std::int32_t { kBmp = 0, kJpeg = 1, kPng = 2, kNumberText = 3 };
    // Largest DIB side in pixels, and largest DIB in bytes.
    static constexpr std::int64_t kMaxDibSide = 32768;
    static constexpr std::int64_t kMaxDibBytes = std::int64_t{1} << 28;

    RasterImage();
    ~RasterImage() override;
    RasterImage(const RasterImage&) = delete;
    RasterImage& operator=(const RasterImage&) = delete;

    bool isReady() const { return dibBits_ != nullptr; }
    bool isUsable() const override { return isReady(); }
    // Blits the DIB with its corner at origin + position(); a rotated image
    // is rasterised into the bounding box first and clipped to its
    // parallelogram. False when there is no DIB.
    bool Draw(IntPoint origin, OutputDevice& device) override;
    // A deep copy: its own DIB and accumulators, no picture reader.
    std::unique_ptr<DrawableBase> clone() const override;

    // Prepares the DIB for a source of width x height samples of
    // `components` components (1, 3, or 4 for CMYK) of bitsPerComponent
    // bits (1, 2, 4 or 8) under the device matrix (a b c d e f; null: the
    // source size, upright). Returns the bytes a row buffer handed to putRow
    // must hold, or 0 when the image cannot be drawn.
    std::size_t begin(std::int32_t width, std::int32_t height, std::int32_t components,
                      std::int32_t bitsPerComponent, std::int32_t reserved, const double* matrix);
    // The next source row, top row first; the buffer is converted in place.
    bool putRow(std::uint8_t* row, std::size_t byteCount);
    // putRow converts the rows it is handed: samples below 8 bits are
    // widened, CMYK converted by the model of the quality settings.
    bool convertsRows() const { return bitsPerComponent_ < 8 || components_ == 4; }

    // Takes the pixels of `drawn`, an image of the same rows placed the same
    // way and drawn in full, instead of putting the rows; false (nothing
    // taken) when its DIB is not of this one's size and placement.
    bool copyPixelsFrom(const RasterImage& drawn);

    bool loadImageFile(InputStream& stream);
    bool readImageRows(InputStream& stream, const double* matrix);
    bool loadFromStreams(StreamPair& streams);

    // A stencil image (an image mask) paints the device's fill colour where
    // its samples are 0; set before begin.
    void setStencil(bool on) { stencil_ = on; }

    // ImageView.
    win::HBITMAP dibSection() const override { return dib_; }
    int dibWidth() const override { return dibWidth_; }
    int dibHeight() const override { return dibHeight_; }
    int bytesPerPixel() const override { return bytesPerPixel_; }
    std::size_t dibStride() const override { return dibStride_; }
    std::uint8_t* dibRow(int y) override { return dibBits_ + std::size_t(y) * dibStride_; }
    bool stencil() const override { return stencil_; }

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t components() const { return components_; }
    std::int32_t bitsPerComponent() const { return bitsPerComponent_; }
    std::int32_t orientation() const { return orientation_; }
    std::int32_t rotationMode() const { return rotationMode_; }
    std::int32_t fileKind() const { return fileKind_; }
    std::int32_t dstWidth() const { return dstWidth_; }
    std::int32_t dstHeight() const { return dstHeight_; }
    // The DIB's top-left corner relative to the drawing origin.
    IntPoint position() const { return position_; }

private:
    bool createDib();
    void freeDib();
    // Widens the row to 8 bits per component and converts CMYK to RGB.
    void convertRow(std::uint8_t* row);
    // Advances the vertical error term.
    void advance(std::int32_t correction);
    // The turned image into `box`, the part of its bounding box `skipped`
    // pixels in from its top left corner, drawn under a clip to its outline.
    void drawRotated(IntPoint origin, OutputDevice& device, RasterImage& box, IntPoint skipped);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t components_ = 0;
    std::int32_t bitsPerComponent_ = 0;
    std::size_t inBytesPerRow_ = 0;
    std::int32_t fileKind_ = -1;
    std::int32_t dibWidth_ = 0;
    std::int32_t dibHeight_ = 0;
    std::int32_t bytesPerPixel_ = 0;
    std::size_t dibStride_ = 0;
    std::uint8_t* dibBits_ = nullptr;
    std::unique_ptr<std::uint8_t[]> rowAccumulator_;
    std::unique_ptr<std::uint8_t[]> nextRowAccumulator_;
    // Shrinking rows: the weighted sums of the output row under way, in
    // units of 1/1024 of a byte.
    std::unique_ptr<std::uint32_t[]> rowSums_;
    // Scales rows across.
    RowScaler scaler_;
    std::int32_t yScale_ = 0;
    // A, B, C, D, e', f': the device edges and the rounded origin.
    std::int64_t edge_[4] = {1, 0, 0, 1};
    IntPoint origin_;
    IntPoint position_;
    std::int32_t rotationMode_ = 2;
    std::int32_t orientation_ = 0;
    std::int32_t dstWidth_ = 0;
    std::int32_t dstHeight_ = 0;
    // Writes the scaled rows into the DIB.
    DibRowWriter writer_;
    std::int32_t yAccumulator_ = 0;
    std::int32_t yError_ = 0;
    std::int32_t yErrorStep_ = 0;
    bool stencil_ = false;
    std::unique_ptr<InputStream> reader_;
    std::unique_ptr<CmykToRgb> cmyk_;
    win::HBITMAP dib_;
};

// The drawable the output devices make for NewImage: an empty RasterImage.
std::unique_ptr<DrawableBase> newRasterImage();

}  // namespace vistrel
