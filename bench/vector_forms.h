// The form of a kernel a benchmark times, from its first argument: the
// plain loop (0) or the SSE2 form (1), which a build without SSE2 skips.
#pragma once

#include <benchmark/benchmark.h>

#include "engine/core/vectors.h"

// False, the benchmark to return at once, for a form the build lacks.
inline bool timedForm(benchmark::State& state, bool& sse2) {
    sse2 = state.range(0) != 0;
#if !VISTREL_SSE2
    if (sse2) {
        state.SkipWithError("no SSE2");
        return false;
    }
#endif
    return true;
}
