#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The serial numbers of a run, one sequence for every adapter of it. Implementations hand numbers
// out under one lock, so adapters on several threads call them freely.
//
// The rule: a number is in work from the moment it is reserved until its chip's fate is known. A
// chip that passed keeps its number; a chip that failed gives it back, and it goes to the next chip
// on any adapter; a number still in work when the program died belongs to a chip whose fate is
// unknown and is burned: never issued again. So no number is ever on two chips.
namespace strizh::line {

struct SerialReservation {
    std::optional<std::uint64_t> number;
    std::string error; // why there is no number; empty when there is one
};

class SerialSequence {
  public:
    virtual ~SerialSequence() = default;

    // Once, before the first chip: the numbers an earlier run left in work are burned. Returns
    // them; `error` is set when that could not be recorded.
    virtual std::vector<std::uint64_t> burnUnknown(std::string& error) = 0;
    // The number for the next chip, recorded as in work before it is returned.
    virtual SerialReservation reserve() = 0;
    // The chip with the number passed: the number is spent. Empty string, or why it failed.
    virtual std::string commitPassed(std::uint64_t number) = 0;
    // The chip with the number failed: the number is free for the next chip.
    virtual std::string returnFailed(std::uint64_t number) = 0;
};

} // namespace strizh::line
