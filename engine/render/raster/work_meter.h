// The work of one page, counted in units of about half a nanosecond of
// drawing: the content interpreter charges the runs, operators and image
// samples it reads, the device the spans and pixels it paints. The budget is
// a fixed part and what the page's own input grants (see grant): once it is
// spent every run ends where it is and the device paints nothing more, so
// that no page keeps its reader busy for longer than a fixed factor of its
// input, whatever it draws and at whatever size.
#pragma once

#include <cstdint>

#ifndef VISTREL_PAGE_WORK_BUDGET
#define VISTREL_PAGE_WORK_BUDGET (std::uint64_t{1} << 30)
#endif

namespace vistrel {

class OutputDevice;

class WorkMeter {
public:
    WorkMeter() = default;
    WorkMeter(const WorkMeter&) = delete;
    WorkMeter& operator=(const WorkMeter&) = delete;
    // Taken from the device it is attached to.
    ~WorkMeter();

    // The fixed part of the budget: about four million operators, a thousand
    // million image samples, two thousand million painted pixels, or a mix
    // of them.
    static constexpr std::uint64_t kBudget = VISTREL_PAGE_WORK_BUDGET;
    // Most the grants may add: a page that needs more than some sixty times
    // the fixed part is cut however large its input.
    static constexpr std::uint64_t kMaxGrant = kBudget * 64;
    // Painting a span (one run of pixels along a row or a column) costs
    // kSpanWork on top of its pixels, of which kPixelsPerUnit cost one unit;
    // an image's pixels cost kImagePixelWork each (it is scaled to them
    // first), a glyph's kGlyphPixelWork each (it may be scan-converted
    // first) on top of a span a row. A clip's row costs kClipRowWork each
    // time it is built, and kClipCrossingWork for each edge and crossing
    // walked to build it.
    static constexpr std::uint64_t kSpanWork = 64;
    static constexpr std::uint64_t kPixelsPerUnit = 2;
    static constexpr std::uint64_t kImagePixelWork = 3;
    static constexpr std::uint64_t kGlyphPixelWork = 1;
    static constexpr std::uint64_t kClipRowWork = 4;
    static constexpr std::uint64_t kClipCrossingWork = 24;
    // Each byte of image data whose predictor the filters undo costs
    // kPredictedByteWork on top of its sample (the Paeth predictor's choice
    // follows the data, which a processor cannot guess); each pixel of the
    // box a turned image is worked out in (its part on the page)
    // kTurnedPixelWork on top of the blit: the source pixel looked up, the
    // clip to the image's outline tested.
    static constexpr std::uint64_t kPredictedByteWork = 7;
    static constexpr std::uint64_t kTurnedPixelWork = 24;
    // A step of a dash walk from one entry of the list to the next.
    static constexpr std::uint64_t kDashStepWork = 4;

    // None is added once the budget is spent, so that the sum cannot
    // overflow; one charge of the fixed part or more counts for the whole
    // budget, whatever was granted.
    void charge(std::uint64_t units) {
        if (!spent())
            done_ += units < kBudget ? units : budget_;
    }
    // Adds to the budget the work the page's own input accounts for (its
    // content read once, its images' samples), up to kMaxGrant in all. A
    // budget spent stays spent: what stopped there is not taken up again.
    void grant(std::uint64_t units) {
        if (spent())
            return;
        const std::uint64_t room = kBudget + kMaxGrant - budget_;
        budget_ += units < room ? units : room;
    }
    // The work of painting `spans` spans that cover `pixels` pixels.
    static std::uint64_t paintWork(std::uint64_t spans, std::uint64_t pixels) {
        const std::uint64_t limit = kBudget / kSpanWork;
        return (spans < limit ? spans : limit) * kSpanWork + pixels / kPixelsPerUnit;
    }
    // The work of building `rows` rows of a clip, walking `crossings` edges
    // and crossings for them.
    static std::uint64_t clipWork(std::uint64_t rows, std::uint64_t crossings) {
        const std::uint64_t limit = kBudget / kClipCrossingWork;
        return (rows < limit ? rows : limit) * kClipRowWork +
               (crossings < limit ? crossings : limit) * kClipCrossingWork;
    }
    // Ends the page's work here, as when its budget runs out.
    void end() {
        if (!spent())
            done_ = budget_ + 1;
    }
    bool spent() const { return done_ > budget_; }
    std::uint64_t done() const { return done_; }
    std::uint64_t budget() const { return budget_; }

    // The device that charges the meter (at most one; see
    // OutputDevice::setWorkMeter), or null.
    OutputDevice* device() const { return device_; }
    // Taken from its device, if any.
    void detach();

private:
    friend class OutputDevice;

    std::uint64_t done_ = 0;
    std::uint64_t budget_ = kBudget;
    OutputDevice* device_ = nullptr;
};

}  // namespace vistrel
