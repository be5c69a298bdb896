#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace strizh::images {

// The addresses a file held data for, as sorted, merged half-open ranges. A file written in address
// order adds each record at the end of the last range, so the usual file costs one range.
class AddressRanges {
  public:
    struct Range {
        std::uint64_t first = 0;
        std::uint64_t end = 0; // one past the last address
    };

    // Adds [first, end); an empty range adds nothing.
    void add(std::uint64_t first, std::uint64_t end);
    // The lowest address at or past `address` inside a range.
    [[nodiscard]] std::optional<std::uint64_t> firstFrom(std::uint64_t address) const;
    // The parts of [first, end) that lie inside a range, in address order.
    [[nodiscard]] std::vector<Range> overlapsWith(std::uint64_t first, std::uint64_t end) const;
    [[nodiscard]] bool empty() const { return ranges_.empty(); }
    [[nodiscard]] const std::vector<Range>& ranges() const { return ranges_; }

  private:
    std::vector<Range> ranges_;
};

} // namespace strizh::images
