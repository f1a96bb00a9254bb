// JBIG2Decode through jbig2dec: the first byte chooses the way the data is
// read, the next two the length of the globals that follow (cut to what
// is there), then a row size asked for (0: the page's own); the rest is the
// image's embedded segments.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codec/jbig2_decode.h"
#include "fuzz/fuzz_input.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const uint8_t how = input.byte();
    const size_t globalsLength = std::min<size_t>(input.word(), input.size());
    std::vector<uint8_t> globals(input.data(), input.data() + globalsLength);
    for (size_t i = 0; i < globalsLength; ++i)
        input.byte();
    const uint8_t rowBytes = input.byte();
    MemoryInputStream encoded(input.data(), input.size());
    Jbig2DecodeStream filter(&encoded, std::make_unique<FilterParams>());
    filter.setGlobals(std::move(globals));
    if (rowBytes)
        filter.setRowBytes(rowBytes);
    fuzz::drain(filter, size_t(1) << 24, how);
    filter.close();
    return 0;
}
