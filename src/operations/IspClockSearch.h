#pragma once

#include "chips/ChipModel.h"
#include "link/AdapterLink.h"
#include "operations/ChipSelection.h"
#include "operations/ClockSettingGuard.h" // FastestIspIndexFor: the ISP rule the search plans by

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The fastest ISP clock of the list at which a chip works reliably, found by reading the chip, and,
// when allowed, the CLK its clock setting needs. Nothing is ever written to the chip.
//
// A clock is reliable when two rounds of reads at it agree exactly with the reference rounds made
// at a clock known to work. One round: programming enable, the signature three times, every
// configuration byte the chip has, and eight 64-byte Flash replies spread over the memory (an AVR
// chip's low and high bytes of its first block, of blocks at a third and two thirds, and of its
// last block; an 8051 chip's eight blocks spread likewise): 524 data bytes, 1048 per candidate.
// A clock at the very edge of what the chip follows (about one byte in a hundred wrong) passes both
// rounds with a probability of 0.99^1048, under 3 in 100 000; a clock that passes once and fails
// later is therefore not taken.
//
// Order:
// 1. The reference: the starting ISP clock, then the slower ones down to 5 кГц, until one answers
//    programming enable and gives two rounds that agree. With `mayChangeClk`, when none answers,
//    CLK is set to 4 МГц and the slow clocks are tried again.
// 2. The clock setting is read from the low configuration byte. With `mayChangeClk` and a chip that
//    takes its clock from XTAL1, CLK is set to 4 МГц (32 кГц for the low-frequency crystal) and
//    the reference is found again at that CLK.
// 3. The faster list clocks, one by one from the reference up, each with two rounds; the first
//    that fails (no answer, or a read that differs) ends the search, and the last that passed is
//    chosen.
//
// Safety margin: besides the reads, a chip is never driven faster than a quarter (a sixth from
// 12 MHz) of the slowest frequency its setting allows: on its internal RC oscillator the nominal
// one less 3 %, so that a chip of the same setting that runs slower still follows the chosen clock;
// on an external RC network, which nobody calibrated, the low end of the setting's range; on the
// low-frequency crystal the watch crystal's 32 768 Hz. A stated board clock takes the place of
// the external RC's range and plans every XTAL1 setting (the watch crystal's too) at that clock.
namespace strizh::operations {

// Where the chip's clock comes from, by the clock select bits (3..0) of its low byte.
struct ClockSetting {
    enum class Source {
        InternalRc,          // the calibrated internal RC oscillator, `rcHz` nominal
        ExternalRc,          // an RC network on XTAL1, `rcHz` the low end of its range
        LowFrequencyCrystal, // a watch crystal on XTAL1
        Xtal1,               // any other setting: a crystal, a generator or a clock on XTAL1
    };
    Source source = Source::Xtal1;
    std::uint32_t rcHz = 0;
    std::string_view text; // the configuration tab's item; "" for an 8051 chip
};

// An 8051 chip always takes its clock from XTAL1.
[[nodiscard]] ClockSetting ClockSettingOf(const chips::ChipModel& chip, std::uint8_t lowByte);


struct IspSearchOptions {
    ClockChoice start;         // the list items the adapter runs now
    bool mayChangeClk = false; // CLK may be set for a chip that takes its clock from XTAL1
    // The clock a board gives XTAL1 (--board-clock), in hertz; none: not stated (or in the socket).
    std::optional<double> boardClockHz;
};

// How a clock fared.
enum class ClockVerdict {
    Agreed,      // every read agreed with the reference
    Differed,    // a read differed: the chip does not follow reliably
    NoAnswer,    // programming enable was not answered
    AboveSetting // not tried: faster than the chip's internal RC oscillator allows
};

struct ClockTrial {
    int ispIndex = 0;
    int targetIndex = 0;
    ClockVerdict verdict = ClockVerdict::Agreed;
    int rounds = 0; // rounds of reads made at it
};

enum class IspSearchOutcome {
    Found,         // `ispIndex` works reliably
    NoAnswer,      // no clock down to 5 кГц (and, when allowed, no CLK) gave two rounds that agree
    NotConnected,  // nothing sent
    AdapterSilent, // the adapter stopped answering
};

struct IspSearchResult {
    IspSearchOutcome outcome = IspSearchOutcome::NoAnswer;
    int ispIndex = 0;               // chosen; when not found, the item the search left running
    int referenceIndex = 0;         // the clock known to work that the reads were compared with
    int targetIndex = 0;            // the CLK item running at the end
    bool targetChanged = false;     // the search set CLK
    std::optional<int> fasterIndex; // the next faster item, which failed (none: 2 МГц was chosen)
    ClockVerdict fasterVerdict = ClockVerdict::Agreed;
    std::optional<std::uint8_t> lowByte; // the low configuration byte as read at the reference
    ClockSetting setting;
    std::vector<ClockTrial> trials; // in the order made
    int rounds = 0;                 // rounds of reads in all
    unsigned long failedTransfers = 0;

    [[nodiscard]] bool found() const { return outcome == IspSearchOutcome::Found; }
};

// Searches as described above and leaves the chosen ISP clock running (the starting one when none
// was found). The link must be connected and the core mode set for the chip's family.
[[nodiscard]] IspSearchResult SearchIspClock(link::AdapterLink& link, const chips::ChipModel& chip,
                                             const IspSearchOptions& options);

// A short check of the next chip of a line at the clocks found for an earlier one: one short round
// (programming enable, the signature three times, the configuration bytes and two Flash replies) at
// the reference clock and one at the chosen clock, which must agree, and a clock setting that
// still allows the chosen clock. Leaves the chosen ISP clock running. False: search again.
[[nodiscard]] bool CheckIspClock(link::AdapterLink& link, const chips::ChipModel& chip,
                                 const IspSearchResult& found);

} // namespace strizh::operations
