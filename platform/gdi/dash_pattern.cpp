#include "platform/gdi/dash_pattern.h"

#include <algorithm>
#include <cmath>

namespace win {
namespace {

// An entry boundary this little past a limit counts as at the limit.
constexpr double kNear = 1e-9;

const std::vector<double> kNoLengths;

}  // namespace

DashPattern DashPattern::make(const std::vector<double>& given, double phase) {
    return make(given, phase, false);
}

DashPattern DashPattern::withCaps() const {
    if (!data_ || data_->isCapped)
        return *this;
    if (!data_->capped) {
        DashPattern capped = make(data_->given, data_->phase, true);
        if (!capped.data_)
            return capped;
        data_->capped = capped.data_;
    }
    DashPattern pattern;
    pattern.data_ = data_->capped;
    return pattern;
}

DashPattern DashPattern::make(const std::vector<double>& given, double phase, bool capped) {
    double sum = 0;
    bool shows = false;  // some dash has a length or some gap is half a pixel
    for (std::size_t i = 0; i < given.size(); ++i) {
        const double v = given[i];
        if (!(v >= 0))
            return {};
        sum += v;
        if (i % 2 == 0 ? v > 0 : v >= 0.5)
            shows = true;
    }
    if (!(sum > 0) || !std::isfinite(sum) || !shows)
        return {};
    std::vector<double> list = given;
    if (list.size() % 2)
        list.insert(list.end(), given.begin(), given.end());

    // The dashes of one period joined where one starts within the reach of
    // the one before; a piece ends where its last dash does, and reaches a
    // pixel past its start at least. Pieces start more than a pixel apart,
    // so that a walk takes a step or two a pixel however fine the pattern.
    struct Piece {
        double start, end, reach;
    };
    std::vector<Piece> pieces;
    double pos = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double d = list[i];
        if (i % 2 == 0) {
            const double end = pos + d;
            const double reach = end > pos ? std::max(end, pos + 1) : end;
            if (!pieces.empty() && pos <= pieces.back().reach) {
                pieces.back().end = std::max(pieces.back().end, end);
                pieces.back().reach = std::max(pieces.back().reach, reach);
            } else {
                pieces.push_back(Piece{pos, end, reach});
            }
        }
        pos += d;
    }
    const double period = pos;
    // Across the end of the period: the last dash continues into the first
    // one of the next period, which may then reach the ones after it. The
    // first piece is kept apart; the others left are [lo, hi).
    Piece front = pieces[0];
    std::size_t lo = 1, hi = pieces.size();
    for (;;) {
        if (hi > lo && pieces[hi - 1].reach >= front.start + period) {
            const Piece& last = pieces[hi - 1];
            front = Piece{last.start - period, std::max(last.end - period, front.end),
                          std::max(last.reach - period, front.reach)};
            --hi;
        } else if (hi > lo && front.reach >= pieces[lo].start) {
            front.end = std::max(front.end, pieces[lo].end);
            front.reach = std::max(front.reach, pieces[lo].reach);
            ++lo;
        } else {
            break;
        }
    }
    if (lo == hi && front.reach >= front.start + period)
        return {};  // one dash that continues into itself: a line

    auto data = std::make_shared<Data>();
    data->given = given;
    data->phase = phase;
    data->isCapped = capped;
    data->period = period;
    data->lengths.reserve(2 * (hi - lo + 1));
    for (std::size_t k = lo - 1; k < hi; ++k) {
        const Piece& piece = k + 1 == lo ? front : pieces[k];
        const double next = k + 1 < hi ? pieces[k + 1].start : front.start + period;
        const double end = capped ? piece.end : piece.reach;
        data->lengths.push_back(end - piece.start);
        data->lengths.push_back(next - end);
    }

    // Where the phase puts the figure's start, counted from the cycle's
    // first dash: in the entry it ends inside, a dash of no length when it
    // ends on one, the gap after a dash that it ends at the end of.
    double at = phase > 0 && std::isfinite(phase) ? std::fmod(phase, period) : 0.0;
    at -= front.start;
    if (at >= period)
        at -= period;
    if (at < 0)
        at += period;
    double entryStart = 0;
    std::size_t index = 0;
    for (; index + 1 < data->lengths.size(); ++index) {
        const double end = entryStart + data->lengths[index];
        if (at < end || (index % 2 == 0 && end == entryStart && at == entryStart))
            break;
        entryStart = end;
    }
    data->startIndex = index;
    data->startLeft = std::max(entryStart + data->lengths[index] - at, 0.0);
    DashPattern pattern;
    pattern.data_ = std::move(data);
    return pattern;
}

const std::vector<double>& DashPattern::lengths() const {
    return data_ ? data_->lengths : kNoLengths;
}

bool operator==(const DashPattern& a, const DashPattern& b) {
    if (a.data_ == b.data_)
        return true;
    if (!a.data_ || !b.data_)
        return false;
    return a.data_->lengths == b.data_->lengths && a.data_->startIndex == b.data_->startIndex &&
           a.data_->startLeft == b.data_->startLeft;
}

DashWalk::DashWalk(const DashPattern& pattern)
    : pattern_(pattern), index_(pattern.startIndex()), entryEnd_(pattern.startLeft()) {}

void DashWalk::nextEntry() {
    const std::vector<double>& lengths = pattern_.lengths();
    const double start = entryEnd_;
    pos_ = start;
    if (++index_ >= lengths.size())
        index_ = 0;
    const double d = lengths[index_];
    entryEnd_ = start + d;
    // A length below the precision of the place still moves it.
    if (d > 0 && !(entryEnd_ > start))
        entryEnd_ = std::nextafter(start, INFINITY);
    begun_ = false;
    ++steps_;
}

bool DashWalk::next(double limit, DashPiece& piece) {
    if (pattern_.solid())
        return false;
    for (;;) {
        const bool reaches = entryEnd_ <= limit + kNear;
        if (index_ % 2 == 0) {
            if (begun_ && !(pos_ < limit))
                return false;
            piece.from = pos_;
            piece.to = reaches ? std::max(pos_, std::min(entryEnd_, limit)) : std::max(pos_, limit);
            piece.starts = !begun_;
            piece.ends = reaches;
            pos_ = piece.to;
            begun_ = true;
            if (reaches)
                nextEntry();
            return true;
        }
        if (!reaches) {
            pos_ = std::max(pos_, limit);
            return false;
        }
        nextEntry();
    }
}

void DashWalk::skip(double limit) {
    if (pattern_.solid())
        return;
    const double period = pattern_.period();
    // After a whole period the walk is in the same entry with as much left.
    if (limit - pos_ > period) {
        const double passed = std::floor((limit - pos_) / period) * period;
        pos_ += passed;
        entryEnd_ += passed;
    }
    while (entryEnd_ <= limit + kNear)
        nextEntry();
    if (pos_ < limit) {
        pos_ = limit;
        if (index_ % 2 == 0)
            begun_ = true;
    }
}

void DashWalk::rebase(double by) {
    pos_ -= by;
    entryEnd_ -= by;
}

}  // namespace win
