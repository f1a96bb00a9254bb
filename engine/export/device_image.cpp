#include "engine/export/device_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/export/four_levels.h"
#include "engine/export/grey16_row.h"
#include "engine/export/grey_row.h"

namespace vistrel {

const std::array<PreviewColor, 16> kPreview16 = {{
    {0, 0, 0},
    {8, 8, 0},
    {16, 16, 8},
    {24, 28, 16},
    {33, 36, 24},
    {41, 44, 24},
    {49, 56, 33},
    {57, 65, 41},
    {66, 83, 49},
    {74, 85, 49},
    {82, 93, 57},
    {90, 101, 66},
    {99, 113, 74},
    {107, 121, 74},
    {115, 130, 82},
    {123, 140, 99},
}};

const std::array<PreviewColor, 4> kPreview4 = {{
    {123, 140, 90},
    {82, 94, 60},
    {41, 47, 30},
    {0, 0, 0},
}};

namespace {

// The page is worked through in bands of rows copied into a canvas of about
// this many bytes, which stays in the processor's cache.
constexpr std::size_t kBandBytes = 256 * 1024;

// A memory device context compatible with another one (the screen for none)
// holding a top-down 32-bit DIB section of width x rows pixels: 32 bits as
// the page bitmaps the control renders into have, so that copying rows in
// and out moves the bytes as they are.
class Band {
public:
    Band(win::HDC compatibleWith, int32_t width, int32_t rows) {
        dc_ = win::CreateCompatibleDC(compatibleWith);
        if (!dc_)
            return;
        win::BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(win::BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -rows;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = win::BI_RGB;
        void* bits = nullptr;
        bitmap_ = win::CreateDIBSection(dc_, &info, win::DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap_ || !bits)
            return;
        old_ = win::SelectObject(dc_, bitmap_);
        bits_ = static_cast<std::uint8_t*>(bits);
        width_ = width;
        rows_ = rows;
    }
    ~Band() {
        if (old_)
            win::SelectObject(dc_, old_);
        if (bitmap_)
            win::DeleteObject(bitmap_);
        if (dc_)
            win::DeleteDC(dc_);
    }
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    explicit operator bool() const { return bits_ != nullptr; }
    int32_t rows() const { return rows_; }
    // Pixels of a row: blue, green, red and a byte the copy out leaves 0.
    std::uint8_t* row(int32_t y) const { return bits_ + std::size_t(y) * std::size_t(width_) * 4; }

    // Copies `rows` rows of the page held by source, from row top on, into
    // the band; where the page does not reach, the band is black, as a new
    // bitmap is.
    bool copyIn(win::HDC source, int32_t top, int32_t rows) const {
        std::memset(bits_, 0, std::size_t(rows) * std::size_t(width_) * 4);
        return win::BitBlt(dc_, 0, 0, width_, rows, source, 0, top, win::SRCCOPY) != 0;
    }
    // Shows the first `rows` rows of the band from row top on in target.
    bool copyOut(win::HDC target, int32_t top, int32_t rows) const {
        return win::BitBlt(target, 0, top, width_, rows, dc_, 0, 0, win::SRCCOPY) != 0;
    }

private:
    win::HDC dc_;
    win::HBITMAP bitmap_;
    win::HGDIOBJ old_;
    std::uint8_t* bits_ = nullptr;
    int32_t width_ = 0;
    int32_t rows_ = 0;
};

// The rows of a band for a page of width x height pixels.
int32_t bandRows(int32_t width, int32_t height) {
    const std::size_t rows = std::max<std::size_t>(kBandBytes / (std::size_t(width) * 4), 1);
    return int32_t(std::min<std::size_t>(rows, std::size_t(height)));
}

// Calls work(top, rows) for the bands of `rows` rows of a page of `height`
// rows, top to bottom, as long as it returns true.
template <typename Work>
bool eachBand(int32_t height, int32_t rows, Work work) {
    for (int32_t top = 0; top < height; top += rows) {
        if (!work(top, std::min(rows, height - top)))
            return false;
    }
    return true;
}

// The 8-bit greys of the rows of a page, counted.
class GreyPass {
public:
    void row(const std::uint8_t* px, std::uint8_t* out, int32_t n) {
        int32_t x = 0;
        while (x + 8 <= n)
            x = greyBlocks(px, out, n, x, run_, counter_);
        for (; x < n; ++x) {
            out[x] = std::uint8_t(weightedSum(px + std::size_t(x) * 4) >> 10);
            counter_.add(out[x]);
        }
    }
    // Counts n pixels of one grey that were not read.
    void addKnown(std::uint8_t grey, std::uint32_t n) { counter_.addRun(grey, n); }
    void addTo(std::uint32_t* histogram) { counter_.addTo(histogram); }

private:
    GreyCounter counter_;
    GreyRun run_;
};

// A preview colour as the four bytes of a band pixel, the fourth 0 (as a
// copy into a 24-bit bitmap and back leaves it), to be stored at once.
std::uint32_t bandPixel(const PreviewColor& c) {
    const std::uint8_t bytes[4] = {c.blue, c.green, c.red, 0};
    std::uint32_t pixel;
    std::memcpy(&pixel, bytes, 4);
    return pixel;
}

// Packs a row of the device values valueAt(x) of Bits bits (2 or 4), the
// first in the most significant bits of its byte, the unused bits of the
// last byte 0; returns the end of the packed row.
template <int Bits, typename ValueAt>
std::uint8_t* packRow(int32_t width, std::uint8_t* out, ValueAt valueAt) {
    constexpr int kPerByte = 8 / Bits;
    int32_t x = 0;
    for (; x + kPerByte <= width; x += kPerByte) {
        unsigned byte = 0;
        for (int k = 0; k < kPerByte; ++k)
            byte = byte << Bits | valueAt(x + k);
        *out++ = std::uint8_t(byte);
    }
    if (x < width) {
        unsigned byte = 0;
        for (int k = 0; k < kPerByte; ++k)
            byte = byte << Bits | (x + k < width ? valueAt(x + k) : 0u);
        *out++ = std::uint8_t(byte);
    }
    return out;
}

// The columns [left, right) and rows [top, bottom) of a page that may differ
// from white: the drawn rectangle clipped to the page, the whole page when
// none is given. Empty (left == right or top == bottom) when nothing may.
struct DrawnArea {
    int32_t left, top, right, bottom;

    DrawnArea(const win::RECT* drawn, int32_t width, int32_t height) {
        if (!drawn) {
            left = top = 0;
            right = width;
            bottom = height;
            return;
        }
        left = int32_t(std::clamp<long long>(drawn->left, 0, width));
        right = int32_t(std::clamp<long long>(drawn->right, left, width));
        top = int32_t(std::clamp<long long>(drawn->top, 0, height));
        bottom = int32_t(std::clamp<long long>(drawn->bottom, top, height));
        if (left == right)
            top = bottom;
    }
    bool holdsRow(int32_t y) const { return y >= top && y < bottom; }
};

// The 8-bit greys of the page held by source (or reached straight through
// direct) into grey, counted in histogram when given; pixels outside area
// are white and not read.
bool greyPage(win::HDC source, const PagePixels* direct, int32_t width, int32_t height,
              std::uint8_t* grey, std::uint32_t* histogram, const DrawnArea& area) {
    GreyPass pass;
    // A row of the page whose pixels are px (null when not read).
    const auto greyRow = [&](int32_t y, const std::uint8_t* px, std::uint8_t* out) {
        if (!area.holdsRow(y)) {
            std::memset(out, kWhiteGrey, std::size_t(width));
            pass.addKnown(kWhiteGrey, std::uint32_t(width));
            return;
        }
        std::memset(out, kWhiteGrey, std::size_t(area.left));
        std::memset(out + area.right, kWhiteGrey, std::size_t(width - area.right));
        pass.addKnown(kWhiteGrey, std::uint32_t(width - (area.right - area.left)));
        pass.row(px + std::size_t(area.left) * 4, out + area.left, area.right - area.left);
    };
    std::uint8_t* out = grey;
    std::optional<PagePixels> reached;
    if (!direct && (reached = pagePixelsOf(source, width, height, false)))
        direct = &*reached;
    if (direct) {
        for (int32_t y = 0; y < height; ++y, out += width)
            greyRow(y, area.holdsRow(y) ? direct->row(y) : nullptr, out);
    } else {
        const Band band(source, width, bandRows(width, height));
        if (!band)
            return false;
        const bool done = eachBand(height, band.rows(), [&](int32_t top, int32_t rows) {
            if (!band.copyIn(source, top, rows))
                return false;
            for (int32_t y = 0; y < rows; ++y, out += width)
                greyRow(top + y, band.row(y), out);
            return true;
        });
        if (!done)
            return false;
    }
    if (histogram)
        pass.addTo(histogram);
    return true;
}

// Whether the n bytes at p all hold p[0].
bool uniformRow(const std::uint8_t* p, int32_t n) {
    return n < 2 || std::memcmp(p, p + 1, std::size_t(n - 1)) == 0;
}

// Stores n copies of a pixel from px on, eight at a time from a block of
// them (a copy of a known 32 bytes is two wide stores).
void fillPixels(std::uint8_t* px, int32_t n, std::uint32_t pixel) {
    std::uint32_t eight[8];
    std::fill(std::begin(eight), std::end(eight), pixel);
    int32_t x = 0;
    for (; x + 8 <= n; x += 8)
        std::memcpy(px + std::size_t(x) * 4, eight, sizeof eight);
    for (; x < n; ++x)
        std::memcpy(px + std::size_t(x) * 4, &pixel, 4);
}

// A packed byte of device values of Bits bits (2 or 4) that all hold v.
template <int Bits>
constexpr std::uint8_t uniformByte(unsigned v) {
    return std::uint8_t(Bits == 2 ? v * 0x55 : v * 0x11);
}

// Packs a row of width pixels of the one device value v, Bits bits (2 or 4)
// each, and with px paints the preview pixel of v into that row; returns the
// end of the packed row.
template <int Bits>
std::uint8_t* fillRow(unsigned v, int32_t width, std::uint8_t* out, const std::uint32_t* levelPixel,
                      std::uint8_t* px) {
    constexpr int kPerByte = 8 / Bits;
    const std::uint8_t byte = uniformByte<Bits>(v);
    std::memset(out, byte, std::size_t(width / kPerByte));
    out += width / kPerByte;
    if (const int rest = width % kPerByte)
        *out++ = std::uint8_t(byte & (0xFF << (8 - rest * Bits)));
    if (px)
        fillPixels(px, width, levelPixel[v]);
    return out;
}

// Packs a row of greys as the device values of Bits bits (2 or 4) that
// value gives them, and with px paints the preview pixels of those values
// (levelPixel) into that row; returns the end of the packed row. Eight
// pixels of one device value, as most of a page is, take one packed byte
// and one pixel for all.
template <int Bits>
std::uint8_t* mapRow(const std::uint8_t* in, int32_t width, std::uint8_t* out,
                     const std::uint8_t* value, const std::uint32_t* levelPixel, std::uint8_t* px,
                     const int32_t* cuts) {
    constexpr int kPerByte = 8 / Bits;
    // A row of one grey (the margins and the space between lines of a
    // page): its packed bytes and preview pixels are all alike.
    if (uniformRow(in, width))
        return fillRow<Bits>(value[in[0]], width, out, levelPixel, px);
    int32_t x = 0;
    if constexpr (Bits == 2) {
        if (cuts)
            x = mapFourLevels(in, width, out, cuts, levelPixel, px);
    }
    for (; x + 8 <= width; x += 8) {
        std::uint8_t v[8];
        const bool uniform = uniform8(in + x);
        if (uniform) {
            v[0] = value[in[x]];
        } else {
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                v[k] = value[in[x + k]];
        }
        if (uniform || uniform8(v)) {
            std::memset(out, uniformByte<Bits>(v[0]), 8 / kPerByte);
            out += 8 / kPerByte;
            if (px) {
                const std::uint32_t pixel = levelPixel[v[0]];
                for (int k = 0; k < 8; ++k)
                    std::memcpy(px + std::size_t(x + k) * 4, &pixel, 4);
            }
            continue;
        }
        out = packRow<Bits>(8, out, [&v](int32_t k) { return unsigned(v[k]); });
        if (px) {
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                std::memcpy(px + std::size_t(x + k) * 4, &levelPixel[v[k]], 4);
        }
    }
    const std::uint8_t* rest = in + x;
    out = packRow<Bits>(width - x, out,
                        [value, rest](int32_t i) { return unsigned(value[rest[i]]); });
    for (; px && x < width; ++x)
        std::memcpy(px + std::size_t(x) * 4, &levelPixel[value[in[x]]], 4);
    return out;
}

// mapRow for row y of a page whose greys outside area are white: the white
// rows, and the blocks of eight pixels left and right of area, are packed
// and painted without reading their greys.
template <int Bits>
std::uint8_t* mapAreaRow(const DrawnArea& area, int32_t y, const std::uint8_t* in, int32_t width,
                         std::uint8_t* out, const std::uint8_t* value,
                         const std::uint32_t* levelPixel, std::uint8_t* px, const int32_t* cuts) {
    const unsigned white = value[kWhiteGrey];
    if (!area.holdsRow(y))
        return fillRow<Bits>(white, width, out, levelPixel, px);
    // Whole blocks of eight pixels keep the packed bytes of the parts
    // apart.
    const int32_t left = area.left & ~7;
    const int32_t right = std::min(width, (area.right + 7) & ~7);
    out = fillRow<Bits>(white, left, out, levelPixel, px);
    out = mapRow<Bits>(in + left, right - left, out, value, levelPixel,
                       px ? px + std::size_t(left) * 4 : nullptr, cuts);
    return fillRow<Bits>(white, width - right, out, levelPixel,
                         px ? px + std::size_t(right) * 4 : nullptr);
}

// Maps every grey to the level of the first threshold not below it, packs
// the device values and, with a target (or pixels reached straight through
// direct), paints the device's colours into it. The greys outside area are
// white.
bool mapPage(const std::uint8_t* grey, std::uint8_t* packed, const std::uint8_t* thresholds,
             int32_t width, int32_t height, win::HDC target, const PagePixels* direct,
             std::uint16_t format, const DrawnArea& area) {
    const bool four = format == kColor4;
    const int n = four ? 3 : 15;
    // Device value of every grey, by its level (n above all thresholds),
    // and preview pixel of every device value.
    std::uint8_t value[256];
    for (int g = 0; g < 256; ++g) {
        int i = 0;
        while (i < n && g > thresholds[i])
            ++i;
        value[g] = std::uint8_t(n - i);
    }
    std::uint32_t pixel[16];
    for (int v = 0; v <= n; ++v)
        pixel[v] = bandPixel(four ? kPreview4[std::size_t(v)] : kPreview16[std::size_t(n - v)]);
    // The 4 levels are mapped sixteen greys at a time by their cuts.
    int32_t fourCuts[3];
    const int32_t* cuts = four && fourLevelCuts(value, fourCuts) ? fourCuts : nullptr;
    const std::uint8_t* in = grey;
    std::uint8_t* out = packed;
    std::optional<PagePixels> reached;
    if (!direct && target && (reached = pagePixelsOf(target, width, height, true)))
        direct = &*reached;
    if (direct) {
        for (int32_t y = 0; y < height; ++y, in += width) {
            std::uint8_t* px = direct->row(y);
            out = four ? mapAreaRow<2>(area, y, in, width, out, value, pixel, px, cuts)
                       : mapAreaRow<4>(area, y, in, width, out, value, pixel, px, cuts);
        }
        return true;
    }
    std::optional<Band> preview;
    if (target) {
        preview.emplace(target, width, bandRows(width, height));
        if (!*preview)
            return false;
    }
    return eachBand(height, preview ? preview->rows() : height, [&](int32_t top, int32_t rows) {
        for (int32_t y = 0; y < rows; ++y, in += width) {
            std::uint8_t* px = preview ? preview->row(y) : nullptr;
            out = four ? mapAreaRow<2>(area, top + y, in, width, out, value, pixel, px, cuts)
                       : mapAreaRow<4>(area, top + y, in, width, out, value, pixel, px, cuts);
        }
        return !preview || preview->copyOut(target, top, rows);
    });
}

// Slots of the found thresholds among 15, by how many were found (1 to 14).
constexpr int8_t kSlots15[14][14] = {
    {7},
    {4, 10},
    {3, 7, 11},
    {2, 5, 9, 12},
    {1, 4, 7, 10, 13},
    {1, 4, 7, 9, 11, 13},
    {1, 3, 5, 7, 9, 11, 13},
    {1, 3, 5, 7, 8, 9, 11, 13},
    {1, 3, 5, 6, 7, 8, 9, 11, 13},
    {1, 3, 4, 5, 6, 7, 8, 9, 11, 13},
    {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
};

// Valleys of the histogram: the middle between a change to falling and the
// next change to rising. Returns how many were written to found.
int findValleys(const std::uint32_t* h, int size, int* found) {
    enum { kNone, kRising, kFalling } direction = kNone;
    int start = 0;
    int count = 0;
    for (int i = 1; i < size; ++i) {
        if (h[i - 1] == h[i])
            continue;
        const auto now = h[i - 1] < h[i] ? kRising : kFalling;
        if (now != direction) {
            if (now == kFalling) {
                start = i;
            } else if (direction == kFalling) {
                found[count++] = (start + i) / 2;
            }
        }
        direction = now;
    }
    return count;
}

// convertToGrey16 on the page held by source or reached straight through
// direct. Pixels outside drawn are white: with pack their packed bytes and
// preview are had without reading them.
// With pack, the preview is painted back only with paintBack.
bool firstPass(win::HDC source, const PagePixels* direct, std::uint32_t* histogram,
               std::uint8_t* grey, int32_t width, int32_t height, bool pack, std::uint8_t* packed,
               const win::RECT* drawn, bool paintBack = true) {
    if (width < 1 || height < 1)
        return false;
    const DrawnArea area(drawn, width, height);
    if (!pack)
        return greyPage(source, direct, width, height, grey, histogram, area);
    // Preview pixels by 4-bit grey and by device value (15 less the grey).
    std::uint32_t pixel[16], byValue[16];
    for (int g = 0; g < 16; ++g)
        pixel[g] = bandPixel(kPreview16[std::size_t(g)]);
    for (int v = 0; v < 16; ++v)
        byValue[v] = pixel[15 - v];
    // The device value of white: its grey is 15.
    constexpr unsigned kWhiteValue = 0;
    std::uint8_t* out = packed;
    const auto packRow16 = [&](int32_t y, std::uint8_t* row) {
        std::uint8_t* painted = paintBack ? row : nullptr;
        if (!area.holdsRow(y)) {
            out = fillRow<4>(kWhiteValue, width, out, byValue, painted);
            return;
        }
        // Whole blocks of eight pixels keep the packed bytes of the parts
        // apart.
        const int32_t left = area.left & ~7;
        const int32_t right = std::min(width, (area.right + 7) & ~7);
        out = fillRow<4>(kWhiteValue, left, out, byValue, painted);
        const int32_t x = left + grey16Blocks(row + std::size_t(left) * 4, right - left, out, pixel,
                                              paintBack);
        // The row's last pixels, fewer than a block.
        std::uint8_t* rest = row + std::size_t(x) * 4;
        out = packRow<4>(right - x, out, [rest, &pixel, paintBack](int32_t i) {
            std::uint8_t* px = rest + std::size_t(i) * 4;
            const std::uint32_t g = weightedSum(px) >> 14;
            if (paintBack)
                std::memcpy(px, &pixel[g], 4);
            return 15 - g;
        });
        out = fillRow<4>(kWhiteValue, width - right, out, byValue,
                         painted ? painted + std::size_t(right) * 4 : nullptr);
    };
    std::optional<PagePixels> reached;
    if (!direct && (reached = pagePixelsOf(source, width, height, true)))
        direct = &*reached;
    if (direct) {
        for (int32_t y = 0; y < height; ++y)
            packRow16(y, direct->row(y));
        return true;
    }
    const Band band(source, width, bandRows(width, height));
    if (!band)
        return false;
    return eachBand(height, band.rows(), [&](int32_t top, int32_t rows) {
        if (!band.copyIn(source, top, rows))
            return false;
        for (int32_t y = 0; y < rows; ++y)
            packRow16(top + y, band.row(y));
        return !paintBack || band.copyOut(source, top, rows);
    });
}

// convertPageImage on the page held by source or reached straight through
// direct.
bool convertImage(win::HDC source, const PagePixels* direct, DeviceImage& image, bool paintBack) {
    const win::RECT* drawn = image.drawn ? &*image.drawn : nullptr;
    if (image.format == kColor16) {
        return firstPass(source, direct, nullptr, image.grey, image.width, image.height, true,
                         image.packed, drawn, paintBack);
    }
    if (image.format == kColor16a)
        image.format = kColor16;
    image.histogram.fill(0);
    if (!firstPass(source, direct, image.histogram.data(), image.grey, image.width, image.height,
                   false, nullptr, drawn)) {
        return false;
    }
    const auto thresholds =
        reducePalette(image.histogram.data(), 256,
                      std::uint64_t(image.width) * std::uint64_t(image.height), image.format - 1);
    if (!thresholds)
        return false;
    image.thresholds = *thresholds;
    return mapPage(image.grey, image.packed, image.thresholds.data(), image.width, image.height,
                   paintBack ? source : win::HDC{}, paintBack ? direct : nullptr, image.format,
                   DrawnArea(drawn, image.width, image.height));
}

}  // namespace

bool convertToGrey16(win::HDC source, std::uint32_t* histogram, std::uint8_t* grey, int32_t width,
                     int32_t height, bool pack, std::uint8_t* packed, const win::RECT* drawn) {
    return firstPass(source, nullptr, histogram, grey, width, height, pack, packed, drawn);
}

std::optional<std::array<std::uint8_t, 15>> reducePalette(std::uint32_t* h, int size,
                                                          std::uint64_t pixels, int n) {
    if (n > size || (n != 3 && n != 15) || size > 256)
        return std::nullopt;

    // Every counter becomes its share of the page in tenths of a percent.
    const double tenth = double(pixels) * 0.001;
    for (int i = 0; i < size; ++i) {
        if (pixels == 0) {
            h[i] = 0;
            continue;
        }
        const double share = std::trunc(h[i] / tenth + 0.5);
        h[i] = share >= 4294967295.0 ? UINT32_MAX : std::uint32_t(share);
    }

    int found[256];
    int k = findValleys(h, size, found);
    while (k > n) {
        for (int i = 0; i < size; ++i)
            h[i] = std::uint32_t(std::uint64_t(h[i]) * 99 / 100);
        k = findValleys(h, size, found);
    }

    std::array<std::uint8_t, 15> t{};
    if (k == 0) {
        for (int s = 0; s < n; ++s)
            t[s] = std::uint8_t((s + 1) * 256 / (n + 1));
        return t;
    }
    if (k == n) {
        for (int s = 0; s < n; ++s)
            t[s] = std::uint8_t(found[s]);
        return t;
    }

    // The found thresholds anchor fixed slots; the others are spread evenly
    // between the nearest anchors (slot -1 holds 0 and slot n 256).
    int anchor[16];
    for (int s = 0; s < n; ++s)
        anchor[s] = -1;
    if (n == 15) {
        for (int j = 0; j < k; ++j)
            anchor[kSlots15[k - 1][j]] = found[j];
    } else if (k == 1) {
        anchor[found[0] < 3 ? 0 : found[0] > 253 ? 2 : 1] = found[0];
    } else {
        anchor[0] = found[0];
        anchor[2] = found[1];
    }
    int below = -1;
    int belowValue = 0;
    for (int s = 0; s < n; ++s) {
        if (anchor[s] >= 0) {
            below = s;
            belowValue = anchor[s];
            t[s] = std::uint8_t(anchor[s]);
            continue;
        }
        int above = s + 1;
        while (above < n && anchor[above] < 0)
            ++above;
        const int aboveValue = above < n ? anchor[above] : 256;
        t[s] = std::uint8_t(belowValue + (aboveValue - belowValue) * (s - below) / (above - below));
    }
    return t;
}

bool mapToPalette(const std::uint8_t* grey, std::uint8_t* packed, const std::uint8_t* thresholds,
                  int32_t width, int32_t height, win::HDC target, std::uint16_t format,
                  const win::RECT* drawn) {
    if (width < 1 || height < 1)
        return false;
    return mapPage(grey, packed, thresholds, width, height, target, nullptr, format,
                   DrawnArea(drawn, width, height));
}

bool convertPageImage(win::HDC source, DeviceImage& image, bool paintBack) {
    return convertImage(source, nullptr, image, paintBack);
}

bool convertPagePixels(const PagePixels& pixels, DeviceImage& image, bool paintBack) {
    return convertImage(win::HDC{}, &pixels, image, paintBack);
}

std::optional<PagePixels> pagePixelsOf(win::HDC dc, int32_t width, int32_t height, bool painting) {
    win::DIBSECTION ds{};
    if (win::GetObject(win::GetCurrentObject(dc, win::OBJ_BITMAP), sizeof ds, &ds) !=
            int(sizeof ds) ||
        !ds.dsBm.bmBits || ds.dsBm.bmBitsPixel != 32 || ds.dsBm.bmWidth < width ||
        ds.dsBm.bmHeight < height) {
        return std::nullopt;
    }
    if (painting) {
        win::RECT visible;
        if (win::GetClipBox(dc, &visible) != win::SIMPLEREGION || visible.left > 0 ||
            visible.top > 0 || visible.right < width || visible.bottom < height) {
            return std::nullopt;
        }
    }
    PagePixels pixels;
    pixels.bits = static_cast<std::uint8_t*>(ds.dsBm.bmBits);
    pixels.stride = std::size_t(ds.dsBm.bmWidthBytes);
    pixels.topDown = ds.dsBmih.biHeight < 0;
    pixels.bitmapHeight = ds.dsBm.bmHeight;
    return pixels;
}

}  // namespace vistrel
