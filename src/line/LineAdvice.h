#pragma once

#include "chips/ChipModel.h"
#include "link/AdapterLink.h"
#include "operations/SignatureChecks.h"
#include "report/FailureAdvice.h"

#include <optional>
#include <string>
#include <vector>

// The advice of a line (and of strizh-cli, which runs one): it names the options that find the
// cause, never the window's tabs or menus.
namespace strizh::line {

class LineAdvice final : public report::FailureAdvice {
  public:
    LineAdvice(const chips::ChipModel& chip, const link::AdapterLink& link) : chip_(chip), link_(link) {}

    // With an ISP clock faster than the slowest item: that it may be too fast for the chip's own
    // clock (--isp auto, --diagnose), or, on a chip whose clocks are fixed, that it needs its
    // board's clock on XTAL1, at least 16 times the ISP clock.
    [[nodiscard]] std::vector<std::string> enableRefusedCauses() const override;
    // A memory: nothing yet, the pass reads the differing block again first. The configuration
    // and the lock bits: how to tell a bit that is not taken from a clock that is too fast.
    [[nodiscard]] std::vector<std::string> compareMismatchAdvice(report::Compared compared) const override;

  private:
    const chips::ChipModel& chip_;
    const link::AdapterLink& link_;
};

// The ISP list item the adapter runs now, as the link last set it; none before the first setting.
[[nodiscard]] std::optional<int> IspIndexInUse(const link::AdapterLink& link);

// 00 00 00 and FF FF FF are what a chip that does not listen gives: the lines that say why, with
// the advice's causes first; nothing for any other signature.
[[nodiscard]] std::vector<std::string> BlankSignatureLines(const operations::Signature& signature,
                                                           const report::FailureAdvice& advice);

} // namespace strizh::line
