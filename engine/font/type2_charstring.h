// The Type 2 charstring interpreter of compact font programs: runs one
// glyph's charstring, with the global and local subroutines it calls, into a
// Path in glyph units.
//
// Hostile programs end cleanly: a glyph program stops at a subroutine nested
// more than kMaxCallDepth deep, at a subroutine number outside its list, at
// an operator short of operands, at an operand stack deeper than
// kMaxStackDepth and after the steps its run allows; it keeps what it drew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/render/raster/path.h"

namespace vistrel {

class Type2CharString {
public:
    using Bytes = std::span<const std::uint8_t>;
    static constexpr int kMaxCallDepth = 10;
    static constexpr std::size_t kMaxStackDepth = 1024;
    static constexpr std::int64_t kMaxGlyphSteps = 65536;

    enum class Outcome { Returned, Ended, Failed };
    // One glyph being built: its path, stem count, what is left of its
    // steps (shared with the glyphs it composes) and whether it is a part
    // of an accented glyph.
    struct GlyphRun {
        Path& path;
        std::int32_t stems;
        std::int64_t& steps;
        bool composing;
    };
    // The accented glyph of an endchar with four operands, outside a part of
    // one: (run, adx, ady, base code, accent code).
    using Compose =
        std::function<void(GlyphRun&, std::int32_t, std::int32_t, std::int32_t, std::int32_t)>;

    // The bias of a subroutine list of that many entries.
    static std::int32_t subrBias(std::size_t count);

    // The subroutine lists stay owned by the caller; the stack is the
    // caller's scratch.
    Type2CharString(std::vector<std::int32_t>& stack, std::span<const Bytes> globalSubrs,
                    std::span<const Bytes> localSubrs, Compose compose = nullptr)
        : stack_(stack),
          globalSubrs_(globalSubrs),
          localSubrs_(localSubrs),
          globalBias_(subrBias(globalSubrs.size())),
          localBias_(subrBias(localSubrs.size())),
          compose_(std::move(compose)) {}

    // Runs a charstring from the position into the run's path: Returned at
    // its end or at return, Ended at endchar, Failed when the glyph stops.
    Outcome run(Bytes charString, std::size_t& position, GlyphRun& run, int depth);

private:
    std::vector<std::int32_t>& stack_;
    std::span<const Bytes> globalSubrs_;
    std::span<const Bytes> localSubrs_;
    std::int32_t globalBias_;
    std::int32_t localBias_;
    Compose compose_;
};

}  // namespace vistrel
