/*
 * Truncates toward zero, then converts the result through toInt64.
 */
#include "engine/font/cover_span.h"

#include <cmath>

namespace vistrel {

std::int64_t truncatedOutside(double v) {
    return toInt64(std::trunc(v));
}

}  // namespace vistrel
