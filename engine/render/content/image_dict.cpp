/*
 * Reads PDF image XObjects and inline images into rows of converted samples, applying their Decode
 * arrays and colour-key masks. ImageDict checks the dictionary at construction (size, bit depth,
 * colour space, and row byte counts within a cap) and sets valid_ only when all of them pass; a
 * JPEG 2000 image without /ColorSpace waits for readCodestreamColour to take one from the
 * codestream. ImageXObject hands out rows through openRows, then readRow or readRowInPlace, then
 * closeRows, and can give a copy of all its stored rows to the current KeptImageRows so a later
 * openRows replays them without reading the stream. DataMaskImage wraps an image and, by opening
 * it in mask-reading mode, turns its colour keys or JPEG 2000 opacity into 8-bit grey rows.
 * InlineImage builds its dictionary from the content operand stack and reads and converts every
 * row at construction, while the content stream is still at the image data.
 */
#include "engine/render/content/image_dict.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/codec/filter_stream.h"
#include "engine/codec/jbig2_decode.h"
#include "engine/codec/jpx_decode.h"
#include "engine/constants/keyword_constants.h"
#include "engine/constants/name_constants.h"
#include "engine/render/color/make_color_space.h"
#include "engine/render/content/content_interpreter.h"
#include "engine/render/raster/work_meter.h"

namespace vistrel {

// ---------------------------------------------------------------------------
// Samples and Decode

bool SampleRow::init(std::uint8_t* row, std::size_t byteCount, std::int32_t components,
                     std::int32_t bitsPerSample) {
    row_ = row;
    byteCount_ = byteCount;
    components_ = components;
    bitsPerSample_ = bitsPerSample;
    // Allocated without throwing: on failure init returns false, and decodeRow passes that failure
    // on instead of decoding through a null cursor.
    cursor_.reset(new (std::nothrow) RowCursor);
    if (!cursor_)
        return false;
    cursor_->init(bitsPerSample, row, byteCount);
    return true;
}

namespace {

// Writes samples of a fixed width back over a row, most significant bit
// first, at the places a RowCursor read them from.
class SampleWriter {
public:
    // used_ counts the bits of the current byte already written; put clears only the bits it
    // writes, so the other bits of each byte it touches are kept.
    SampleWriter(std::uint8_t* row, int bits) : at_(row), bits_(bits) {}
    // Splits the value over bytes as room allows. For 4-bit samples, 0xA then 0x5 into a fresh
    // byte: the first put has room 8, takes 4, shifts by 4 and writes the high nibble; the second
    // has room 4 and shift 0 and fills the low nibble, and used_ reaching 8 moves on to the next
    // byte. A 16-bit value takes two 8-bit steps, high byte first.
    void put(std::uint32_t value) {
        int left = bits_;
        while (left > 0) {
            const int room = 8 - used_;
            const int take = left < room ? left : room;
            const std::uint32_t part = (value >> (left - take)) & ((1u << take) - 1);
            const int shift = room - take;
            *at_ = std::uint8_t((*at_ & ~(((1u << take) - 1) << shift)) | (part << shift));
            used_ += take;
            left -= take;
            if (used_ == 8) {
                used_ = 0;
                ++at_;
            }
        }
    }

private:
    std::uint8_t* at_;
    int bits_;
    int used_ = 0;
};

// Into 0 .. top, truncated.
std::uint32_t clampSample(double v, std::uint32_t top) {
    // The negated test sends NaN to 0 as well as zero and negatives.
    if (!(v > 0))
        return 0;
    return v >= double(top) ? top : std::uint32_t(v);
}

}  // namespace

namespace {

// The (min, max) pairs of a Decode array for `components` components;
// false when it holds another count or something not a number.
bool decodeRanges(const PdfArray& decode, std::int32_t components, std::vector<double>& d) {
    // Fails, leaving d as it was, on fewer than one component or any length other than two entries
    // per component.
    if (components < 1 || decode.count() != 2 * components)
        return false;
    d.resize(std::size_t(decode.count()));
    for (std::int32_t i = 0; i < decode.count(); ++i) {
        PdfNumber* n = asNumber(decode.at(i));
        if (!n)
            return false;
        d[std::size_t(i)] = n->realValue();
    }
    return true;
}

// Identity means every pair is exactly (0, 1); decodeRanges never yields an empty vector, so an
// empty one does not reach here from it.
bool identityRanges(const std::vector<double>& d) {
    for (std::size_t k = 0; k + 1 < d.size(); k += 2) {
        if (d[k] != 0.0 || d[k + 1] != 1.0)
            return false;
    }
    return true;
}

// Sample x of `top` + 1 levels mapped into [dMin, dMax] and back to a
// sample. Indexed samples are table indices: the value as it is,
// truncated; other samples are fractions of the full range.
std::uint32_t decodeSample(std::uint32_t x, double dMin, double dMax, std::uint32_t top,
                           bool indexed) {
    // With 8 bits (top 255) and Decode [1 0], x 0 gives value 1, then 1 * 255 + 0.5 truncated to
    // 255; x 255 gives 0. Indexed with 2 bits (top 3) and Decode [0 3], x 2 gives value 2, kept as
    // index 2. Every caller passes a top of at least 1.
    const double value = dMin + x * (dMax - dMin) / top;
    return indexed ? clampSample(std::trunc(value), top)
                   : clampSample(std::trunc(value * top + 0.5), top);
}

}  // namespace

// Rewrites a row of packed samples in place with its Decode mapping. A missing cursor or an
// invalid Decode array fails; an identity array leaves the row untouched.
bool applyDecode(SampleRow& samples, const PdfArray& decode, bool indexed) {
    const std::int32_t components = samples.components();
    RowCursor* cursor = samples.cursor();
    std::vector<double> d;
    if (!cursor || !decodeRanges(decode, components, d))
        return false;
    if (identityRanges(d))
        return true;
    const std::int32_t bits = samples.bitsPerSample();
    // A single 1-bit component: the only change made is inverting every byte when the range falls,
    // as in [1 0]; any other 1-bit range returns with the row as read.
    if (components * bits == 1) {
        if (d[0] > d[1]) {
            std::uint8_t* row = samples.row();
            for (std::size_t i = 0; i < samples.byteCount(); ++i)
                row[i] = std::uint8_t(~row[i]);
        }
        return true;
    }
    // Depths outside 1 to 16 are refused, which also keeps the shift for top within range.
    if (bits < 1 || bits > 16)
        return false;
    const std::uint32_t top = (1u << bits) - 1;
    SampleWriter writer(samples.row(), bits);
    // k walks the components in turn from the row's first sample, so each sample uses its own
    // component's pair. The writer trails the cursor over the same bits, so each sample is read
    // before its bits are rewritten.
    for (std::int32_t k = 0;; k = (k + 1) % components) {
        const std::uint16_t x = cursor->readSample();
        if (cursor->endFlag)
            break;
        writer.put(decodeSample(x, d[2 * k], d[2 * k + 1], top, indexed));
    }
    return true;
}

// Records what the table was asked for and marks it built before the ranges are checked, so that
// state is set whichever way the build ends.
bool DecodeTable::build(const PdfArray& decode, std::int32_t components, bool indexed) {
    components_ = components;
    indexed_ = indexed;
    built_ = true;
    values_.clear();
    std::vector<double> d;
    valid_ = decodeRanges(decode, components, d);
    // An invalid or identity Decode leaves values_ empty, which apply treats as no change; the
    // return of valid_ lets decodeRow tell the two cases apart.
    if (!valid_ || identityRanges(d))
        return valid_;
    // One 256-entry table per component, found at component * 256 + sample: the green sample 10 of
    // an RGB row is at 266.
    values_.resize(std::size_t(components) * 256);
    for (std::int32_t k = 0; k < components; ++k) {
        for (std::uint32_t x = 0; x < 256; ++x)
            values_[std::size_t(k) * 256 + x] =
                std::uint8_t(decodeSample(x, d[2 * k], d[2 * k + 1], 255, indexed));
    }
    return true;
}

// Assumes one byte per sample and that the row begins with component 0; decodeRow calls it only
// for 8-bit rows.
void DecodeTable::apply(std::uint8_t* row, std::size_t byteCount) const {
    if (values_.empty())
        return;
    const std::size_t components = std::size_t(components_);
    if (components == 1) {
        for (std::size_t i = 0; i < byteCount; ++i)
            row[i] = values_[row[i]];
        return;
    }
    // k follows the component of each byte, wrapping to 0 after the last.
    for (std::size_t i = 0, k = 0; i < byteCount; ++i) {
        row[i] = values_[k * 256 + row[i]];
        if (++k == components)
            k = 0;
    }
}

// ---------------------------------------------------------------------------
// ImageDict

namespace {

// The integer value of a number entry; false when missing or no number.
bool integerEntry(const PdfDict& dict, const PdfObject& key, std::int32_t& out) {
    // out is written only on success, so a caller's default survives a missing or non-numeric
    // entry.
    PdfNumber* n = asNumber(dict.get(key));
    if (!n)
        return false;
    out = n->intValue();
    return true;
}

// Rounds bits up to whole bytes: a 1-bit row 10 pixels wide has 10 bits, so 2 bytes.
std::uint64_t bytesFor(std::uint64_t bits) {
    return (bits + 7) / 8;
}

// Whether the decode parameters (of the one filter, or an array of them, one
// a filter) ask a filter to undo a predictor.
bool asksForPredictor(PdfObject* params) {
    // Arrays are searched element by element, so one predicting filter anywhere in the chain is
    // enough.
    if (PdfArray* list = params ? asArray(params) : nullptr) {
        for (std::int32_t i = 0; i < list->count(); ++i) {
            if (asksForPredictor(list->at(i)))
                return true;
        }
        return false;
    }
    PdfDict* dict = params ? asDict(params) : nullptr;
    const std::unique_ptr<FilterParams> read = dict ? PdfStream::readDecodeParms(dict) : nullptr;
    // Missing parameters or a missing /Predictor mean 1, no predictor; 2 is the TIFF predictor and
    // 10 to 15 the PNG ones.
    const std::int32_t predictor = read ? read->get(u"/Predictor", 1) : 1;
    return predictor == 2 || (predictor >= 10 && predictor <= 15);
}

// Whether the last /Filter (or /F) name is `text`.
bool lastFilterIs(const PdfDict& dict, const char16_t* text) {
    // /F is tried only when /Filter is absent.
    PdfObject* filter = dict.get(names::Filter);
    if (!filter)
        filter = dict.get(names::F);
    filter = filter ? filter->direct() : nullptr;
    // Of a filter array only the last element counts, as it is the filter applied last; an empty
    // array matches nothing.
    if (PdfArray* list = filter ? asArray(filter) : nullptr)
        filter = list->count() > 0 && list->at(list->count() - 1)
                     ? list->at(list->count() - 1)->direct()
                     : nullptr;
    const PdfName* name = filter ? nameOf(filter) : nullptr;
    return name && name->textValue().equalsText(text);
}

}  // namespace

// Validity is decided in stages; each early return happens before finishSetup, so this constructor
// never sets valid_ on those paths.
ImageDict::ImageDict(const PdfDict& dict, InputStream* data, bool inlineFlag,
                     const CryptKey* cryptKey)
    : PdfStream(dict, data, inlineFlag, cryptKey) {
    // Decode is taken before the usability check, so it is held even when setup stops right after.
    if (PdfArray* array = asArray(get(names::Decode)))
        decode_ = Ref<PdfArray>::share(array);
    if (!usable())
        return;
    if (PdfObject* mask = get(names::ImageMask)) {
        PdfObject* d = mask->direct();
        if (d && d->kind() == kKindBoolean)
            imageMask_ = static_cast<PdfBoolean*>(d)->value();
    }
    // A mask has one bit per sample, with or without /BitsPerComponent.
    std::int32_t bits = 1;
    jpx_ = lastFilterIs(*this, u"/JPXDecode");
    if (jpx_) {
        // The codestream gives the precision (handed out at 8 bits) and
        // holds no mask.
        imageMask_ = false;
        bits = 8;
        integerEntry(*this, PdfName(WString(u"/SMaskInData")), smaskInData_);
    }
    // Width and Height are required; BitsPerComponent only for images that are neither JPEG 2000
    // nor masks. A mask that gives one has it read into bits, and any value but 1 fails the check
    // below.
    if (!integerEntry(*this, names::Width, width_) ||
        !integerEntry(*this, names::Height, height_) ||
        (!jpx_ && !integerEntry(*this, names::BitsPerComponent, bits) && !imageMask_))
        return;
    if (width_ < 1 || height_ < 1)
        return;
    // Masks need exactly 1 bit; other images 1, 2, 4, 8 or 16.
    if (imageMask_ ? bits != 1 : bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        return;
    // storedBits_ is the depth as read; finishSetup derives the working depth from it.
    storedBits_ = bits;
    fullWidth_ = width_;
    fullHeight_ = height_;
    // A JPEG 2000 image without /ColorSpace stops short of finishSetup; readCodestreamColour
    // finishes it once the codestream can be opened.
    if (jpx_ && !get(names::ColorSpace)) {
        needsCodestreamColour_ = true;
        return;
    }
    colorSpace_ = imageMask_ ? makeColorSpace(&names::DeviceGray)
                             : makeColorSpace(get(names::ColorSpace));
    finishSetup(inlineFlag);
}

// A valid colour space and row sizes within the cap are needed before valid_ is set; readKeyRanges
// comes last because it returns early on an image not yet valid.
void ImageDict::finishSetup(bool inlineFlag) {
    if (!colorSpace_ || !colorSpace_->valid())
        return;
    sixteenBits_ = storedBits_ == 16;
    // Sixteen-bit samples are cut to their high byte when read, so the later steps see 8 bits,
    // while storedBits_ keeps 16 for row sizes and colour keys.
    bitsPerComponent_ = sixteenBits_ ? 8 : storedBits_;
    if (!sizeRows(inlineFlag))
        return;
    PdfObject* params = get(names::DecodeParms);
    // /DP is the abbreviated form of /DecodeParms.
    predicted_ = asksForPredictor(params ? params : get(names::DP));
    valid_ = true;
    readKeyRanges();
}

void ImageDict::readKeyRanges() {
    // Colour-key ranges: two whole numbers per component; any other /Mask
    // array keys nothing. The opacity in a JPEG 2000 picture's data sets
    // them aside.
    PdfArray* ranges = asArray(get(PdfName(WString(u"/Mask"))));
    if (!valid_ || imageMask_ || !ranges || (jpx_ && smaskInData_ != 0))
        return;
    const std::int32_t components = colorSpace_->components();
    // A JPEG 2000 picture hands out no more components than it may have:
    // keys on more would compare samples it does not give.
    if (ranges->count() != 2 * components || (jpx_ && components > JpxDecodeStream::kMaxComponents))
        return;
    // A JPEG 2000 picture's samples are compared at their own precision.
    const double top = jpx_ ? double(UINT32_MAX) : double((std::uint64_t{1} << storedBits_) - 1);
    // Each bound is clamped to 0..top and truncated: with 8 bits, [-5 300] becomes 0 and 255, and
    // 2.7 becomes 2. A non-number anywhere leaves keyRanges_ as it was.
    std::vector<std::uint32_t> keys;
    for (std::int32_t i = 0; i < ranges->count(); ++i) {
        PdfNumber* number = asNumber(ranges->at(i));
        if (!number)
            return;
        const double v = number->realValue();
        keys.push_back(!(v > 0) ? 0 : v >= top ? std::uint32_t(top) : std::uint32_t(v));
    }
    keyRanges_ = std::move(keys);
}

// Works from the current width_, so chooseResolution calls it again after changing the size.
bool ImageDict::sizeRows(bool inlineFlag) {
    const std::uint64_t components = std::uint64_t(colorSpace_->components());
    const std::int32_t outBits = colorSpace_->outputBitsPerPixel(bitsPerComponent_);
    if (components < 1 || outBits < 1)
        return false;
    // For example 1000 pixels of 8-bit RGB take 3 * 8 * 1000 bits, 3000 bytes.
    const std::uint64_t in =
        bytesFor(components * std::uint64_t(storedBits_) * std::uint64_t(width_));
    const std::uint64_t out = bytesFor(std::uint64_t(outBits) * std::uint64_t(width_));
    const std::uint64_t cap = inlineFlag ? kMaxInlineBytes : kMaxXObjectBytes;
    // The larger row size times the height must stay within the cap; dividing the cap instead of
    // multiplying the row size cannot overflow, and height_ is at least 1 on every path here.
    if ((in > out ? in : out) > cap / std::uint64_t(height_))
        return false;
    inBytesPerRow_ = std::size_t(in);
    outBytesPerRow_ = std::size_t(out);
    return true;
}

// Runs at most once and never while the stream is open: the flag is cleared before opening, so a
// failed open is not retried and finishSetup is not reached.
void ImageDict::readCodestreamColour() {
    if (!needsCodestreamColour_ || isStreamOpen())
        return;
    needsCodestreamColour_ = false;
    if (!open())
        return;
    const FilterChain* chain = this->chain();
    // The JPEG 2000 decoder is the chain's last link; any other last link leaves space null.
    auto* jpx = chain && chain->linkCount() > 0
                    ? dynamic_cast<JpxDecodeStream*>(chain->link(chain->linkCount() - 1))
                    : nullptr;
    const PdfObject* space = nullptr;
    if (jpx && jpx->open()) {
        // CMYK and RGB codestreams map to those device spaces; every other colour kind is taken as
        // grey.
        switch (jpx->colour()) {
            case JpxDecodeStream::Colour::Cmyk:
                space = &names::DeviceCMYK;
                break;
            case JpxDecodeStream::Colour::Rgb:
                space = &names::DeviceRGB;
                break;
            default:
                space = &names::DeviceGray;
                break;
        }
    }
    // The stream is closed again so that row reading later opens it from the start.
    close();
    if (space) {
        colorSpace_ = makeColorSpace(const_cast<PdfObject*>(space));
        finishSetup(false);
    }
}

// Prepares the last filter before rows are read: a JPEG 2000 decoder learns whether its samples
// are palette indices, and the output size, component count, reduction and whether SMaskInData is
// 2; a JBIG2 decoder learns the stored row length.
void ImageDict::configureLastLink() {
    const FilterChain* chain = this->chain();
    FilterStream* last =
        chain && chain->linkCount() > 0 ? chain->link(chain->linkCount() - 1) : nullptr;
    if (auto* jpx = jpx_ ? dynamic_cast<JpxDecodeStream*>(last) : nullptr) {
        jpx->setPaletteIndices(colorSpace_ && colorSpace_->family() == ColorSpaceFamily::Indexed);
        if (jpx->open())
            jpx->setOutput(width_, height_, colorSpace_ ? colorSpace_->components() : 0, reduction_,
                           smaskInData_ == 2);
    } else if (auto* jbig2 = dynamic_cast<Jbig2DecodeStream*>(last)) {
        jbig2->setRowBytes(inBytesPerRow_);
    }
}

// One row's work: a unit per output sample, plus kPredictedByteWork per stored byte when a
// predictor must be undone. A missing colour space or fewer than one output component counts as
// one.
std::uint64_t ImageDict::rowWork() const {
    const std::uint64_t samples =
        std::uint64_t(width_) *
        std::uint64_t(std::max(colorSpace_ ? colorSpace_->outputComponents() : 1, 1));
    return samples + (predicted_ ? WorkMeter::kPredictedByteWork * inBytesPerRow_ : 0);
}

ImageDict::~ImageDict() = default;

uint16_t ImageDict::classKind() const {
    return kClassImageXObject;
}

// Fills a whole stored row, looping because a read may return fewer bytes. A short final row is
// padded with zeros; only a row with no bytes at all counts as the end.
bool ImageDict::readStoredRow(InputStream& from, std::uint8_t* buffer, bool reduce) {
    std::size_t got = 0;
    while (got < inBytesPerRow_) {
        const std::int64_t n = from.read(buffer + got, inBytesPerRow_ - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    if (got == 0)
        return false;
    std::memset(buffer + got, 0, inBytesPerRow_ - got);
    if (reduce)
        reduceSixteen(buffer);
    return true;
}

// Compacts big-endian 16-bit samples to their high bytes in place. Forward order is safe since
// each write index i is at most the read index 2i: 0x12 0x34 0x56 0x78 becomes 0x12 0x56 and so
// on.
void ImageDict::reduceSixteen(std::uint8_t* buffer) const {
    if (!sixteenBits_)
        return;
    // The high byte of each big-endian sample.
    for (std::size_t i = 0; 2 * i < inBytesPerRow_; ++i)
        buffer[i] = buffer[2 * i];
}

namespace {

// Sample `index` of a row of samples of `bits` bits (1, 2, 4, 8 or 16).
std::uint32_t storedSample(const std::uint8_t* row, std::size_t index, std::int32_t bits) {
    if (bits == 8)
        return row[index];
    if (bits == 16)
        return std::uint32_t(row[2 * index]) << 8 | row[2 * index + 1];
    // Packed samples, most significant first: with 2 bits, index 5 starts at bit 10, so byte 1 is
    // shifted right by 8 - 2 - 2 = 4 and masked with 3.
    const std::size_t bit = index * std::size_t(bits);
    return (row[bit >> 3] >> (8 - bits - std::int32_t(bit & 7))) & ((1u << bits) - 1);
}

// The mask of a row: per pixel 0 when each of its samples (`sample(i)` the
// i-th of the row) lies within its component's key range, else 255; or,
// packed, a bit set for each such pixel, the first the most significant.
template <typename Sample>
void keyPixels(const std::vector<std::uint32_t>& ranges, std::size_t width, Sample sample,
               std::uint8_t* mask, bool packed) {
    // Samples are interleaved, so pixel x's component k is sample x * components + k. A pixel is
    // keyed only if every component lies within its range; the inner loop stops at the first that
    // does not.
    const std::size_t components = ranges.size() / 2;
    // Packed output is cleared first because keyed pixels only ever set bits.
    if (packed)
        std::memset(mask, 0, (width + 7) / 8);
    for (std::size_t x = 0; x < width; ++x) {
        bool keyed = true;
        for (std::size_t k = 0; k < components && keyed; ++k) {
            const std::uint32_t v = sample(x * components + k);
            keyed = v >= ranges[2 * k] && v <= ranges[2 * k + 1];
        }
        if (!packed)
            mask[x] = keyed ? 0 : 255;
        else if (keyed)
            mask[x >> 3] |= std::uint8_t(0x80u >> (x & 7));
    }
}

}  // namespace

// Keys on samples at storedBits_, so 16-bit images compare full 16-bit values; it must run before
// reduceSixteen or Decode change the row.
void ImageDict::keyStoredRow(const std::uint8_t* stored, std::uint8_t* mask, bool packed) const {
    const std::int32_t bits = storedBits_;
    keyPixels(
        keyRanges_, std::size_t(width_),
        [stored, bits](std::size_t i) { return storedSample(stored, i, bits); }, mask, packed);
}

// Applies Decode in place to a row of samples of the given depth; with no Decode array there is
// nothing to do.
bool ImageDict::decodeRow(std::uint8_t* buffer, std::size_t byteCount, std::int32_t bits) {
    if (!decode_)
        return true;
    if (bits == 8) {
        // 8-bit samples go through a table made once for the image.
        const std::int32_t components = colorSpace_->components();
        const bool indexed = colorSpace_->family() == ColorSpaceFamily::Indexed;
        // The table is rebuilt only when the components or the indexed flag differ from those it
        // was built for.
        if (!decodeTable_.fits(components, indexed))
            decodeTable_.build(*decode_, components, indexed);
        // An unusable Decode array fails the row rather than passing it on unchanged.
        if (!decodeTable_.valid())
            return false;
        decodeTable_.apply(buffer, byteCount);
        return true;
    }
    // Other depths decode sample by sample through samples_, whose cursor is made afresh for each
    // row.
    if (!samples_.init(buffer, byteCount, colorSpace_->components(), bits))
        return false;
    return applyDecode(samples_, *decode_, colorSpace_->family() == ColorSpaceFamily::Indexed);
}

// ---------------------------------------------------------------------------
// ImageXObject

ImageXObject::ImageXObject(const PdfDict& dict, InputStream* data, const CryptKey* cryptKey)
    : ImageDict(dict, data, false, cryptKey) {}

// The bytes of all stored rows, or 0 when rows are empty or the product would not fit in size_t;
// openRows keeps no rows then.
std::size_t ImageXObject::storedBytes() const {
    if (height_ < 1 || inBytesPerRow_ == 0 || inBytesPerRow_ > SIZE_MAX / std::size_t(height_))
        return 0;
    return inBytesPerRow_ * std::size_t(height_);
}

// Starts reading from the top. Mask reading always opens the stream and keeps nothing; otherwise
// rows kept by an earlier pass are replayed without the stream, and failing that the stream is
// opened and, when the current keeper accepts this image, memory is taken for a copy of every
// stored row.
bool ImageXObject::openRows() {
    // Closing an open stream first makes the data start over.
    if (isStreamOpen())
        close();
    rowIndex_ = 0;
    dataEnded_ = false;
    keeping_ = {};
    // The sample buffer belonged to the previous pass; readMaskRow allocates it again when needed.
    decodedSamples_.reset();
    source_ = maskReading_ ? nullptr : kept_;
    sourceRow_ = 0;
    if (maskReading_) {
        if (!open())
            return false;
        configureLastLink();
        return true;
    }
    if (source_)
        return true;
    if (!open())
        return false;
    configureLastLink();
    if (KeptImageRows* keeper = KeptImageRows::current()) {
        const std::size_t bytes = storedBytes();
        if (bytes > 0 && keeper->keepsRowsOf(*this))
            keeping_ = keeper->rowMemory(bytes);
    }
    return true;
}

// rowIndex_ at height_ makes further reads fail until openRows. A partial copy in keeping_ is
// dropped, since keepRows hands on only complete ones.
void ImageXObject::closeRows() {
    inPlace_.reset();
    if (source_) {
        source_.reset();
        rowIndex_ = height_;
    }
    keeping_ = {};
    if (isStreamOpen()) {
        close();
        rowIndex_ = height_;
    }
}

// Delivers the next row in output form: stored bytes from kept rows or the stream, then Decode,
// then colour conversion, in that order.
bool ImageXObject::readRow(std::uint8_t* buffer) {
    if (!colorSpace_ || (!source_ && !isStreamOpen()) || rowIndex_ >= height_)
        return false;
    // Where this row belongs in the copy being kept, if one is.
    std::uint8_t* const stored =
        keeping_.bytes ? keeping_.bytes.get() + std::size_t(rowIndex_) * inBytesPerRow_ : nullptr;
    if (source_) {
        // The rows as the data gave them, one after the other.
        if (sourceRow_ >= std::size_t(height_)) {
            dataEnded_ = true;
            return false;
        }
        std::memcpy(buffer, source_.get() + sourceRow_++ * inBytesPerRow_, inBytesPerRow_);
    } else if (!readStoredRow(*this, buffer)) {
        dataEnded_ = true;
        keeping_ = {};
        return false;
    } else if (stored) {
        std::memcpy(stored, buffer, inBytesPerRow_);
    }
    // Decode works on the samples as stored, before the conversion.
    const std::size_t sampleBytes = sixteenBits_ ? inBytesPerRow_ / 2 : inBytesPerRow_;
    if (!decodeRow(buffer, sampleBytes, bitsPerComponent_)) {
        keeping_ = {};
        return false;
    }
    colorSpace_->convertSamples(buffer, bitsPerComponent_, std::size_t(width_),
                                colorSpace_->family() == ColorSpaceFamily::Lab && decode_);
    ++rowIndex_;
    // Called after the count moves on, so keepRows sees the last row as complete.
    keepRows();
    return true;
}

// Fills mask with a byte per pixel, 0 for a keyed-out pixel and 255 otherwise, using buffer as
// scratch. Stored rows are read unreduced so colour keys see the full sample values.
bool ImageXObject::readMaskRow(std::uint8_t* buffer, std::uint8_t* mask) {
    if (!colorSpace_ || !isStreamOpen() || rowIndex_ >= height_)
        return false;
    if (!readStoredRow(*this, buffer, false)) {
        dataEnded_ = true;
        return false;
    }
    const std::size_t width = std::size_t(width_);
    const FilterChain* chain = this->chain();
    auto* jpx = jpx_ && chain && chain->linkCount() > 0
                    ? dynamic_cast<JpxDecodeStream*>(chain->link(chain->linkCount() - 1))
                    : nullptr;
    // Three cases: colour keys on stored samples; colour keys on a JPEG 2000 picture's decoded
    // samples; or the picture's own opacity. Whenever a case cannot supply its row, the row is all
    // 255.
    if (!keyRanges_.empty() && !jpx_) {
        keyStoredRow(buffer, mask, false);
    } else if (!keyRanges_.empty()) {
        // The keys apply to the samples as decoded, before they are brought
        // to 8 bits.
        const std::size_t count = width * (keyRanges_.size() / 2);
        // The sample buffer is made once per pass and reused for each row; without it, or without
        // a sample row from the decoder, the row stays all 255.
        if (!decodedSamples_)
            decodedSamples_.reset(new (std::nothrow) std::uint32_t[count]);
        const std::uint32_t* samples = decodedSamples_.get();
        if (samples && jpx && jpx->readSampleRow(rowIndex_, decodedSamples_.get(), count))
            keyPixels(
                keyRanges_, width, [samples](std::size_t i) { return samples[i]; }, mask, false);
        else
            std::memset(mask, 255, width);
    } else if (!jpx || !jpx->readAlphaRow(rowIndex_, mask)) {
        std::memset(mask, 255, width);
    }
    ++rowIndex_;
    return true;
}

// Once the final row is stored the copy is offered to the current keeper; only if it accepts does
// kept_ share the memory for the next openRows to replay. keeping_ is emptied either way.
void ImageXObject::keepRows() {
    // The last row completes the rows kept.
    if (keeping_.bytes && rowIndex_ == height_) {
        KeptImageRows* keeper = KeptImageRows::current();
        // A second reference is taken first because keeping_ is moved into add.
        std::shared_ptr<std::uint8_t[]> rows = keeping_.bytes;
        if (keeper && keeper->add(*this, std::move(keeping_)))
            kept_ = std::move(rows);
        keeping_ = {};
    }
}

// Returns a pointer to the row without copying when the stored bytes already are the output: no
// Decode and a DeviceGray or DeviceRGB colour space. Otherwise it reads into buffer and returns
// buffer, or null at the end.
std::uint8_t* ImageXObject::readRowInPlace(std::uint8_t* buffer) {
    inPlace_.reset();
    // With no colour space the family is taken as Lab, which sends the call to readRow, and
    // readRow fails without one.
    const ColorSpaceFamily family = colorSpace_ ? colorSpace_->family() : ColorSpaceFamily::Lab;
    // Samples as stored are what device grey and RGB deliver.
    if (decode_ || rowIndex_ >= height_ ||
        (family != ColorSpaceFamily::DeviceGray && family != ColorSpaceFamily::DeviceRGB))
        return readRow(buffer) ? buffer : nullptr;
    if (source_) {
        // The kept rows are delivered where they lie.
        if (sourceRow_ >= std::size_t(height_)) {
            dataEnded_ = true;
            return nullptr;
        }
        ++rowIndex_;
        // inPlace_ keeps the memory behind the returned pointer alive until the next call or
        // closeRows.
        inPlace_ = source_;
        return source_.get() + sourceRow_++ * inBytesPerRow_;
    }
    // Without a copy being kept there is no memory to read into in place.
    if (!keeping_.bytes || !isStreamOpen())
        return readRow(buffer) ? buffer : nullptr;
    std::uint8_t* const stored = keeping_.bytes.get() + std::size_t(rowIndex_) * inBytesPerRow_;
    if (!readStoredRow(*this, stored)) {
        dataEnded_ = true;
        keeping_ = {};
        return nullptr;
    }
    ++rowIndex_;
    inPlace_ = keeping_.bytes;
    keepRows();
    return stored;
}

// Picks 0 to 5 halvings for a JPEG 2000 picture so it stays at least its device size, measured
// from the matrix's first two columns. A 4000-pixel width drawn 900 across halves twice: 2000 and
// 1000 are at least 900, 500 is not; the height must allow each halving too.
void ImageXObject::chooseResolution(const double matrix[6]) {
    // Only while closed, since the decoder's output size is set when the rows are opened.
    if (!jpx_ || !colorSpace_ || isStreamOpen())
        return;
    // The device size of the image's sides.
    const double across = std::hypot(matrix[0], matrix[1]);
    const double down = std::hypot(matrix[2], matrix[3]);
    std::int32_t halvings = 0;
    while (halvings < 5 && across > 0 && down > 0 &&
           double(fullWidth_) / double(std::int64_t{1} << (halvings + 1)) >= across &&
           double(fullHeight_) / double(std::int64_t{1} << (halvings + 1)) >= down)
        ++halvings;
    if (halvings == reduction_)
        return;
    // Reduced sizes round up: 4000 halved twice gives 1000, and 4001 gives 1001.
    const std::int32_t width =
        std::int32_t((std::int64_t(fullWidth_) + (1 << halvings) - 1) >> halvings);
    const std::int32_t height =
        std::int32_t((std::int64_t(fullHeight_) + (1 << halvings) - 1) >> halvings);
    const std::int32_t oldWidth = width_;
    const std::int32_t oldHeight = height_;
    width_ = width;
    height_ = height;
    // If the new size would exceed the byte cap, the old size and its row sizes are restored and
    // the reduction stays unchanged.
    if (!sizeRows(false)) {
        width_ = oldWidth;
        height_ = oldHeight;
        sizeRows(false);
        return;
    }
    reduction_ = halvings;
    // Rows kept at another resolution are of no use.
    kept_.reset();
}

// ---------------------------------------------------------------------------
// DataMaskImage

DataMaskImage::DataMaskImage(ImageDict& image)
    : ImageDict(PdfDict(), nullptr, false, nullptr), image_(Ref<ImageDict>::share(&image)) {
    colorSpace_ = makeColorSpace(&names::DeviceGray);
    storedBits_ = bitsPerComponent_ = 8;
    followImage();
}

// Mirrors the image's current size at one grey byte per pixel; it runs again whenever the image
// may have changed resolution.
void DataMaskImage::followImage() {
    width_ = fullWidth_ = image_->width();
    height_ = fullHeight_ = image_->height();
    inBytesPerRow_ = outBytesPerRow_ = std::size_t(width_);
    valid_ = colorSpace_ && colorSpace_->valid() && width_ > 0 && height_ > 0;
}

void DataMaskImage::chooseResolution(const double matrix[6]) {
    image_->chooseResolution(matrix);
    followImage();
}

// The flag is raised only for the image's openRows, where it makes it read the stream and keep no
// rows; it is cleared at once so the image's own later passes read normally.
bool DataMaskImage::openRows() {
    rowIndex_ = 0;
    // Scratch for the image's stored rows, of the image's bufferSize.
    sampleRow_.reset(new (std::nothrow) std::uint8_t[image_->bufferSize()]);
    image_->setMaskReading(true);
    const bool opened = valid_ && sampleRow_ && image_->openRows();
    image_->setMaskReading(false);
    return opened;
}

// Closes the image's reading too; rowIndex_ at height_ stops further rows.
void DataMaskImage::closeRows() {
    image_->closeRows();
    sampleRow_.reset();
    rowIndex_ = height_;
}

// Each row of the image's mask comes from readMaskRow and is converted as 8-bit grey.
bool DataMaskImage::readRow(std::uint8_t* buffer) {
    if (!sampleRow_ || rowIndex_ >= height_ || !image_->readMaskRow(sampleRow_.get(), buffer))
        return false;
    colorSpace_->convertSamples(buffer, 8, std::size_t(width_), false);
    ++rowIndex_;
    return true;
}

// readCodestreamColour runs before the validity test because a JPEG 2000 image without /ColorSpace
// becomes valid only once its codestream gives a colour space.
ObjectRef makeImageXObject(const PdfDict& dict, InputStream* data, const CryptKey* cryptKey) {
    Ref<ImageXObject> image = Ref<ImageXObject>::adopt(new ImageXObject(dict, data, cryptKey));
    if (image)
        image->readCodestreamColour();
    if (!image || !image->isValid())
        return nullptr;
    return image;
}

// ---------------------------------------------------------------------------
// Inline images

ContentStreamView::ContentStreamView(InputStream* inner) : inner_(inner) {
    // A null content input gives a view that is closed from the start.
    openFlag_ = inner_ != nullptr;
}

// The content goes on after the image: closing the view leaves it open.
void ContentStreamView::close() {
    openFlag_ = false;
}

std::int64_t ContentStreamView::read(void* buffer, std::size_t count) {
    return openFlag_ ? inner_->read(buffer, count) : 0;
}

std::uint16_t ContentStreamView::getByte() {
    return openFlag_ ? inner_->getByte() : kEndOfData;
}

void ContentStreamView::unread(std::uint16_t byte) {
    if (openFlag_)
        inner_->unread(byte);
}

bool ContentStreamView::atEnd() {
    return openFlag_ ? inner_->atEnd() : true;
}

std::int64_t ContentStreamView::skip(std::size_t count) {
    return openFlag_ ? inner_->skip(count) : 0;
}

// After detach every call behaves as at the end of data without touching the content stream.
void ContentStreamView::detach() {
    inner_ = nullptr;
    openFlag_ = false;
}

// The view is the image's data, so the filters read straight from the content stream after ID; the
// rows are read here while the content is positioned at that data.
InlineImage::InlineImage(const PdfDict& dict, std::unique_ptr<ContentStreamView> content)
    : ImageDict(dict, content.get(), true, nullptr), content_(std::move(content)) {
    readRows();
    // The rows are all read: the view must not reach the content later.
    content_->detach();
}

// Reads, converts and holds every row at once. valid_ is false while reading and true again once
// the data is read, even if it ended before height_ rows; rowsHeld_ counts the rows held.
void InlineImage::readRows() {
    if (!valid_ || !usable())
        return;
    valid_ = false;
    const std::size_t rowBytes = outBytesPerRow_;
    // One scratch row holds each stored row while it is keyed, reduced and converted.
    std::unique_ptr<std::uint8_t[]> scratch(new (std::nothrow) std::uint8_t[bufferSize()]);
    if (!scratch)
        return;
    // The white-space byte after "ID".
    if (content_->getByte() == kEndOfData || !open())
        return;
    // Under colour keys a row's mask, a bit a pixel: no more bytes than
    // the stored rows.
    const bool keyed = !keyRanges_.empty();
    const std::size_t keyBytes = (std::size_t(width_) + 7) / 8;
    std::size_t capacity = 0;  // in rows
    for (std::int32_t y = 0; y < height_; ++y) {
        // Rows are reduced at read only when no keys apply; keyed rows are reduced after keying
        // below.
        if (!readStoredRow(*this, scratch.get(), !keyed))
            break;  // the data ended
        if (std::size_t(rowsHeld_) == capacity) {
            // Twice the room, at most for every row.
            const std::size_t grown =
                std::min(std::max<std::size_t>(2 * capacity, 16), std::size_t(height_));
            // Room grows to 16, 32, 64 rows and so on, capped at height_: a 40-row image grows to
            // 16, 32, then 40. If either buffer cannot grow, everything held is dropped and valid_
            // stays false.
            if (!grow(rows_, rowBytes, grown) || (keyed && !grow(keyed_, keyBytes, grown))) {
                close();
                rows_.reset();
                keyed_.reset();
                rowsHeld_ = 0;
                return;
            }
            capacity = grown;
        }
        if (keyed) {
            // The keys apply to the samples as stored.
            keyStoredRow(scratch.get(), keyed_.get() + std::size_t(rowsHeld_) * keyBytes, true);
            reduceSixteen(scratch.get());
        }
        // Rows are held converted, outBytesPerRow_ each, so readRow only copies them.
        colorSpace_->convertSamples(scratch.get(), bitsPerComponent_, std::size_t(width_), false);
        std::memcpy(rows_.get() + std::size_t(rowsHeld_) * rowBytes, scratch.get(), rowBytes);
        ++rowsHeld_;
    }
    // Closing the stream closes only the view, so the content stream goes on after the image.
    close();
    valid_ = true;
}

// Replaces rows with room for count rows, copying the rowsHeld_ rows already held; rows is
// unchanged when allocation fails.
bool InlineImage::grow(std::unique_ptr<std::uint8_t[]>& rows, std::size_t rowBytes,
                       std::size_t count) const {
    std::unique_ptr<std::uint8_t[]> larger(new (std::nothrow) std::uint8_t[count * rowBytes]);
    if (!larger)
        return false;
    if (rowsHeld_ > 0)
        std::memcpy(larger.get(), rows.get(), std::size_t(rowsHeld_) * rowBytes);
    rows = std::move(larger);
    return true;
}

// Unpacks the mask bits made at reading: a set bit, a keyed pixel, gives 0, a clear one 255.
bool InlineImage::readMaskRow(std::uint8_t* buffer, std::uint8_t* mask) {
    (void)buffer;
    if (!keyed_ || !rowsOpen_ || rowIndex_ >= rowsHeld_)
        return false;
    const std::uint8_t* bits =
        keyed_.get() + std::size_t(rowIndex_) * ((std::size_t(width_) + 7) / 8);
    for (std::int32_t x = 0; x < width_; ++x)
        mask[x] = (bits[x >> 3] & (0x80 >> (x & 7))) != 0 ? 0 : 255;
    ++rowIndex_;
    return true;
}

InlineImage::~InlineImage() = default;

// No stream is opened: the rows read at construction are replayed from the first.
bool InlineImage::openRows() {
    if (rowsOpen_)
        closeRows();
    rowIndex_ = 0;
    rowsOpen_ = true;
    return true;
}

void InlineImage::closeRows() {
    if (rowsOpen_) {
        rowsOpen_ = false;
        rowIndex_ = height_;
    }
}

// Copies the next held row, then applies Decode to the converted samples at the output bits per
// component: 24 output bits over 3 components gives 8. The byte count is the smaller of the stored
// sample bytes and the output row.
bool InlineImage::readRow(std::uint8_t* buffer) {
    if (!colorSpace_ || !rowsOpen_ || rowIndex_ >= rowsHeld_)
        return false;
    std::memcpy(buffer, rows_.get() + outBytesPerRow_ * std::size_t(rowIndex_), outBytesPerRow_);
    ++rowIndex_;
    // The stored row is converted already: Decode comes after the conversion.
    const std::int32_t outComponents = colorSpace_->outputComponents();
    const std::int32_t bits =
        outComponents > 0 ? colorSpace_->outputBitsPerPixel(bitsPerComponent_) / outComponents : 0;
    const std::size_t sampleBytes = sixteenBits_ ? inBytesPerRow_ / 2 : inBytesPerRow_;
    return decodeRow(buffer, sampleBytes < outBytesPerRow_ ? sampleBytes : outBytesPerRow_, bits);
}

namespace {

// The full form of an abbreviated colour-space or filter-free value name.
const PdfObject* expandedValueName(const PdfObject& name) {
    // Inline-image abbreviations for value names; /I here means Indexed, while as a key
    // expandedKey reads it as Interpolate.
    if (name.equals(&names::CMYK))
        return &names::DeviceCMYK;
    if (name.equals(&names::G))
        return &names::DeviceGray;
    if (name.equals(&names::RGB))
        return &names::DeviceRGB;
    if (name.equals(&names::I))
        return &names::Indexed;
    return nullptr;
}

const PdfObject* expandedKey(const PdfObject& name) {
    if (name.equals(&names::BPC))
        return &names::BitsPerComponent;
    if (name.equals(&names::CS))
        return &names::ColorSpace;
    if (name.equals(&names::D))
        return &names::Decode;
    if (name.equals(&names::H))
        return &names::Height;
    if (name.equals(&names::IM))
        return &names::ImageMask;
    if (name.equals(&names::I))
        return &names::Interpolate;
    if (name.equals(&names::W))
        return &names::Width;
    return nullptr;
}

ObjectRef constantRef(const PdfObject* constant) {
    return ObjectRef::share(const_cast<PdfObject*>(constant));
}

// A value with its abbreviated names expanded: a name, or the names that
// are elements of an array (in a new array that shares the other elements).
ObjectRef expandedValue(ObjectRef value) {
    // A null or unresolvable value is returned as it came.
    PdfObject* d = value ? value->direct() : nullptr;
    if (!d)
        return value;
    if (d->kind() == kKindName) {
        const PdfObject* full = expandedValueName(*d);
        return full ? constantRef(full) : value;
    }
    if (d->kind() == kKindArray) {
        const PdfArray& source = static_cast<const PdfArray&>(*d);
        // The copy keeps every element, so [/I /RGB 255 ...] becomes [/Indexed /DeviceRGB 255 ...]
        // with the rest shared; if the copy cannot be made the array is returned unexpanded.
        Ref<PdfArray> copy = makeRef<PdfArray>();
        if (!copy)
            return value;
        for (std::int32_t i = 0; i < source.count(); ++i) {
            PdfObject* element = source.at(i);
            const PdfObject* full =
                element && element->kind() == kKindName ? expandedValueName(*element) : nullptr;
            copy->append(full ? constantRef(full) : ObjectRef::share(element));
        }
        return copy;
    }
    return value;
}

bool isKeywordObject(const PdfObject* object, const PdfObject& keyword) {
    return object && object->kind() == kKindKeyword && object->equals(&keyword);
}

}  // namespace

// Builds an inline image's dictionary from the operands since BI, popping from the top, so each
// value comes before its key. After BI /W 4 /CS /G the stack yields /G, a value expanded to
// DeviceGray, then /CS, its key, expanded to ColorSpace, then 4, then /W, then BI.
Ref<PdfDict> parseInlineImageDict(ContentInterpreter& interpreter) {
    ContentOperandStack& stack = interpreter.operands();
    Ref<PdfDict> dict = makeRef<PdfDict>();
    if (!dict)
        return nullptr;
    ObjectRef pending;
    bool expectKey = false;
    bool reachedMarker = false;
    while (stack.count() > 0) {
        ObjectRef top = stack.pop();
        const PdfObject* d = top ? top->direct() : nullptr;
        // A keyword other than BI, true or false ends the parse with the keyword put back and no
        // dictionary.
        if (d && d->kind() == kKindKeyword) {
            if (isKeywordObject(d, keywords::BI)) {
                reachedMarker = true;
                break;
            }
            if (isKeywordObject(d, keywords::true_) || isKeywordObject(d, keywords::false_)) {
                // Taken again as an ordinary value on the next pass.
                stack.push(makeRef<PdfBoolean>(isKeywordObject(d, keywords::true_)));
                continue;
            }
            stack.push(std::move(top));
            return nullptr;
        }
        if (!expectKey) {
            pending = expandedValue(std::move(top));
            expectKey = true;
            continue;
        }
        // A key that is not a name is put back and the parse fails.
        if (!d || d->kind() != kKindName) {
            stack.push(std::move(top));
            return nullptr;
        }
        const PdfObject* full = expandedKey(*d);
        dict->put(full ? constantRef(full) : std::move(top), std::move(pending));
        pending = nullptr;
        expectKey = false;
    }
    // Running out of operands before BI fails, returning to the stack any value still waiting for
    // its key.
    if (!reachedMarker) {
        if (pending)
            stack.push(std::move(pending));
        return nullptr;
    }
    // A colour space given by name is looked up among the ColorSpace resources and, when found,
    // replaced by the resource.
    PdfObject* space = dict->get(names::ColorSpace);
    PdfObject* spaceName = space ? space->direct() : nullptr;
    if (spaceName && spaceName->kind() == kKindName) {
        if (PdfObject* resource = interpreter.findResource(names::ColorSpace, *spaceName))
            dict->put(constantRef(&names::ColorSpace), ObjectRef::share(resource));
    }
    return dict;
}

// Reads an inline image at the content's current position: the dictionary from the operands, then
// the data through a view that the image detaches once all its rows are read.
Ref<InlineImage> parseInlineImage(ContentInterpreter& interpreter) {
    Ref<PdfDict> dict = parseInlineImageDict(interpreter);
    if (!dict)
        return nullptr;
    std::unique_ptr<ContentStreamView> view(new (std::nothrow)
                                                ContentStreamView(interpreter.contentInput()));
    if (!view)
        return nullptr;
    // Construction reads all the data; an image that ends up not valid gives null.
    Ref<InlineImage> image = Ref<InlineImage>::adopt(new InlineImage(*dict, std::move(view)));
    if (!image || !image->isValid())
        return nullptr;
    return image;
}

}  // namespace vistrel
