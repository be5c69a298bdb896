#pragma once

#include <string>
#include <vector>

// Advice that a front end gives in place of the window's own lines, which name the window's
// settings tab and menu. The window gives none and keeps its lines.
namespace strizh::report {

// What was compared when a compare found a difference.
enum class Compared { Memory, ConfigOrLock };

class FailureAdvice {
  public:
    virtual ~FailureAdvice() = default;
    // Said first among the possible causes of a refused programming enable; empty: the window's
    // causes alone.
    [[nodiscard]] virtual std::vector<std::string> enableRefusedCauses() const = 0;
    // Follows the line of the first difference, in place of the recommendation to slow the SPI
    // down; empty: nothing follows (the caller reads the chip again before it advises).
    [[nodiscard]] virtual std::vector<std::string> compareMismatchAdvice(Compared compared) const = 0;
};

} // namespace strizh::report
