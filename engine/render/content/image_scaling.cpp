#include "engine/render/content/image_scaling.h"

#include <algorithm>
#include <new>

namespace vistrel {

namespace {

constexpr std::int64_t kMaxReciprocalWidth = std::int64_t{1} << 23;

std::uint64_t reciprocalOf(std::int32_t width) {
    if (width < 1 || width >= kMaxReciprocalWidth)
        return 0;
    const std::uint64_t d = std::uint64_t(width);
    return ((std::uint64_t{1} << kReciprocalShift) + d - 1) / d;
}

// floor(n / width) as (n x magic) >> shift for every n below 256 x width:
// with shift = 8 + 2 log2(width) rounded up and magic = ceil(2^shift /
// width), the magic number's excess over 2^shift / width adds less than
// width / 2^(2 log2 width) <= 1 / width to the quotient, too little to reach
// the next integer. The magic number is below 2^32 for widths up to 2^23.
struct Division {
    std::uint32_t magic = 0;
    std::int32_t shift = 0;
};

Division divisionBy(std::int32_t width) {
    std::int32_t log2 = 0;
    while ((std::int64_t{1} << log2) < width)
        ++log2;
    Division division;
    division.shift = 8 + 2 * log2;
    const std::uint64_t d = std::uint64_t(width);
    division.magic = std::uint32_t(((std::uint64_t{1} << division.shift) + d - 1) / d);
    return division;
}

}  // namespace

void RowScaler::reset() {
    columns_.reset();
    shrink_ = {};
}

bool RowScaler::plan(std::int32_t width, std::int32_t dstWidth, std::int32_t components) {
    reset();
    width_ = width;
    dstWidth_ = dstWidth;
    components_ = components;
    if (width_ == dstWidth_)
        return true;
    columns_.reset(new (std::nothrow) ScaleColumn[std::size_t(dstWidth_)]);
    if (!columns_)
        return false;
    ScaleColumn* column = columns_.get();
    if (width_ > dstWidth_) {
        // Box filter: a source pixel supplies dstWidth units, an output
        // pixel takes width units. A pixel that straddles two output pixels
        // gives the units its output pixel still lacks (need) to it and the
        // rest to the next; one that fills its output pixel exactly or lies
        // inside gives all to it.
        shrink_.columns = columns_.get();
        shrink_.width = width_;
        shrink_.dstWidth = dstWidth_;
        shrink_.reciprocal = reciprocalOf(width_);
        std::int64_t need = width_;
        std::int32_t previous = -1, longest = 0;
        for (std::int32_t x = 0; x < width_; ++x) {
            if (need > dstWidth_) {
                need -= dstWidth_;
                continue;
            }
            column->source = x;
            column->weight = std::uint32_t(need);
            ++column;
            need += std::int64_t(width_) - dstWidth_;
            longest = std::max(longest, x - previous);
            previous = x;
        }
        shrink_.longest = longest;
        planShrinkVectors(longest);
        return true;
    }
    // Enlarging: where an output pixel falls between two source pixels, the
    // two are blended by the share of the first.
    const std::int32_t last = width_ - 1;
    std::int32_t source = 0;
    std::int64_t supply = dstWidth_;
    for (std::int32_t x = 0; x < dstWidth_; ++x, ++column) {
        if (supply >= width_) {
            column->source = column->next = source;
            column->weight = 1024;
            supply -= width_;
            if (supply == 0) {
                source = std::min(source + 1, last);
                supply = dstWidth_;
            }
        } else {
            column->source = source;
            column->next = std::min(source + 1, last);
            column->weight = std::uint32_t(supply * 1024 / width_);
            source = column->next;
            supply = dstWidth_ - (width_ - supply);
        }
    }
    return true;
}

void RowScaler::planShrinkVectors(std::int32_t longest) {
    shrink_.magic = 0;
    shrink_.shift = 0;
    // A 16-bit lane sums at most 128 pixels of 255, a 16-bit weight is at
    // most 32767; the magic number is below 2^32 for widths up to 2^23, and
    // with the shift 8 + 2 log2(width) the product's top bits are the
    // quotient for every sum below 256 x width (as reciprocalOf's).
    if (components_ == 1 || longest > 128 || dstWidth_ > 32767 || width_ > (1 << 23))
        return;
    const Division division = divisionBy(width_);
    shrink_.shift = division.shift;
    shrink_.magic = division.magic;
}

template <int Components>
void RowScaler::scaleOf(const std::uint8_t* src, std::uint8_t* out) const {
    constexpr int kChannels = Components == 1 ? 1 : 3;
    // Where output channel ch lies in a source pixel.
    constexpr int kOffset[3] = {kChannels == 1 ? 0 : 2, 1, 0};
    if (width_ == dstWidth_) {
        const std::uint8_t* const end = src + std::size_t(width_) * Components;
        for (; src < end; src += Components, out += kChannels) {
#pragma GCC unroll 3
            for (int ch = 0; ch < kChannels; ++ch)
                out[ch] = src[kOffset[ch]];
        }
        return;
    }
    if (width_ > dstWidth_) {
        shrinkRow<Components>(src, out, shrink_);
        return;
    }
    const ScaleColumn* column = columns_.get();
    for (const ScaleColumn* const end = column + dstWidth_; column < end;
         ++column, out += kChannels) {
        const std::uint8_t* first = src + std::size_t(column->source) * Components;
        const std::uint8_t* next = src + std::size_t(column->next) * Components;
        const std::uint32_t w = column->weight;
#pragma GCC unroll 3
        for (int ch = 0; ch < kChannels; ++ch)
            out[ch] = std::uint8_t((first[kOffset[ch]] * w + next[kOffset[ch]] * (1024 - w)) >> 10);
    }
}

void RowScaler::scale(const std::uint8_t* src, std::uint8_t* out) const {
    if (components_ == 1)
        scaleOf<1>(src, out);
    else if (components_ == 3)
        scaleOf<3>(src, out);
    else
        scaleOf<4>(src, out);
}

// Blocks of 32 bytes, as the compiler's cheap vectoriser takes only loops of
// a known multiple of the vector length; the restricted rows tell it that
// they do not overlap.
void addWeightedRow(std::uint32_t* __restrict sum, const std::uint8_t* __restrict row,
                    std::size_t n, std::int32_t weight) {
    // The product of two 16-bit values widened, which the vectoriser does
    // with 16-bit multiplications.
    const auto w = std::uint16_t(weight);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (std::size_t k = i; k < i + 32; ++k)
            sum[k] += std::uint32_t(std::uint16_t(row[k]) * w);
    }
    for (; i < n; ++i)
        sum[i] += std::uint32_t(std::uint16_t(row[i]) * w);
}

void finishWeightedRow(std::uint8_t* __restrict out, std::uint32_t* __restrict sum,
                       const std::uint8_t* __restrict row, std::size_t n, std::int32_t weight,
                       std::int32_t rest) {
    const auto w = std::uint16_t(weight), r = std::uint16_t(rest);
    const auto finish = [w, r](std::uint8_t& o, std::uint32_t& s, std::uint8_t byte) {
        const auto v = std::uint16_t(byte);
        o = std::uint8_t((s + std::uint32_t(v * w) + 512) >> 10);
        s = std::uint32_t(v * r);
    };
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (std::size_t k = i; k < i + 32; ++k)
            finish(out[k], sum[k], row[k]);
    }
    for (; i < n; ++i)
        finish(out[i], sum[i], row[i]);
}

}  // namespace vistrel
