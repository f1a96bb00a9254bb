// The counts of lit pixels (bytes whose top bit is set) in the F x F blocks
// of F rows of a glyph bitmap drawn at F times its size.
#pragma once

#include <cstdint>

#include "engine/core/vectors.h"

namespace vistrel {

// The lit pixels of each block of columns c0..c1 (blocks of F bytes in each
// of the F rows) into out; true when there are any. The rows may be read up
// to 16 bytes past block c1. The plain loop (two blocks at a time for F 4),
// and the SSE2 form for F 4, four blocks at a time.
template <int F>
bool countBlocksPlain(const std::uint8_t* const* rows, std::uint8_t* out, int c0, int c1);
#if VISTREL_SSE2
bool countBlocks4Sse2(const std::uint8_t* const* rows, std::uint8_t* out, int c0, int c1);
#endif

template <int F>
bool countLitBlocks(const std::uint8_t* const* rows, std::uint8_t* out, int c0, int c1) {
#if VISTREL_SSE2
    if constexpr (F == 4)
        return countBlocks4Sse2(rows, out, c0, c1);
#endif
    return countBlocksPlain<F>(rows, out, c0, c1);
}

}  // namespace vistrel
