// The CMap reader: the input is a CMap's text, read as an embedded CMap
// and as a /ToUnicode map; every name usecmap gives reads the input again
// (so that nesting and cycles are taken to the depth limit). The input's
// bytes are then cut into codes by the CMap, each mapped to its CID and its
// Unicode text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/font/cmap.h"

using namespace vistrel;

namespace {

class SelfLibrary final : public CMapLibrary {
public:
    explicit SelfLibrary(std::span<const uint8_t> data) : data_(data) {}
    bool read(std::string_view, std::vector<uint8_t>& data) override {
        data.assign(data_.begin(), data_.end());
        return true;
    }

private:
    std::span<const uint8_t> data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    SelfLibrary library(input);
    const auto cmap = CMap::read(input, &library);
    if (!cmap)
        return 0;
    std::u16string text;
    for (size_t pos = 0; pos < input.size();) {
        const CharCode code = cmap->cut(input, pos);
        (void)cmap->cid(code);
        if (text.size() < 4096)
            cmap->unicode(code.code, text);
    }
    return 0;
}
