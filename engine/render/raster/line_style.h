// How lines are drawn: dash pattern in pixels, cap, join, width, miter limit.
#pragma once

#include <cstdint>

#include "engine/core/allocator.h"
#include "platform/gdi/dash_pattern.h"

namespace vistrel {

struct LineStyle {
    VISTREL_POOLED_CLASS(LineStyle)

    win::DashPattern dash;  // solid by default
    std::int32_t cap = 0;
    std::int32_t join = 0;
    double width = 1.0;
    double miterLimit = 10.0;
};

}  // namespace vistrel
