// The glyph widths of a CID-keyed font: /W (runs "c [w1 w2 ...]" and
// ranges "first last w") over the default /DW (1000 when absent), kept as
// ranges by CID that do not overlap: a later entry for a CID wins over an
// earlier one. Not used by the renderers yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel {

class PdfArray;
class PdfDict;

class CidWidths {
public:
    // At most this many entries of /W are kept.
    static constexpr std::size_t kMaxEntries = std::size_t(1) << 22;

    // Reads /W and /DW of a descendant font dictionary (null: all 1000).
    void read(const PdfDict* descendant);
    // The width of a CID in em units (thousandths of the font size).
    double width(std::uint32_t cid) const;

private:
    struct Range {
        std::uint32_t low;
        std::uint32_t high;
        double width;
    };
    std::vector<Range> ranges_;
    double defaultWidth_ = 1.0;
};

}  // namespace vistrel
