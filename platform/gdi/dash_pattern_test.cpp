#include "platform/gdi/dash_pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace win {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cycle a pattern walks and where a figure starts in it: an odd list
// doubled, short dashes lengthened to a pixel (not with caps), dashes that
// continue each other joined (across the end of a period too), and the
// phase's place kept inside the dash or the gap it ends in.
TEST(DashPatternTest, MadeFromLengthsAndPhase) {
    const struct {
        const char* what;
        std::vector<double> lengths;
        double phase;
        bool caps;
        std::vector<double> cycle;  // empty: solid
        std::size_t index;
        double left;
    } cases[] = {
        {"as given", {3, 2}, 0, false, {3, 2}, 0, 3},
        {"phase inside a dash", {3, 2}, 1, false, {3, 2}, 0, 2},
        {"phase at a dash's end: the gap", {3, 2}, 3, false, {3, 2}, 1, 2},
        {"phase inside a gap", {3, 2}, 4, false, {3, 2}, 1, 1},
        {"phase reduced by the period", {3, 2}, 1000000001, false, {3, 2}, 0, 2},
        {"negative phase", {3, 2}, -4, false, {3, 2}, 0, 3},
        {"odd list doubled", {2, 1, 1}, 8, false, {2, 1, 1, 2, 1, 1}, 0, 2},
        {"odd list, phase in its second half", {2, 1, 1}, 12, false, {2, 1, 1, 2, 1, 1}, 3, 2},
        {"dots", {0, 5}, 0, false, {0, 5}, 0, 0},
        {"phase on a dot", {0, 5}, 5, false, {0, 5}, 0, 0},
        {"phase between dots", {0, 5}, 2, false, {0, 5}, 1, 3},
        {"a short dash reaches a pixel", {0.25, 2.75}, 0, false, {1, 2}, 0, 1},
        {"not with caps", {0.25, 2.75}, 0, true, {0.25, 2.75}, 0, 0.25},
        {"a dash within the reach joins", {0.5, 0.5, 0.5, 3.5}, 0, false, {2, 3}, 0, 2},
        {"with caps it ends where its last dash does", {0.5, 0.5, 0.5, 3.5}, 0, true, {1.5, 3.5}, 0,
         1.5},
        {"a pattern finer than the pixels is a line with caps too", {0.01, 0.01}, 0, true, {}, 0, 0},
        {"the last dash joins the next period's first", {1, 2, 0.5, 0}, 0, false, {1.5, 2}, 0, 1},
        {"a dash that joins itself", {0.01, 0.01}, 0, false, {}, 0, 0},
        {"dots closer than half a pixel", {0, 0.4}, 0, false, {}, 0, 0},
        {"no length", {0, 0}, 5, false, {}, 0, 0},
        {"empty", {}, 5, false, {}, 0, 0},
        {"negative length", {4, -1}, 0, false, {}, 0, 0},
        {"not a number", {4, kNaN}, 0, false, {}, 0, 0},
        {"endless", {1e308, 1e308}, 0, false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        DashPattern pattern = DashPattern::make(c.lengths, c.phase);
        if (c.caps)
            pattern = pattern.withCaps();
        EXPECT_EQ(pattern.solid(), c.cycle.empty()) << c.what;
        EXPECT_EQ(pattern.lengths(), c.cycle) << c.what;
        if (c.cycle.empty())
            continue;
        EXPECT_EQ(pattern.startIndex(), c.index) << c.what;
        EXPECT_DOUBLE_EQ(pattern.startLeft(), c.left) << c.what;
    }
}

// The dashes a walk passes over a figure of segments: "[" a dash that starts
// there, "(" one that began before, "]" one that ends there, ")" one that
// goes on; places from each segment's start, segments apart by "|".
TEST(DashWalkTest, DashesAlongSegments) {
    const struct {
        const char* what;
        std::vector<double> lengths;
        double phase;
        double skipped;  // passed over first, painting nothing
        std::vector<double> segments;
        const char* dashes;
    } cases[] = {
        {"from the start", {3, 2}, 0, 0, {12}, "[0-3] [5-8] [10-12)"},
        {"phase inside a gap", {3, 2}, 4, 0, {12}, "[1-4] [6-9] [11-12)"},
        {"phase inside a dash", {3, 2}, 1, 0, {12}, "[0-2] [4-7] [9-12]"},
        {"across a corner", {3, 2}, 0, 0, {2, 3}, "[0-2) | (0-1] [3-3)"},
        {"a dash starting at a segment's end", {3, 2}, 0, 0, {4, 6}, "[0-3] | [1-4] [6-6)"},
        {"dots, the last at the end", {0, 5}, 0, 0, {10}, "[0-0] [5-5] [10-10]"},
        {"dots, phase between them", {0, 5}, 2, 0, {10}, "[3-3] [8-8]"},
        {"far along, whole periods at once", {3, 2}, 0, 1000000001, {6}, "(0-2] [4-6)"},
        {"skipped to a dash's start", {3, 2}, 0, 1000000005, {4}, "[0-3]"},
    };
    for (const auto& c : cases) {
        DashWalk walk(DashPattern::make(c.lengths, c.phase));
        if (c.skipped > 0) {
            walk.skip(c.skipped);
            walk.rebase(c.skipped);
        }
        std::ostringstream out;
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            if (i > 0)
                out << " |";
            DashPiece piece;
            bool first = i == 0;
            while (walk.next(c.segments[i], piece)) {
                out << (first ? "" : " ") << (piece.starts ? "[" : "(") << piece.from << "-"
                    << piece.to << (piece.ends ? "]" : ")");
                first = false;
            }
            EXPECT_EQ(walk.position(), c.segments[i]) << c.what;
            walk.rebase(c.segments[i]);
        }
        EXPECT_EQ(out.str(), c.dashes) << c.what;
    }
}

}  // namespace
}  // namespace win
