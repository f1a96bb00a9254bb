// The glyph widths of a CID-keyed font: /W (runs "c [w1 w2 ...]" and
// ranges "first last w") over the default /DW (1000 when absent), kept as
// ranges by CID that do not overlap: a later entry for a CID wins over an
// earlier one. The vertical metrics of vertical writing come the same way
// from /W2 (runs "c [w1y vx vy ...]" and ranges "first last w1y vx vy")
// over /DW2 ([vy w1y], [880 -1000] when absent, with vx half the CID's
// width).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel {

class PdfArray;
class PdfDict;

// A CID's metrics in vertical writing, in em units: the advance along y
// (negative: down the column) and the position vector from the glyph's
// horizontal origin to its vertical one.
struct VerticalMetrics {
    double w1 = -1.0;
    double vx = 0.5;
    double vy = 0.88;
};

class CidWidths {
public:
    // At most this many entries of /W are kept.
    static constexpr std::size_t kMaxEntries = std::size_t(1) << 22;

    // Reads /W, /DW, /W2 and /DW2 of a descendant font dictionary (null:
    // all the defaults). Each of /W and /W2 keeps at most kMaxEntries.
    void read(const PdfDict* descendant);
    // The width of a CID in em units (thousandths of the font size).
    double width(std::uint32_t cid) const;
    // The vertical metrics of a CID.
    VerticalMetrics vertical(std::uint32_t cid) const;

private:
    struct Range {
        std::uint32_t low;
        std::uint32_t high;
        double width;
    };
    struct VerticalRange {
        std::uint32_t low;
        std::uint32_t high;
        VerticalMetrics metrics;
    };
    void readVertical(const PdfDict& descendant);

    std::vector<Range> ranges_;
    double defaultWidth_ = 1.0;
    std::vector<VerticalRange> verticals_;
    // vx of the default is not used: it is half the CID's width.
    VerticalMetrics defaultVertical_;
};

}  // namespace vistrel
