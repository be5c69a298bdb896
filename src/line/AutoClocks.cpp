/*
 * Picks the working clocks for the chips that pass through one adapter and words the result for
 * the operator, the events and the journal. The outcome of the last search stays in found_:
 * beforeChip tries it on the next chip and falls back to search(), afterLowByteWrite searches
 * again when the clock setting moved, and beforeWaiting derives a cautious polling clock from it.
 * Both search() and a passed check end in report(), which closes the action they opened and
 * returns the record text.
 */
#include "line/AutoClocks.h"

#include "link/ClockCodes.h"
#include "link/Transactions.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace strizh::line {
namespace {

// Runs parallel to link::kIspClockItems, fastest first: index 1 is "1M" here and the same clock
// there. The array takes its size from that list, so an item added there without a text here
// leaves an empty value at the end.
constexpr std::array<std::string_view, link::kIspClockItems.size()> kIspValues = {
    "2M", "1M", "500k", "250k", "125k", "62.5k", "5k"};
constexpr std::array<std::string_view, link::kTargetClockItems.size()> kClkValues = {"4M",   "2M",   "1M",
                                                                                     "500k", "250k", "32k"};

using operations::ClockVerdict;
using operations::IspSearchOutcome;
using operations::IspSearchResult;

// These codes go into the events as fasterResult; a clock that was tried and gave differing data
// is reported as "errors".
std::string_view VerdictCode(ClockVerdict verdict) {
    switch (verdict) {
    case ClockVerdict::Agreed:
        return "agreed";
    case ClockVerdict::Differed:
        return "errors";
    case ClockVerdict::NoAnswer:
        return "no-answer";
    case ClockVerdict::AboveSetting:
        return "above-setting";
    }
    return "?";
}

// What became of the next faster clock, for the line: "2МГц — ошибки".
std::string FasterText(const IspSearchResult& found) {
    // No index means the chosen clock is already the fastest the list offers, so there is no
    // verdict to word.
    if (!found.fasterIndex) {
        return "быстрее в списке нет";
    }
    const std::string faster(link::kIspClockItems[static_cast<std::size_t>(*found.fasterIndex)].text);
    switch (found.fasterVerdict) {
    case ClockVerdict::Differed:
        return faster + " — ошибки";
    case ClockVerdict::NoAnswer:
        return faster + " — нет ответа";
    case ClockVerdict::AboveSetting:
        return faster + " — выше допустимой для «" + std::string(found.setting.text) + "»";
    // An agreeing faster clock has no reason to show, so only its name is returned.
    case ClockVerdict::Agreed:
        break;
    }
    return faster;
}

} // namespace

// The length is compared first, so std::equal never runs past the four letters of the literal. The
// cast to unsigned char is needed because std::tolower is undefined for negative char values.
bool IsAutoClock(std::string_view text) {
    return text.size() == 4 && std::equal(text.begin(), text.end(), "auto", [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// The index is not range-checked: it must be a position in the list, so report() asks found()
// before it calls this after a search.
std::string IspValueText(int ispIndex) {
    return std::string(kIspValues[static_cast<std::size_t>(ispIndex)]);
}

std::string ClkValueText(int targetIndex) {
    return std::string(kClkValues[static_cast<std::size_t>(targetIndex)]);
}

// The first chip has no found_ and goes straight to the search; later ones get the short check
// first, which saves the full search as long as the chips are alike.
std::string AutoClocks::beforeChip() {
    if (found_) {
        output_.beginAction("isp-check");
        if (operations::CheckIspClock(link_, *plan_.chip, *found_)) {
            return report(true);
        }
        // The action is closed as successful although the check did not pass: this is not yet a
        // failure of the chip, because the search that follows decides that.
        output_.endAction(true, JsonLine().add("isp", IspValueText(found_->ispIndex)).add("passed", false));
        output_.notice("Частота ISP " +
                       std::string(link::kIspClockItems[static_cast<std::size_t>(found_->ispIndex)].text) +
                       " не подтвердилась коротким чтением: подбор заново");
    }
    return search();
}

// Compares the settings decoded from the old and the new low byte, not the bytes themselves, so a
// write that changes only other bits of the byte costs no new search. Without a found clock or a
// known old byte there is nothing to compare, and the search runs.
std::string AutoClocks::afterLowByteWrite(std::uint8_t low) {
    if (found_ && found_->found() && found_->lowByte) {
        const operations::ClockSetting before = operations::ClockSettingOf(*plan_.chip, *found_->lowByte);
        const operations::ClockSetting after = operations::ClockSettingOf(*plan_.chip, low);
        if (before.source == after.source && before.rcHz == after.rcHz) {
            return {};
        }
    }
    return search();
}

void AutoClocks::beforeWaiting() {
    if (found_) {
        // A higher index is a slower clock, so the maximum picks the slower one: of 1 (1M) and 3
        // (250k) it takes 3.
        const int slower = std::max(plan_.clocks.ispIndex, found_->referenceIndex);
        (void)link::SetIspClock(link_, link::IspClockCode(slower));
    }
}

std::string AutoClocks::search() {
    output_.beginAction("isp-auto");
    operations::ClockChoice start = plan_.clocks;
    // A repeated search has to start from the CLK the last one left on the adapter, not from the
    // plan's, which may no longer be in force.
    if (found_) {
        start.targetIndex = found_->targetIndex; // the CLK the adapter runs now
    }
    std::optional<double> boardClockHz;
    // The given board clock says something about the chip only when it sits on its board; for
    // other targets it is left out.
    if (plan_.boardClockHz && plan_.target == operations::ProgrammingTarget::Board) {
        boardClockHz = static_cast<double>(*plan_.boardClockHz);
    }
    found_ = operations::SearchIspClock(
        link_, *plan_.chip, {.start = start, .mayChangeClk = plan_.clkAuto, .boardClockHz = boardClockHz});
    return report(false);
}

// Closes the action that beforeChip or search opened, so it must be called exactly once after each
// beginAction. `checked` tells a confirmed old result from a fresh search.
std::string AutoClocks::report(bool checked) {
    const IspSearchResult& found = *found_;
    // "none" stands in when no clock worked, so that the list is not indexed without a valid
    // position.
    const std::string isp = found.found() ? IspValueText(found.ispIndex) : std::string("none");
    const std::string clk = ClkValueText(found.targetIndex);
    JsonLine details;
    details.add("isp", isp).add("ispAuto", true).add("clk", clk).add("clkAuto", plan_.clkAuto);
    std::string record = "isp=" + isp + "(auto)";
    if (plan_.clkAuto) {
        record += ";clk=" + clk + "(auto)";
    }
    if (checked) {
        output_.notice("Частота ISP: " +
                       std::string(link::kIspClockItems[static_cast<std::size_t>(found.ispIndex)].text) +
                       " (подтверждена коротким чтением)");
        output_.endAction(true, details.add("passed", true));
        return record;
    }
    if (found.outcome == IspSearchOutcome::Found) {
        if (found.targetChanged) {
            output_.notice(
                "Частота CLK: " +
                std::string(link::kTargetClockItems[static_cast<std::size_t>(found.targetIndex)].text) +
                " (микросхема тактируется от XTAL1: «" + std::string(found.setting.text) + "»)");
        }
        output_.notice("Частота ISP: " +
                       std::string(link::kIspClockItems[static_cast<std::size_t>(found.ispIndex)].text) +
                       " (проверено чтением; " + FasterText(found) + ")");
        details.add("reference", IspValueText(found.referenceIndex)).add("rounds", found.rounds);
        if (found.fasterIndex) {
            details.add("faster", IspValueText(*found.fasterIndex))
                .add("fasterResult", VerdictCode(found.fasterVerdict));
        }
        output_.endAction(true, details);
        return record;
    }
    details.add("rounds", found.rounds);
    // The record text is still returned after a failure, so the journal shows "isp=none(auto)" for
    // a chip that answered at no clock.
    output_.endAction(false, details,
                      found.outcome == IspSearchOutcome::NoAnswer
                          ? "микросхема не ответила ни на одной частоте ISP вплоть до 5кГц"
                          : "частота ISP не подобрана: программатор не отвечает");
    return record;
}

} // namespace strizh::line
