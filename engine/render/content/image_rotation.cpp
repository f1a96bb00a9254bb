#include "engine/render/content/image_rotation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vistrel {

void rasteriseRotated(const std::int64_t edge[4], const DibPixels& source, const DibPixels& box,
                      std::int64_t x0, std::int64_t y0, bool blend) {
    const std::int64_t a = edge[0], b = edge[1], c = edge[2], d = edge[3];
    std::int64_t det = a * d - b * c;
    if (det == 0)
        det = 1;
    const std::int64_t w = std::max(source.width - 1, 1), h = std::max(source.height - 1, 1);
    // Source coordinates as fractions u * det, v * det of the unit square,
    // kept with a positive denominator.
    const std::int64_t sign = det < 0 ? -1 : 1;
    det *= sign;
    const std::int64_t uStepX = sign * d * w, uStepY = -sign * c * w;
    const std::int64_t vStepX = -sign * b * h, vStepY = sign * a * h;
    // Blends follow the source axis the walk along a destination row moves
    // fastest on.
    const bool alongRows = std::llabs(uStepX) >= std::llabs(vStepX);
    const int px = source.bytesPerPixel;
    // A coordinate as q * det + r with 0 <= r < det; stepping it adds the
    // step's q and r, with a carry, so that the walk needs no division.
    struct Fraction {
        std::int64_t q, r;
        void step(const Fraction& by, std::int64_t det) {
            q += by.q;
            r += by.r;
            if (r >= det) {
                r -= det;
                ++q;
            }
        }
    };
    auto split = [det](std::int64_t n) {
        std::int64_t q = n / det;
        if (n % det != 0 && n < 0)
            --q;
        return Fraction{q, n - q * det};
    };
    // r * 1024 / det by a multiplication, corrected to the exact quotient.
    const double perUnit = 1024.0 / double(det);
    auto weightOf = [det, perUnit](std::int64_t r) {
        std::int64_t weight = std::int64_t(double(r) * perUnit);
        while (weight > 0 && weight * det > r * 1024)
            --weight;
        while ((weight + 1) * det <= r * 1024)
            ++weight;
        return std::int32_t(weight);
    };
    const Fraction uStep = split(uStepX), vStep = split(vStepX);
    for (std::int32_t row = 0; row < box.height; ++row) {
        std::uint8_t* out = box.row(row);
        const std::int64_t y = y0 + row;
        Fraction u = split(uStepX * x0 + uStepY * y);
        Fraction v = split(vStepX * x0 + vStepY * y);
        for (std::int32_t col = 0; col < box.width; ++col, u.step(uStep, det), v.step(vStep, det)) {
            std::int64_t sx = u.q, sy = v.q;
            // Pixels of the parallelogram's far edges map up to one pixel
            // past the source: they take the edge's pixel. Beyond that the
            // source lies outside and nothing is written.
            if (sx < -1 || sy < -1 || sx > source.width || sy > source.height)
                continue;
            const bool before = alongRows ? sx < 0 : sy < 0;
            sx = std::clamp<std::int64_t>(sx, 0, source.width - 1);
            sy = std::clamp<std::int64_t>(sy, 0, source.height - 1);
            const std::uint8_t* p = source.row(source.height - 1 - std::int32_t(sy)) + sx * px;
            std::uint8_t* q = out + std::size_t(col) * px;
            const bool border = sx + 1 >= source.width || sy + 1 >= source.height;
            // Before the first source pixel the blend takes that pixel alone.
            if (!blend || border || before) {
                std::memcpy(q, p, std::size_t(px));
                continue;
            }
            const std::uint8_t* n = alongRows ? p + px : p - source.stride;
            const std::int32_t weight = weightOf(alongRows ? u.r : v.r);
            for (int ch = 0; ch < px; ++ch)
                q[ch] = std::uint8_t((p[ch] * (1024 - weight) + n[ch] * weight) >> 10);
        }
    }
}

}  // namespace vistrel
