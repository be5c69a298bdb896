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
};

struct ClockChangeJudgement {
    ClockChangeVerdict verdict = ClockChangeVerdict::Allowed;
    std::string_view setting; // the new clock source's list text; empty for an 8051 chip
    double slowestChipHz = 0; // the chip's slowest clock under the new setting; 0 when the board's
    int neededClkIndex = -1;  // AllowedInSocket, and IspTooFast in the socket: the CLK item needed
    int fastestIspIndex = -1; // the fastest ISP item that works at slowestChipHz; -1 when unknown

    [[nodiscard]] bool refused() const {
        return verdict != ClockChangeVerdict::Allowed && verdict != ClockChangeVerdict::AllowedInSocket;
    }
};

[[nodiscard]] ClockChangeJudgement JudgeClockChange(const ClockChangeQuestion& question);

// The ISP rule of the AVR data sheets: SCK high and low phases longer than two CPU cycles (three
// from 12 MHz), so the ISP clock must stay below a quarter of the chip's clock (a sixth from
// 12 MHz). The fastest ISP list item that does at `chipHz`, or -1 when none does.
[[nodiscard]] int FastestIspIndexFor(double chipHz);

// The frequencies of the list items, in hertz ("32кГц" is the watch crystal's 32 768 Hz).
[[nodiscard]] double IspItemHz(int index);
[[nodiscard]] double TargetItemHz(int index);

} // namespace strizh::operations
