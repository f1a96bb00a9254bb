#include "engine/render/content/image_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/raster/device_color.h"

namespace vistrel {

namespace {

// v * 255 / (2^bits - 1) for the sample widths 1, 2 and 4.
struct WideningTables {
    std::uint8_t table[3][16];
    WideningTables() {
        const int widths[3] = {1, 2, 4};
        for (int t = 0; t < 3; ++t) {
            const int top = (1 << widths[t]) - 1;
            for (int v = 0; v <= top; ++v)
                table[t][v] = std::uint8_t(v * 255 / top);
        }
    }
};

const std::uint8_t* wideningTable(int bits) {
    static const WideningTables tables;
    return tables.table[bits == 1 ? 0 : bits == 2 ? 1 : 2];
}

// The eight bytes (0 or 255, first sample first) of every byte of 1-bit
// samples.
struct BitBytes {
    std::uint8_t bytes[256][8];
    BitBytes() {
        for (int v = 0; v < 256; ++v) {
            for (int k = 0; k < 8; ++k)
                bytes[v][k] = std::uint8_t(0 - ((v >> (7 - k)) & 1));
        }
    }
};

int roundByte(double v) {
    return int(v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

double clamp01(double v) {
    if (!(v > 0))
        return 0;
    return v < 1 ? v : 1;
}

// round(255 * videoTransfer(t)) without a power per call. Below 0.02 the
// curve is a line; from there on it rises with t, so the byte is the number
// of thresholds (the least t giving each byte 1 .. 255, found once with the
// curve itself) at or below t. A table over 4096 steps of t gives the count
// at each step's start; the few thresholds within a step are tested.
class VideoBytes {
public:
    VideoBytes() {
        constexpr double kStart = 0.02;
        auto byteAt = [](double t) { return roundByte(255 * videoTransfer(t)); };
        for (int v = 1; v <= 255; ++v) {
            // The least double from 0.02 on whose byte is v or more: near
            // where the curve reaches v - 0.5, then moved to the exact place.
            double t = std::pow(((v - 0.5) / 255 + 0.1) / 1.1, 1 / 0.45);
            if (!(t > kStart))
                t = kStart;
            while (byteAt(t) < v)
                t = std::nextafter(t, 2.0);
            while (t > kStart && byteAt(std::nextafter(t, 0.0)) >= v)
                t = std::nextafter(t, 0.0);
            threshold_[v] = t;
        }
        threshold_[0] = 0;
        int n = 0;
        for (int i = 0; i <= kSteps; ++i) {
            const double t = double(i) / kSteps;
            while (n < 255 && threshold_[n + 1] <= t)
                ++n;
            atStep_[i] = std::uint8_t(n);
        }
    }

    int operator()(double t) const {
        if (!(t >= 0.02))
            return roundByte(255 * videoTransfer(t));
        if (!(t < 1))
            return 255;
        int n = atStep_[int(t * kSteps)];
        while (n < 255 && threshold_[n + 1] <= t)
            ++n;
        return n;
    }

private:
    static constexpr int kSteps = 4096;
    double threshold_[256];
    std::uint8_t atStep_[kSteps + 1];
};

}  // namespace

void widen(std::uint8_t* row, std::size_t count, int bits) {
    const std::uint8_t* table = wideningTable(bits);
    if (bits == 1) {
        // Whole bytes from the end backwards: 8 samples each, in place.
        std::size_t i = count;
        const std::size_t whole = count / 8;
        for (std::size_t b = count % 8; b-- > 0;) {
            --i;
            row[i] = table[(row[whole] >> (7 - b)) & 1];
        }
        static const BitBytes eights;
        for (std::size_t byte = whole; byte-- > 0;)
            std::memcpy(row + byte * 8, eights.bytes[row[byte]], 8);
        return;
    }
    const unsigned mask = (1u << bits) - 1;
    for (std::size_t i = count; i-- > 0;) {
        const std::size_t bit = i * std::size_t(bits);
        const unsigned shift = unsigned(8 - bits - int(bit % 8));
        row[i] = table[(row[bit / 8] >> shift) & mask];
    }
}

std::uint32_t CmykToRgb::compute(int c8, int m8, int y8, int k8) const {
    const double k = k8 / 255.0;
    const double c = c8 * (1 - k) / 255 + k, m = m8 * (1 - k) / 255 + k, y = y8 * (1 - k) / 255 + k;
    int r, g, b;
    if (model == 1) {
        r = 255 - roundByte(255 * clamp01(1.09 * c + 0.14 * m + 0.16 * y));
        g = 255 - roundByte(255 * clamp01(0.49 * c + 0.87 * m + 0.21 * y));
        b = 255 - roundByte(255 * clamp01(0.25 * c + 0.65 * m + 0.76 * y));
    } else {
        static const VideoBytes videoByte;
        const double x1 = std::exp2(-5.38 * c - 0.48 * m - 0.98 * y);
        const double x2 = std::exp2(-3.71 * c - 2.94 * m - 0.58 * y);
        const double x3 = std::exp2(-0.7 * c - 3.29 * m - 4.5 * y);
        double lr, lg, lb;
        xyzToRgb(x1, x2, x3, lr, lg, lb);
        r = videoByte(lr);
        g = videoByte(lg);
        b = videoByte(lb);
    }
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16;
}

}  // namespace vistrel
