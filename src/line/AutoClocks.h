#pragma once

#include "line/LineOutput.h"
#include "line/LinePlan.h"
#include "link/AdapterLink.h"
#include "operations/IspClockSearch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// --isp auto and --clk auto on one adapter's line of chips: the first chip is searched
// (operations::SearchIspClock), every later one only checked with a short read at the clocks
// found, and searched again when that check fails.
namespace strizh::line {

// "auto" in any case.
[[nodiscard]] bool IsAutoClock(std::string_view text);

// The list items in the form the options take and the records show: "1M", "62.5k", "32k".
[[nodiscard]] std::string IspValueText(int ispIndex);
[[nodiscard]] std::string ClkValueText(int targetIndex);

class AutoClocks {
  public:
    AutoClocks(const LinePlan& plan, link::AdapterLink& link, LineOutput& output)
        : plan_(plan), link_(link), output_(output) {}

    // Before a chip's first action. Returns the text its record carries: "isp=1M(auto)", with
    // ";clk=4M(auto)" under --clk auto; "isp=none(auto)" when the chip answered at no clock.
    std::string beforeChip();
    // After the pass wrote the low configuration byte `low`: a changed clock setting is searched
    // again, and the text for the record returned; empty when the setting stayed.
    std::string afterLowByteWrite(std::uint8_t low);
    // Before the line polls for the next chip: the slower of the starting and the reference ISP
    // clock, so that a chip that does not follow the chosen one is still seen arriving.
    void beforeWaiting();

  private:
    std::string search();
    std::string report(bool checked);

    const LinePlan& plan_;
    link::AdapterLink& link_;
    LineOutput& output_;
    std::optional<operations::IspSearchResult> found_;
};

} // namespace strizh::line
