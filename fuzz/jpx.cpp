// JPXDecode through OpenJPEG: the first byte chooses the way the data is
// read, the second the output asked for (a resolution halved up to seven
// times, half or double the size, one component, colour divided by the
// opacity); the rest is the JPEG 2000 data. After the rows, a row's opacity
// and a row's samples as decoded are read.
#include <cstdint>
#include <memory>

#include "engine/codec/jpx_decode.h"
#include "fuzz/fuzz_input.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const uint8_t how = input.byte();
    const uint8_t output = input.byte();
    MemoryInputStream encoded(input.data(), input.size());
    JpxDecodeStream filter(&encoded, std::make_unique<FilterParams>());
    if (filter.open()) {
        int32_t width = filter.width();
        int32_t height = filter.height();
        if (output & 8) {
            width = (width + 1) / 2;
            height = (height + 1) / 2;
        } else if (output & 16) {
            width = width * 2 > 4096 ? width : width * 2;
        }
        filter.setOutput(width, height, (output & 32) ? 1 : 0, output & 7, (output & 64) != 0);
    }
    fuzz::drain(filter, size_t(1) << 24, how);
    uint8_t alpha[64];
    if (filter.width() <= 64)
        filter.readAlphaRow(0, alpha);
    // The last row's samples as decoded, as colour keys read them.
    uint32_t samples[256];
    filter.readSampleRow(filter.height() - 1, samples, 256);
    filter.close();
    return 0;
}
