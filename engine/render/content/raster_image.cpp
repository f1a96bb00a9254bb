/*
 * Turns a source image into a DIB that an output device can blit. begin reads the rotation mode
 * from the quality settings, checks the sample format, takes the placement from placeImage,
 * refuses DIBs beyond the caps, then creates the DIB and the row buffers and plans the row scaler.
 * putRow converts each source row in place and scales it across. It then writes it, sums it into a
 * shrunken output row, or repeats and blends it into an enlarged one. Draw blits the finished DIB,
 * or first rasterises a rotated image into an upright box image clipped to its outline.
 * loadImageFile works out the picture kind and its geometry, and readImageRows must follow it,
 * feeding every row through begin and putRow.
 */
#include "engine/render/content/raster_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/codec/dct_decode.h"
#include "engine/codec/image_readers.h"
#include "engine/constants/setting_keys.h"
#include "engine/core/streams.h"
#include "engine/render/content/image_placement.h"
#include "engine/render/content/image_rotation.h"
#include "engine/render/content/image_samples.h"
#include "engine/render/raster/output_device.h"
#include "engine/render/raster/raster_settings.h"
#include "engine/render/raster/shape.h"
#include "engine/render/raster/work_meter.h"

namespace vistrel {

namespace {

// "Quality" settings as integers; `fallback` when missing, 0 for a value of
// an unknown kind.
std::int32_t qualityInt(const WString& key, std::int32_t fallback) {
    const IntegerSetting s = readRasterSetting(settings::Quality, key);
    return s.present ? s.value : fallback;
}

}  // namespace

RasterImage::RasterImage() = default;

RasterImage::~RasterImage() {
    freeDib();
}

// Allocated with nothrow, so the returned pointer is empty when allocation fails and callers must
// check it.
std::unique_ptr<DrawableBase> newRasterImage() {
    return std::unique_ptr<DrawableBase>(new (std::nothrow) RasterImage);
}

// ---------------------------------------------------------------------------
// Placement

std::size_t RasterImage::begin(std::int32_t width, std::int32_t height, std::int32_t components,
                               std::int32_t bitsPerComponent, std::int32_t /*reserved*/,
                               const double* matrix) {
    // A missing setting gives mode 2. Modes above 2 drop back to 2 when an ImageSizeLimit setting
    // is present and 0; for example, mode 4 with a limit of 0 runs as mode 2.
    rotationMode_ = qualityInt(settings::ImageRotationMode, 2);
    if (rotationMode_ > 2) {
        const IntegerSetting limit = readRasterSetting(settings::Quality, settings::ImageSizeLimit);
        if (limit.present && limit.value == 0)
            rotationMode_ = 2;
    }
    // Freed before any check, so a refused begin leaves the image not ready instead of keeping a
    // DIB from an earlier begin.
    freeDib();
    if (width < 1 || height < 1 || (components != 1 && components != 3 && components != 4) ||
        (bitsPerComponent != 1 && bitsPerComponent != 2 && bitsPerComponent != 4 &&
         bitsPerComponent != 8))
        return 0;

    const ImagePlacement placement = placeImage(matrix, width, height, rotationMode_);
    std::copy(std::begin(placement.edge), std::end(placement.edge), edge_);
    origin_ = placement.origin;
    orientation_ = placement.edgeOrientation;
    // At this point orientation_ holds the edge orientation, used only for this test; the
    // orientation the DIB is written in replaces it below.
    if (rotationMode_ == 0 && orientation_ != kUpright)
        return 0;  // mode 0 draws only upright images

    width_ = width;
    height_ = height;
    components_ = components;
    bitsPerComponent_ = bitsPerComponent;

    orientation_ = placement.orientation;
    position_ = placement.position;
    const std::int64_t dibW = placement.dibWidth, dibH = placement.dibHeight;
    // A side of no extent has no pixels; a DIB beyond the caps is refused.
    if (dibW < 1 || dibH < 1 || dibW > kMaxDibSide || dibH > kMaxDibSide)
        return 0;
    // Grey stays one byte per pixel; RGB and CMYK both become three bytes once the rows are
    // converted.
    const std::int64_t bpp = components == 1 ? 1 : 3;
    // DIB rows are padded to a multiple of 4 bytes, and the size is checked in 64 bits before
    // narrowing. For example, 10 RGB pixels take 30 bytes, padded to 32 per row.
    if (((dibW * bpp + 3) & ~std::int64_t(3)) * dibH > kMaxDibBytes)
        return 0;
    dibWidth_ = std::int32_t(dibW);
    dibHeight_ = std::int32_t(dibH);
    dstWidth_ = std::int32_t(placement.dstWidth);
    dstHeight_ = std::int32_t(placement.dstHeight);

    // The packed input row, rounded up to whole bytes. For example, 10 one-bit grey samples take
    // (10 + 7) / 8 = 2 bytes.
    inBytesPerRow_ = std::size_t((std::int64_t(components) * width * bitsPerComponent + 7) / 8);
    if (!createDib())
        return 0;

    writer_.start(dibBits_, dibStride_, bytesPerPixel_, dibWidth_, dibHeight_, dstWidth_,
                  dstHeight_, orientation_, edge_);

    // yScale_ counts the output rows per source row in units of 1/1024. Shrinking starts by
    // lacking a full output row of 1024 units; enlarging starts with the first row's share.
    // yErrorStep_ is the remainder lost by truncation. For 30 rows drawn as 50, yScale_ is 51200 /
    // 30 = 1706 and the step is 51200 − 1706 × 30 = 20.
    yScale_ = std::int32_t(std::int64_t(dstHeight_) * 1024 / height);
    yAccumulator_ = dstHeight_ < height ? 1024 : yScale_;
    yError_ = 0;
    yErrorStep_ = std::int32_t(std::int64_t(dstHeight_) * 1024 - std::int64_t(yScale_) * height);
    // If the plan fails, the DIB is freed, so isReady reports false.
    if (!scaler_.plan(width_, dstWidth_, components_)) {
        freeDib();
        return 0;
    }

    // Sized for a row widened to 8 bits per component, because putRow converts in place. For
    // example, 10 RGB samples give (30 + 7) & ~3 = 36 bytes.
    const std::int64_t rowSize = (std::int64_t(width) * components + 7) & ~std::int64_t(3);
    return std::size_t(rowSize);
}

bool RasterImage::createDib() {
    // Values that are already non-zero are kept; freeDib zeroes both so that the next call derives
    // them again.
    if (bytesPerPixel_ == 0)
        bytesPerPixel_ = components_ == 1 ? 1 : 3;
    if (dibStride_ == 0)
        dibStride_ = (std::size_t(dibWidth_) * std::size_t(bytesPerPixel_) + 3) & ~std::size_t(3);
    const std::size_t accumulator = std::size_t(dstWidth_) * std::size_t(bytesPerPixel_);
    rowAccumulator_.reset(new (std::nothrow) std::uint8_t[accumulator]);
    // Each accumulator holds one scaled row. The sums for shrinking exist only when the output has
    // fewer rows than the source.
    nextRowAccumulator_.reset(new (std::nothrow) std::uint8_t[accumulator]());
    if (!rowAccumulator_ || !nextRowAccumulator_)
        return false;
    if (dstHeight_ < height_) {
        rowSums_.reset(new (std::nothrow) std::uint32_t[accumulator]());
        if (!rowSums_)
            return false;
    }
    struct {
        win::BITMAPINFOHEADER header;
        win::RGBQUAD colors[256];
    } info{};
    // The negative height makes the DIB top-down, so dibRow(0) is the top row and putRow fills it
    // first.
    info.header = {sizeof(win::BITMAPINFOHEADER),
                   dibWidth_,
                   -dibHeight_,
                   1,
                   win::WORD(8 * bytesPerPixel_),
                   win::BI_RGB,
                   0,
                   100,
                   100,
                   0,
                   0};
    // A grey ramp palette, so an 8-bit sample of value v shows as grey level v.
    for (int i = 0; i < 256; ++i)
        info.colors[i] = {win::BYTE(i), win::BYTE(i), win::BYTE(i), 0};
    void* bits = nullptr;
    // The bits belong to the section held in dib_, and freeDib releases them through DeleteObject.
    dib_ = win::CreateDIBSection(nullptr, reinterpret_cast<win::BITMAPINFO*>(&info),
                                 win::DIB_RGB_COLORS, &bits, nullptr, 0);
    dibBits_ = static_cast<std::uint8_t*>(bits);
    if (!dib_ || !dibBits_)
        return false;
    // A stencil's pixels that no row reaches leave the page as it is.
    if (stencil_)
        std::memset(dibBits_, 0xFF, dibStride_ * std::size_t(dibHeight_));
    return true;
}

void RasterImage::freeDib() {
    if (dib_)
        win::DeleteObject(dib_);
    dib_ = nullptr;
    dibBits_ = nullptr;
    writer_.stop();
    rowAccumulator_.reset();
    nextRowAccumulator_.reset();
    rowSums_.reset();
    scaler_.reset();
    bytesPerPixel_ = 0;
    dibStride_ = 0;
}

// ---------------------------------------------------------------------------
// Rows

void RasterImage::convertRow(std::uint8_t* row) {
    const std::size_t samples = std::size_t(width_) * std::size_t(components_);
    if (bitsPerComponent_ < 8)
        widen(row, samples, bitsPerComponent_);
    if (components_ != 4)
        return;
    if (!cmyk_) {
        cmyk_.reset(new (std::nothrow) CmykToRgb);
        if (!cmyk_)
            return;
    }
    // The model cannot change within a row: it is read once per row.
    cmyk_->setModel(qualityInt(settings::FullColorImageConversion, 0));
    for (std::size_t i = 0; i < samples; i += 4)
        cmyk_->convert(row + i);
}

// Each call takes yErrorStep_ off the error term; when the term falls below 1, the correction is
// applied and height_ is added back. With a step of 20 over 30 rows, about two rows in three get
// the extra unit, which spreads the truncated remainder over the image.
void RasterImage::advance(std::int32_t correction) {
    yError_ -= yErrorStep_;
    if (yError_ < 1) {
        yAccumulator_ += correction;
        yError_ += height_;
    }
}

bool RasterImage::putRow(std::uint8_t* row, std::size_t /*byteCount*/) {
    // A row can only be put between a successful begin and the next freeDib.
    if (!dibBits_ || !row)
        return false;
    convertRow(row);
    scaler_.scale(row, rowAccumulator_.get());
    std::uint8_t* fresh = rowAccumulator_.get();
    const std::size_t n = std::size_t(dstWidth_) * std::size_t(bytesPerPixel_);
    if (height_ == dstHeight_) {
        writer_.writeRow(fresh);
        return true;
    }
    if (height_ > dstHeight_) {
        // Shrinking: an output row is 1024 units and a source row takes
        // yScale of them, one more where the error term corrects; each row
        // is summed, weighted by the units it takes, into the output row
        // under way, so that the weights of every output row add up to
        // exactly 1024. A row that completes an output row gives it the
        // units it still lacks and the rest to the next.
        std::uint32_t* sums = rowSums_.get();
        std::uint8_t* out = nextRowAccumulator_.get();
        // Shrinking 100 rows to 50 gives yScale_ 512 and a step of 0. The first row lacks 1024,
        // and its first advance corrects once, so it takes 513 units. The second row gives 511 to
        // complete the output row and carries 1 into the next.
        const std::int32_t lacking = yAccumulator_;
        yAccumulator_ -= yScale_;
        advance(-1);
        if (yAccumulator_ > 0) {
            addWeightedRow(sums, fresh, n, lacking - yAccumulator_);
            return true;
        }
        finishWeightedRow(out, sums, fresh, n, lacking, -yAccumulator_);
        writer_.writeRow(out);
        // The next output row lacks 1024, less the units this row already carried over into it.
        yAccumulator_ += 1024;
        return true;
    }
    // Enlarging: each row is written yScale / 1024 times, with a blend of
    // the previous row and this one where an output row falls between.
    if (yAccumulator_ < 0) {
        writer_.writeBlendedRow(nextRowAccumulator_.get(), fresh, -yAccumulator_);
        yAccumulator_ += yScale_;
        advance(1);
    }
    yAccumulator_ -= 1024;
    while (yAccumulator_ >= 0) {
        writer_.writeRow(fresh);
        // This row's share is used up exactly, so the next row's share is added now and the loop
        // stops.
        if (yAccumulator_ == 0) {
            yAccumulator_ += yScale_;
            advance(1);
            break;
        }
        yAccumulator_ -= 1024;
        // What remains is less than one output row, so the next call begins with a blend.
        if (yAccumulator_ < 0) {
            // The swap keeps this scaled row for the next blend and turns the old buffer into
            // scratch for the next scale.
            rowAccumulator_.swap(nextRowAccumulator_);
            return true;
        }
    }
    rowAccumulator_.swap(nextRowAccumulator_);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

bool RasterImage::Draw(IntPoint origin, OutputDevice& device) {
    IntPoint at = origin + position_;
    if (orientation_ & kRotated) {
        // The bounding box of the parallelogram spanned by the two edges. For example, edges (30,
        // 40) and (−40, 30) give a box of 71 × 71.
        const std::int64_t boxW = std::llabs(edge_[0]) + std::llabs(edge_[2]) + 1;
        const std::int64_t boxH = std::llabs(edge_[1]) + std::llabs(edge_[3]) + 1;
        // Only the part of the box on the page is worked out and drawn.
        std::int64_t left = at.x, top = at.y, right = left + boxW, bottom = top + boxH;
        const IntPoint page = device.GetPageSize();
        // Clipping happens only when the device reports a page size. A box wholly off the page
        // draws nothing, yet still counts as drawn.
        if (page.x > 0 && page.y > 0) {
            left = std::max<std::int64_t>(left, 0);
            top = std::max<std::int64_t>(top, 0);
            right = std::min<std::int64_t>(right, page.x);
            bottom = std::min<std::int64_t>(bottom, page.y);
            if (right <= left || bottom <= top)
                return true;
        }
        // An upright temporary image of the visible part of the box, one byte per component, with
        // the same stencil state. Its null matrix keeps it at its own size.
        RasterImage box;
        box.setStencil(stencil_);
        // If the device refuses the work charge, nothing is drawn and true is still returned.
        if (dibBits_ && right - left <= kMaxDibSide && bottom - top <= kMaxDibSide &&
            box.begin(std::int32_t(right - left), std::int32_t(bottom - top), bytesPerPixel_, 8, 0,
                      nullptr)) {
            // The rows scaled into the DIB, which is not blitted itself, and
            // the box.
            if (device.chargeWork(WorkMeter::kImagePixelWork * std::uint64_t(dibWidth_) *
                                      std::uint64_t(dibHeight_) +
                                  WorkMeter::kTurnedPixelWork * std::uint64_t(right - left) *
                                      std::uint64_t(bottom - top)))
                drawRotated(origin, device, box,
                            IntPoint(std::int32_t(left - at.x), std::int32_t(top - at.y)));
            return true;
        }
        // If no box can be made, the DIB is blitted upright and centred in the box. For example, a
        // box 71 wide around a DIB 50 wide shifts it right by 10.
        at = IntPoint(clampCoord(at.x + (boxW - dibWidth_) / 2),
                      clampCoord(at.y + (boxH - dibHeight_) / 2));
    }
    if (!dibBits_)
        return false;
    return device.BlitImage(*this, at);
}

void RasterImage::drawRotated(IntPoint origin, OutputDevice& device, RasterImage& box,
                              IntPoint skipped) {
    // The offset of the box's first pixel from the rounded origin of the parallelogram, which is
    // the corner its edges start from.
    const std::int64_t x0 = std::int64_t(box.position_.x) + position_.x + skipped.x - origin_.x;
    const std::int64_t y0 = std::int64_t(box.position_.y) + position_.y + skipped.y - origin_.y;
    rasteriseRotated(
        edge_, {dibBits_, dibStride_, dibWidth_, dibHeight_, bytesPerPixel_},
        {box.dibBits_, box.dibStride_, box.dibWidth_, box.dibHeight_, box.bytesPerPixel_}, x0, y0,
        rotationMode_ >= 4);
    const std::int64_t a = edge_[0], b = edge_[1], c = edge_[2], d = edge_[3];
    std::unique_ptr<Shape> shape = device.NewShape();
    if (!shape)
        return;
    // The clip to the parallelogram is saved and restored around the blit, so the corners of the
    // box outside the image leave the page as it was.
    device.SaveClip();
    const IntPoint p = origin + origin_;
    const IntPoint ab(clampCoord(a), clampCoord(b)), cd(clampCoord(c), clampCoord(d));
    shape->MoveTo(p);
    shape->LineTo(p + ab);
    shape->LineTo(p + ab + cd);
    shape->LineTo(p + cd);
    shape->ClosePath();
    device.ClipToShape(*shape, 1);
    box.Draw(origin + position_ + skipped, device);
    device.RestoreClip();
}

bool RasterImage::copyPixelsFrom(const RasterImage& drawn) {
    // Every size and placement field must match, so that the copy below stays within both DIBs and
    // lands on the same pixels.
    if (!dibBits_ || !drawn.dibBits_ || drawn.dibWidth_ != dibWidth_ ||
        drawn.dibHeight_ != dibHeight_ || drawn.bytesPerPixel_ != bytesPerPixel_ ||
        drawn.dibStride_ != dibStride_ || drawn.dstWidth_ != dstWidth_ ||
        drawn.dstHeight_ != dstHeight_ || drawn.orientation_ != orientation_ ||
        drawn.position_ != position_ || drawn.stencil_ != stencil_ ||
        !std::equal(std::begin(edge_), std::end(edge_), std::begin(drawn.edge_)))
        return false;
    std::memcpy(dibBits_, drawn.dibBits_, dibStride_ * std::size_t(dibHeight_));
    // The writer's row count is taken too, so the image counts as drawn as far as drawn was.
    writer_.setRowsWritten(drawn.writer_.rowsWritten());
    return true;
}

std::unique_ptr<DrawableBase> RasterImage::clone() const {
    std::unique_ptr<RasterImage> copy(new (std::nothrow) RasterImage);
    if (!copy)
        return nullptr;
    copy->width_ = width_;
    copy->height_ = height_;
    copy->components_ = components_;
    copy->bitsPerComponent_ = bitsPerComponent_;
    copy->inBytesPerRow_ = inBytesPerRow_;
    copy->fileKind_ = fileKind_;
    copy->dibWidth_ = dibWidth_;
    copy->dibHeight_ = dibHeight_;
    copy->yScale_ = yScale_;
    std::copy(std::begin(edge_), std::end(edge_), copy->edge_);
    copy->origin_ = origin_;
    copy->position_ = position_;
    copy->rotationMode_ = rotationMode_;
    copy->orientation_ = orientation_;
    copy->dstWidth_ = dstWidth_;
    copy->dstHeight_ = dstHeight_;
    copy->yAccumulator_ = yAccumulator_;
    copy->yError_ = yError_;
    copy->yErrorStep_ = yErrorStep_;
    copy->stencil_ = stencil_;
    // The writer's state is carried over even when there is no DIB. When a DIB exists, it is
    // pointed at the copy's own bits once they are made.
    copy->writer_.startAs(writer_, dibBits_, nullptr);
    if (dibBits_) {
        // createDib derives the pixel size and stride again from components_ and dibWidth_, as
        // begin did. The accumulators are copied so the copy can go on taking rows partway through
        // the image.
        if (!copy->createDib() || !copy->scaler_.plan(width_, dstWidth_, components_))
            return nullptr;
        const std::size_t n = std::size_t(dstWidth_) * std::size_t(bytesPerPixel_);
        std::memcpy(copy->dibBits_, dibBits_, dibStride_ * std::size_t(dibHeight_));
        std::memcpy(copy->rowAccumulator_.get(), rowAccumulator_.get(), n);
        std::memcpy(copy->nextRowAccumulator_.get(), nextRowAccumulator_.get(), n);
        if (rowSums_)
            std::memcpy(copy->rowSums_.get(), rowSums_.get(), n * sizeof(std::uint32_t));
        copy->writer_.startAs(writer_, dibBits_, copy->dibBits_);
    }
    return copy;
}

// ---------------------------------------------------------------------------
// Picture files

bool RasterImage::loadImageFile(InputStream& stream) {
    // Only a seekable stream can be read. The first four bytes are read from its start, and the
    // stream is put back at its old position before anything else.
    auto* seekable = dynamic_cast<Seekable*>(&stream);
    if (!seekable)
        return false;
    const std::uint64_t position = stream.position();
    std::uint8_t head[4] = {};
    const bool started = seekable->seek(0);
    const std::int64_t got = started ? stream.read(head, 4) : 0;
    seekable->seek(position);
    if (!started)
        return false;
    reader_.reset();
    static const std::uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};
    // The first two or four bytes pick the reader; anything else is read as number text.
    if (got >= 2 && head[0] == 'B' && head[1] == 'M')
        fileKind_ = kBmp;
    else if (got >= 2 && head[0] == 0xFF && head[1] == 0xD8)
        fileKind_ = kJpeg;
    else if (got == 4 && std::memcmp(head, kPngSignature, 4) == 0)
        fileKind_ = kPng;
    else
        fileKind_ = kNumberText;

    if (fileKind_ == kNumberText) {
        auto* text = new (std::nothrow) NumberTextStream(&stream);
        reader_.reset(text);
        if (!text)
            return false;
        // Four non-negative numbers, separated by commas and ending at '>', give the width,
        // height, components and bits per component. The rows are read later from the data stream.
        std::int32_t values[4];
        for (int i = 0; i < 4; ++i) {
            values[i] = text->readNumber();
            if (values[i] < 0)
                return false;
            text->skipPast(i < 3 ? ',' : '>');
        }
        width_ = values[0];
        height_ = values[1];
        components_ = values[2];
        bitsPerComponent_ = values[3];
        return true;
    }
    ImageStream* picture = nullptr;
    if (fileKind_ == kBmp)
        picture = new BmpReadStream(&stream, nullptr);
    else if (fileKind_ == kJpeg)
        picture = new DctDecodeStream(&stream, nullptr, false);
    else
        picture = new PngReadStream(&stream, nullptr);
    reader_.reset(picture);
    if (!picture || !picture->open())
        return false;
    width_ = picture->width();
    height_ = picture->height();
    components_ = picture->components();
    bitsPerComponent_ = picture->bitsPerComponent();
    return true;
}

bool RasterImage::readImageRows(InputStream& stream, const double* matrix) {
    if (!reader_)
        return false;
    const std::int32_t width = width_, height = height_;
    const std::size_t rowSize = begin(width, height, components_, bitsPerComponent_, 0, matrix);
    if (rowSize == 0)
        return false;
    const std::size_t rowBytes = inBytesPerRow_;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow)
                                               std::uint8_t[std::max(rowBytes, rowSize)]);
    if (!buffer)
        return false;
    // Picture files give decoded rows through the reader. For number text, each packed row is read
    // raw from `stream`, and a short or failed read ends the load.
    auto* picture = fileKind_ == kNumberText ? nullptr : static_cast<ImageStream*>(reader_.get());
    for (std::int32_t y = 0; y < height; ++y) {
        if (picture) {
            if (!picture->readRow(buffer.get()))
                return false;
        } else {
            std::size_t got = 0;
            while (got < rowBytes) {
                const std::int64_t n = stream.read(buffer.get() + got, rowBytes - got);
                if (n <= 0)
                    return false;
                got += std::size_t(n);
            }
        }
        // rowBytes is the packed size. The buffer also holds the widened row that putRow makes in
        // place.
        if (!putRow(buffer.get(), rowBytes))
            return false;
    }
    return true;
}

bool RasterImage::loadFromStreams(StreamPair& streams) {
    if (!streams.image || !streams.data)
        return false;
    streams.image->open();
    if (!streams.image->isOpen())
        return false;
    streams.data->open();
    // If the data stream fails to open, the image stream is closed again, so neither stays open on
    // failure.
    if (!streams.data->isOpen()) {
        streams.image->close();
        return false;
    }
    // A null matrix draws the picture upright at its source size. The reader is dropped and both
    // streams are closed whatever the outcome.
    const bool ok = loadImageFile(*streams.image) && readImageRows(*streams.data, nullptr);
    reader_.reset();
    streams.image->close();
    streams.data->close();
    return ok;
}

}  // namespace vistrel
