#pragma once

#include "chips/ChipModel.h"
#include "chips/ConfigBytes.h"
#include "operations/ClockKind.h"

#include <optional>
#include <string_view>

// What a new clock setting (the low configuration byte's clock select bits) means for the next
// programming session, judged before the byte is written: a chip whose clock setting it cannot
// follow stops answering, and an older ЛМ101 away from its internal RC oscillator can no longer be
// erased or lock-written. A board that runs the chip now keeps running it under another setting of
// the same kind of clock (crystal for crystal), so only a change of kind is in doubt there.
namespace strizh::operations {

// Where the chip sits while it is programmed.
enum class ProgrammingTarget {
    Board,  // in circuit: XTAL1 is the board's, whose clock the program cannot see
    Socket, // in the adapter's socket, whose XTAL1 the CLK output drives
};

enum class ClockChangeVerdict {
    Allowed,           // the chip keeps answering as it is set up now
    AllowedInSocket,   // from XTAL1 in the socket: it needs `neededClkIndex` and at most `fastestIspIndex`
    XtalOnBoard,       // from XTAL1 on a board: nobody knows whether that clock is there
    KindChangeOnBoard, // on a board, away from the kind of clock the chip was read to run from
    IspTooFast,        // the ISP clock in use is too fast for the new clock: `fastestIspIndex` works
    OlderRevisionLeavesRc, // an older ЛМ101 off its internal RC: no erase and no lock write any more
};

struct ClockChangeQuestion {
    const chips::ChipModel* chip = nullptr;
    std::optional<chips::ConfigBytes> current; // none when not read
    chips::ConfigBytes next;
    ProgrammingTarget target = ProgrammingTarget::Board;
    int ispIndex = 0;    // the ISP list item in use
    int targetIndex = 0; // the CLK list item in use
    // Whether the chip is an older ЛМ101 (any signature but the revised one); none when its
    // signature is not known, which counts as older: the harm cannot be undone.
    std::optional<bool> olderRevision;
    // On a board: the clock the board gives XTAL1 (--board-clock), in hertz; none when not stated.
    std::optional<double> boardClockHz;
};

struct ClockChangeJudgement {
    ClockChangeVerdict verdict = ClockChangeVerdict::Allowed;
    std::string_view setting; // the new clock source's list text; empty for an 8051 chip
    // The chip's slowest clock under the new setting; 0 when it is the board's and not known.
    double slowestChipHz = 0;
    int neededClkIndex = -1;  // AllowedInSocket, and IspTooFast in the socket: the CLK item needed
    int fastestIspIndex = -1; // the fastest ISP item that works at slowestChipHz; -1 when unknown

    [[nodiscard]] bool refused() const {
        return verdict != ClockChangeVerdict::Allowed && verdict != ClockChangeVerdict::AllowedInSocket;
    }
};

[[nodiscard]] ClockChangeJudgement JudgeClockChange(const ClockChangeQuestion& question);

// The ISP rule of the data sheets. AVR: SCK high and low phases longer than two CPU cycles (three
// from 12 MHz), so the ISP clock must stay below a quarter of the chip's clock (a sixth from
// 12 MHz). 8051: SCK high and low each at least eight oscillator periods, so below a sixteenth.
// The ISP clock must stay below this limit at `chipHz`.
[[nodiscard]] double IspLimitHz(chips::ChipFamily family, double chipHz);
// The fastest ISP list item below the limit at `chipHz`, or -1 when none is.
[[nodiscard]] int FastestIspIndexFor(chips::ChipFamily family, double chipHz);

// The watch crystal that the low-frequency crystal setting is made for: the chip's clock under it,
// in the socket (CLK "32кГц") as on a board.
inline constexpr double kWatchCrystalHz = 32'768;

// The slowest clock an external RC oscillator setting (clock select 0101..1000) allows: the low end
// of its range (0 for the range from 0 to 0.9 MHz, which no ISP clock is sure to suit). An RC
// network is not calibrated, so nothing nearer the nominal can be counted on.
[[nodiscard]] double ExternalRcSlowestHz(std::uint8_t low);

// Whether a clock of `hz` on XTAL1 drives a chip set to `kind`: any clock drives the external
// clock and the external RC settings, a clock from 0.4 MHz the crystal oscillator, and only the
// watch crystal's (within 1 %) the low-frequency crystal oscillator. The internal RC needs none.
[[nodiscard]] bool BoardClockDrives(ClockKind kind, double hz);

// The frequencies of the list items, in hertz ("32кГц" is the watch crystal's 32 768 Hz).
[[nodiscard]] double IspItemHz(int index);
[[nodiscard]] double TargetItemHz(int index);

} // namespace strizh::operations
