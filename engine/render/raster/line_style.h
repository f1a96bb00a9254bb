// How lines are drawn: dash lengths in pixels, cap, join, width, miter limit.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/allocator.h"

namespace vistrel {

struct LineStyle {
    VISTREL_POOLED_CLASS(LineStyle)

    std::vector<std::int32_t> dashes;  // empty: solid
    // The same list in fractions of a pixel as the dash walks follow it, so
    // that a pattern that is no whole number of pixels keeps its places
    // along a line: dashes that continue each other (one starting within a
    // pixel of the start of one shorter than a pixel, or where one ends)
    // joined.
    std::vector<double> exactDashes;
    std::int32_t cap = 0;
    std::int32_t join = 0;
    double width = 1.0;
    double miterLimit = 10.0;
};

}  // namespace vistrel
