// A dash pattern as strokes follow it, and the walk of a figure along it.
// Thin lines (pixel runs) and geometric pens walk the same pattern the same
// way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace win {

// Dash and gap lengths in pixels (fractions kept) made ready to walk: an odd
// list repeats twice, and dashes that continue each other are joined once
// here, so that a walk needs no joining of its own. A dash of some length
// reaches its end, or a pixel past its start when it is shorter than that
// (so that it paints a pixel; see withCaps for pens whose caps paint around
// each dash); a dash that starts within the reach of the one before (in the
// same period or across the end of one) continues it. The pattern is a cycle of
// such joined dashes and the gaps left between them, and a figure starts at
// the place the phase names, inside a dash or a gap. Copies share the
// lengths.
class DashPattern {
public:
    // Solid.
    DashPattern() = default;
    // From the lengths and the phase (negative: 0). Solid when a length is
    // negative or not a number, when the sum is 0 or not finite, and when no
    // dash has a length and every gap is below half a pixel (dots closer
    // than that draw a line); solid too when the joined dashes leave no gap.
    static DashPattern make(const std::vector<double>& lengths, double phase);
    // The same lengths and phase for a pen whose round or square caps paint
    // around every dash: dashes join as they do, but a joined dash ends
    // where its last one ends, not lengthened to a pixel. Made once a
    // pattern.
    DashPattern withCaps() const;

    bool solid() const { return !data_; }
    // The cycle: dash, gap, dash, gap ... (an even count); empty when solid.
    const std::vector<double>& lengths() const;
    double period() const { return data_ ? data_->period : 0.0; }
    // The entry a figure starts in and how much of it is left there.
    std::size_t startIndex() const { return data_ ? data_->startIndex : 0; }
    double startLeft() const { return data_ ? data_->startLeft : 0.0; }

    friend bool operator==(const DashPattern& a, const DashPattern& b);

private:
    // capped: for withCaps.
    static DashPattern make(const std::vector<double>& lengths, double phase, bool capped);

    struct Data {
        // What the pattern was made of, and the one withCaps makes.
        std::vector<double> given;
        double phase = 0;
        mutable std::shared_ptr<const Data> capped;
        bool isCapped = false;
        std::vector<double> lengths;
        double period = 0;
        std::size_t startIndex = 0;
        double startLeft = 0;
    };
    std::shared_ptr<const Data> data_;
};

// A dash, or the part of one, that a walk passed: its place along the figure
// (from the walk's origin) and whether the dash starts at `from` and ends at
// `to` there, rather than having begun before or going on after. A dash of
// no length has from == to and both set.
struct DashPiece {
    double from = 0;
    double to = 0;
    bool starts = false;
    bool ends = false;
};

// Walks a figure along a pattern (not solid) from the figure's start.
// Places are distances from the walk's origin, the figure's start until
// rebase moves it. An entry boundary within a billionth of a pixel past a
// limit counts as at the limit.
class DashWalk {
public:
    DashWalk() = default;
    explicit DashWalk(const DashPattern& pattern);

    // The next dash, or part of one, that starts at or before `limit`, up to
    // the limit at most; the walk moves to its end. False when none is left
    // before the limit: the walk is then at the limit.
    bool next(double limit, DashPiece& piece);
    // Moves the walk to `limit` and reports nothing: whole periods at once,
    // then entry by entry. A dash under way at the limit goes on as a part
    // that does not start there.
    void skip(double limit);
    // Places are counted from `by` along from now on.
    void rebase(double by);

    double position() const { return pos_; }
    // The entries passed so far.
    std::uint64_t steps() const { return steps_; }

private:
    void nextEntry();

    DashPattern pattern_;
    std::size_t index_ = 0;
    double pos_ = 0;
    double entryEnd_ = 0;
    bool begun_ = false;  // a part of the dash under way was reported
    std::uint64_t steps_ = 0;
};

}  // namespace win
