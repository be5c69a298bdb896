/*
 * Keeps ranges sorted with a gap between neighbours, which lets every lookup use a binary search.
 * Adding must preserve this, so ranges that merely touch are joined too.
 */
#include "images/AddressRanges.h"

#include <algorithm>

namespace strizh::images {

void AddressRanges::add(std::uint64_t first, std::uint64_t end) {
    if (first >= end) {
        return;
    }
    if (ranges_.empty() || first > ranges_.back().end) {
        ranges_.push_back({first, end});
        return;
    }
    if (first >= ranges_.back().first) {
        // The maximum matters when the new range lies inside the last one: [0,16) plus [4,8) stays
        // [0,16).
        ranges_.back().end = std::max(ranges_.back().end, end);
        return;
    }
    // Out of order: merge with every range it touches.
    auto from = std::lower_bound(ranges_.begin(), ranges_.end(), first,
                                 [](const Range& range, std::uint64_t a) { return range.end < a; });
    // Touching counts as meeting: with [0,4), [8,12) and [20,24), adding [4,8) selects the first
    // two and leaves [0,12).
    auto to = std::upper_bound(from, ranges_.end(), end,
                               [](std::uint64_t e, const Range& range) { return e < range.first; });
    if (from == to) {
        ranges_.insert(from, {first, end});
        return;
    }
    const Range merged{std::min(first, from->first), std::max(end, std::prev(to)->end)};
    const auto at = ranges_.erase(from, to);
    ranges_.insert(at, merged);
}

// The search finds the first range ending past the address. With [0,4) and [8,12), address 2 gives
// 2, 4 gives 8 and 12 gives nothing.
std::optional<std::uint64_t> AddressRanges::firstFrom(std::uint64_t address) const {
    const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                                     [](std::uint64_t a, const Range& range) { return a < range.end; });
    if (it == ranges_.end()) {
        return std::nullopt;
    }
    return std::max(address, it->first);
}

std::vector<AddressRanges::Range> AddressRanges::overlapsWith(std::uint64_t first, std::uint64_t end) const {
    std::vector<Range> parts;
    if (first >= end || ranges_.empty() || first >= ranges_.back().end) {
        return parts; // the usual file, read in address order
    }
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), first,
                               [](std::uint64_t a, const Range& range) { return a < range.end; });
    // Each part is clipped to the request: [2,10) over [0,4) and [8,12) yields [2,4) and [8,10).
    for (; it != ranges_.end() && it->first < end; ++it) {
        parts.push_back({std::max(first, it->first), std::min(end, it->end)});
    }
    return parts;
}

} // namespace strizh::images
