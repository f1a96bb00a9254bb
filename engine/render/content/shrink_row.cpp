#include "engine/render/content/shrink_row.h"

#include <cstring>

#if VISTREL_SSE2
#include <emmintrin.h>
#endif

namespace vistrel {

template <int Components>
void shrinkRowPlain(const std::uint8_t* src, std::uint8_t* out, const ShrinkPlan& plan) {
    constexpr int kChannels = Components == 1 ? 1 : 3;
    // Where output channel ch lies in a source pixel.
    constexpr int kOffset[3] = {kChannels == 1 ? 0 : 2, 1, 0};
    const std::uint64_t units = std::uint64_t(plan.dstWidth);
    const std::uint64_t divisor = std::uint64_t(plan.width), half = divisor / 2;
    const std::uint64_t reciprocal = plan.reciprocal;
    std::uint64_t rest[kChannels] = {};
    const std::uint8_t* inside = src;
    for (const ScaleColumn *column = plan.columns, *end = column + plan.dstWidth; column < end;
         ++column, out += kChannels) {
        const std::uint8_t* last = src + std::size_t(column->source) * Components;
        std::uint64_t sum[kChannels] = {};
        for (; inside < last; inside += Components) {
#pragma GCC unroll 3
            for (int ch = 0; ch < kChannels; ++ch)
                sum[ch] += inside[kOffset[ch]];
        }
        inside = last + Components;
        const std::uint64_t need = column->weight;
#pragma GCC unroll 3
        for (int ch = 0; ch < kChannels; ++ch) {
            const std::uint64_t v = last[kOffset[ch]];
            const std::uint64_t total = rest[ch] + sum[ch] * units + v * need + half;
            out[ch] = std::uint8_t(reciprocal ? (total * reciprocal) >> kReciprocalShift
                                              : total / divisor);
            rest[ch] = v * (units - need);
        }
    }
}

template void shrinkRowPlain<1>(const std::uint8_t*, std::uint8_t*, const ShrinkPlan&);
template void shrinkRowPlain<3>(const std::uint8_t*, std::uint8_t*, const ShrinkPlan&);
template void shrinkRowPlain<4>(const std::uint8_t*, std::uint8_t*, const ShrinkPlan&);

#if VISTREL_SSE2
// The plain loop's sums with a source pixel's channels in the 16-bit lanes
// of a vector: the sums of its pixels up to and with the one that completes
// it (S) and that pixel (v) pair up, so that one multiply-add gives S x
// dstWidth - v x (units of v it leaves to the next); the units left by the
// pixel before come on top, as do half the width, and the magic number
// divides. A pixel is read as four bytes, the row's last one as its three.
template <int Components>
void shrinkColourRowSse2(const std::uint8_t* src, std::uint8_t* out, const ShrinkPlan& plan) {
    const auto widen = [](std::uint32_t v) {
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
    };
    const auto pixel = [&](const std::uint8_t* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return widen(v);
    };
    const auto lastOfRow = [&](const std::uint8_t* p) {
        return widen(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16);
    };
    const auto units = std::uint32_t(plan.dstWidth);
    const __m128i half = _mm_set1_epi32(plan.width / 2);
    const __m128i magic = _mm_set1_epi32(int(plan.magic));
    const __m128i shift = _mm_cvtsi32_si128(plan.shift);
    const std::uint8_t* const lastPixel = src + std::size_t(plan.width - 1) * Components;
    const std::uint8_t* inside = src;
    __m128i rest = _mm_setzero_si128();
    for (const ScaleColumn *column = plan.columns, *end = column + plan.dstWidth; column < end;
         ++column, out += 3) {
        const std::uint8_t* last = src + std::size_t(column->source) * Components;
        __m128i sum = _mm_setzero_si128();
        // Two pixels a read, the second's channels shifted onto the first's.
        for (; inside + Components < last; inside += 2 * Components) {
            std::int64_t two;
            std::memcpy(&two, inside, sizeof two);
            const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi64_si128(two), _mm_setzero_si128());
            sum = _mm_add_epi16(sum, _mm_add_epi16(v, _mm_srli_si128(v, 2 * Components)));
        }
        if (inside < last)
            sum = _mm_add_epi16(sum, pixel(inside));
        inside = last + Components;
        const __m128i v = Components == 4 || last < lastPixel ? pixel(last) : lastOfRow(last);
        const __m128i paired = _mm_unpacklo_epi16(_mm_add_epi16(sum, v), v);
        const std::uint32_t left = units - column->weight;
        const __m128i weights = _mm_set1_epi32(int((units & 0xFFFF) | ((0u - left) << 16)));
        const __m128i total =
            _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(paired, weights), rest), half);
        rest = _mm_madd_epi16(paired, _mm_set1_epi32(int(left << 16)));
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(total, magic), shift);
        const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(total, 32), magic), shift);
        __m128i q = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
        // Blue, green, red: the source's third, second and first channel.
        q = _mm_shuffle_epi32(q, _MM_SHUFFLE(3, 0, 1, 2));
        q = _mm_packs_epi32(q, q);
        q = _mm_packus_epi16(q, q);
        const auto bytes = std::uint32_t(_mm_cvtsi128_si32(q));
        std::memcpy(out, &bytes, 3);
    }
}

template void shrinkColourRowSse2<3>(const std::uint8_t*, std::uint8_t*, const ShrinkPlan&);
template void shrinkColourRowSse2<4>(const std::uint8_t*, std::uint8_t*, const ShrinkPlan&);

namespace {

// 16 set bytes and 16 clear ones: read from 16 - n, the mask of a read's
// first n bytes.
constexpr std::uint8_t kLeadingBytes[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

}  // namespace

// The plain loop's sum without its branches: an output pixel's source
// pixels, up to and with the one that completes it, are read as 16 bytes,
// those beyond masked off and the rest added by a sum of absolute
// differences from zero. With that sum S and the completing pixel v, the
// total is S x dstWidth - v x (units of v left to the next) plus the units
// left by the pixel before and half the width, as in the plain loop. The
// columns whose read would pass the row's end take the plain loop's form.
void shrinkGreyRowSse2(const std::uint8_t* src, std::uint8_t* out, const ShrinkPlan& plan) {
    const std::uint64_t units = std::uint64_t(plan.dstWidth);
    const std::uint64_t divisor = std::uint64_t(plan.width), half = divisor / 2;
    const std::uint64_t reciprocal = plan.reciprocal;
    const auto divide = [=](std::uint64_t total) {
        return std::uint8_t(reciprocal ? (total * reciprocal) >> kReciprocalShift
                                       : total / divisor);
    };
    const std::size_t width = std::size_t(plan.width);
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t rest = 0;
    std::size_t inside = 0;
    const ScaleColumn *column = plan.columns, *const end = column + plan.dstWidth;
    for (; column < end && inside + 16 <= width; ++column, ++out) {
        const std::size_t last = std::size_t(column->source);
        const std::size_t count = last + 1 - inside;
        const __m128i bytes =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + inside)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                              kLeadingBytes + kGreyVectorColumn - count)));
        const __m128i halves = _mm_sad_epu8(bytes, zero);
        const auto sum = std::uint64_t(std::uint32_t(
            _mm_cvtsi128_si32(_mm_add_epi32(halves, _mm_srli_si128(halves, 8)))));
        const std::uint64_t left = std::uint64_t(src[last]) * (units - column->weight);
        *out = divide(rest + sum * units - left + half);
        rest = left;
        inside = last + 1;
    }
    for (; column < end; ++column, ++out) {
        const std::size_t last = std::size_t(column->source);
        std::uint64_t sum = 0;
        for (; inside < last; ++inside)
            sum += src[inside];
        inside = last + 1;
        const std::uint64_t v = src[last], need = column->weight;
        *out = divide(rest + sum * units + v * need + half);
        rest = v * (units - need);
    }
}
#endif

}  // namespace vistrel
