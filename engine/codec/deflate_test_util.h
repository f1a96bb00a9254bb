// zlib-deflated bytes, for the tests of the folders that build Flate-encoded
// stream data (their test programs link zlib).
#pragma once

#include <zlib.h>

#include <string>

namespace vistrel::testing {

inline std::string deflate(const std::string& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 9);
    out.resize(size);
    return out;
}

}  // namespace vistrel::testing
