#pragma once

#include "chips/ChipModel.h"
#include "chips/KnownSignatures.h"
#include "link/AdapterLink.h"
#include "operations/ChipSelection.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// "The chip does not answer", worked through as an experienced engineer would: other CLK and
// slower ISP clocks, the other core mode, then the signature, the clock setting and the lock bits
// of a chip that answers. Nothing is written to the chip: only programming enable, reads, the
// clock and core-mode commands and leave programming are sent.
namespace strizh::operations {

// Where the chip's clock comes from, as its configuration byte and its answers show.
enum class ClockSource {
    InternalRc,   // its calibrated internal RC oscillator
    Xtal1FromClk, // XTAL1, driven by the adapter's CLK (the chip sits in the adapter's socket)
    Xtal1OnBoard, // XTAL1, driven by a clock of its board: it answers whatever CLK runs
};

// Each finding's code is stable: scripts read it from the --json objects.
enum class FindingCode {
    // Nothing answers in either core mode at any ISP clock and any CLK.
    NoChip,
    NoPower,
    NoClock,
    Wiring,
    DeadChip,
    OtherFamily,        // it answers programming enable only in the other core mode
    SlowIspOnly,        // it answers only at slower ISP clocks than the ones asked for
    ClockFromXtal1,     // it answers only at another CLK: its clock setting takes XTAL1
    WatchCrystalClk,    // set to the low-frequency crystal in the socket, but CLK is faster than 32 кГц
    SignatureZero,      // 00 00 00
    SignatureOnes,      // FF FF FF
    SignatureUnknown,   // no known chip has it
    SignatureOtherChip, // known, but not the chip asked for
    ReadLocked,         // the lock bits disable reading
    ChipFine,
};

// "no-chip", "other-family", "slow-isp-only", ...
[[nodiscard]] std::string_view FindingCodeName(FindingCode code);

struct Finding {
    FindingCode code;
    // 1 first: the likeliest cause, or the first thing to mend. Causes equally likely share one.
    int rank;
};

struct Diagnosis {
    std::vector<Finding> findings; // by rank
    ClockChoice start;             // the clocks asked for, tried first
    bool answeredAtStart = false;
    // The first clocks at which the chip answered programming enable in its own core mode.
    std::optional<ClockChoice> answeredAt;
    // OtherFamily: the core mode in which it answers.
    std::optional<chips::ChipFamily> otherFamily;
    // Read at the slowest ISP clock of a clock that answers; also in the other core mode.
    std::optional<chips::SignatureBytes> signature;
    std::vector<chips::KnownSignature> signatureMatches; // the chips the signature names
    std::optional<std::uint8_t> lowConfig;               // the 8051 chips' single byte too
    std::optional<std::uint8_t> lockByte;
    std::optional<ClockSource> clockSource;
    // The CLK item the chip needs from the socket (ClockFromXtal1), and the ISP item that was found
    // the fastest reliable one at `fastestIspClk`.
    std::optional<int> neededClk;
    std::optional<int> fastestIsp;
    int fastestIspClk = 0;
    // The adapter stopped answering or left the bus part-way: the findings are incomplete.
    bool adapterLost = false;

    // True when the only finding is ChipFine.
    [[nodiscard]] bool fine() const {
        return !adapterLost && findings.size() == 1 && findings.front().code == FindingCode::ChipFine;
    }
};

// Runs the diagnosis on a connected adapter for the chip asked for, starting from the clocks asked
// for. At its end the adapter is left with those clocks and the chip's core mode, out of
// programming mode. Not connected: an empty diagnosis, nothing sent.
[[nodiscard]] Diagnosis DiagnoseChip(link::AdapterLink& link, const chips::ChipModel& chip,
                                     const ClockChoice& start);

// The fastest ISP item at which the chip, with CLK at `clkIndex`, answers as it does at the slowest
// item that it answers at; none when it answers at none. See the definition for what it checks.
[[nodiscard]] std::optional<int> FastestAnsweringIspClock(link::AdapterLink& link,
                                                          const chips::ChipModel& chip, int clkIndex);

// The item of the clock-source list (AVR) or of the oscillator list (8051) that the low byte
// names: "Внешний тактовый сигнал".
[[nodiscard]] std::string_view ClockSettingText(const chips::ChipModel& chip, std::uint8_t lowConfig);

} // namespace strizh::operations
