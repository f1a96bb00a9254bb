// Ranges of keys, each with a value, kept by their low key and never
// overlapping: a range put in takes its keys from the ranges there, which
// keep what lies outside it.
#pragma once

#include <iterator>
#include <map>

namespace vistrel {

// Range has fields low and high (inclusive); the map is keyed by low.
template <class Key, class Range>
void assignRange(std::map<Key, Range>& map, const Range& range) {
    auto it = map.upper_bound(range.low);
    if (it != map.begin()) {
        auto before = std::prev(it);
        if (before->second.high >= range.low)
            it = before;
    }
    while (it != map.end() && it->second.low <= range.high) {
        const Range old = it->second;
        it = map.erase(it);
        if (old.low < range.low) {
            Range left = old;
            left.high = range.low - 1;
            map.emplace(left.low, left);
        }
        if (old.high > range.high) {
            Range right = old;
            right.low = range.high + 1;
            map.emplace(right.low, right);
            break;
        }
    }
    map.emplace(range.low, range);
}

}  // namespace vistrel
