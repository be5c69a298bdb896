#pragma once

#include "chips/ChipModel.h"
#include "chips/ConfigBytes.h"
#include "line/Actions.h"
#include "line/SerialSpec.h"
#include "operations/ChipSelection.h"
#include "operations/ClockSettingGuard.h"
#include "operations/SignatureChecks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A line's work, checked against the chip: every action with what it needs, the adapters, and
// what is kept of each chip. A front end fills it (strizh-cli from its options, a job file through
// them) before anything is read from a file or sent to an adapter.
namespace strizh::line {

enum class Memory { Flash, Eeprom, UserPage };

enum class OutputFormat { IntelHex, Binary };

[[nodiscard]] std::optional<Memory> MemoryOf(ActionKind kind);
[[nodiscard]] bool IsWrite(ActionKind kind);
[[nodiscard]] bool IsVerify(ActionKind kind);
[[nodiscard]] bool IsRead(ActionKind kind);

struct PlannedAction {
    ActionKind kind = ActionKind::Erase;
    std::string path;                             // the file of a write, a verify or a read; empty otherwise
    OutputFormat output = OutputFormat::IntelHex; // reads: ".bin" in any case is raw binary
    std::optional<chips::ConfigBytes> config;     // write-config and verify-config
    std::optional<std::uint8_t> lock;             // write-lock and verify-lock: the byte as given
    bool configFromFile = false;                  // write-config: the log shows the decoded fields first

    [[nodiscard]] bool loadsFile() const { return !path.empty() && !IsRead(kind); }
};

// One whole read of an input file: the SHA-256 of the bytes its reader loaded.
struct FileRead {
    std::string path;
    std::string sha256;
};

struct LinePlan {
    const chips::ChipModel* chip = nullptr; // null only when listing adapters without a chip
    operations::ClockChoice clocks;
    // The clocks are found by reading each line's first chip, starting from `clocks` (AutoClocks);
    // with clkAuto the target's clock too.
    bool ispAuto = false;
    bool clkAuto = false;
    std::vector<std::string> adapters; // as the operator named them; empty: the first adapter listed
    bool gang = false;                 // every chosen adapter at once
    bool keepGoing = false;            // a failed action does not end the chip's pass
    bool repeat = false;               // chip after chip, until the count or a stop
    std::optional<long> count;
    std::string journal;   // empty: none
    std::string stateFile; // the next serial number; beside the journal
    std::string db;        // empty: no production database
    std::string station;   // the station's name in the database
    std::string spool;     // where chip records wait while the database is away
    std::optional<SerialSpec> serial;
    Memory serialMemory = Memory::Flash;
    std::vector<PlannedAction> actions;
    // The chip's signature must be this before anything is written (the check-signature action).
    std::optional<operations::Signature> expectedSignature;
    std::string signatureSource; // where it came from: the option or a file
    // A signature that differs or was not read, or an ELF file for another chip, does not stop the chip.
    bool force = false;
    // Where the chip sits, and whether a clock setting that may lock it out is written all the same.
    operations::ProgrammingTarget target = operations::ProgrammingTarget::Board;
    bool allowClockChange = false;
    // On a board: the clock it gives XTAL1 (--board-clock), in hertz; none when not stated.
    std::optional<std::uint32_t> boardClockHz;
    std::optional<VerifyMode> verifyMode; // none: chosen by what the run did before the compare
    // Said once the run begins: what a forced check let through.
    std::vector<std::string> notices;
    // Every read of an input file so far, ELF files read while planning included.
    std::vector<FileRead> fileReads;
    // With a job: the job as the run record keeps it.
    std::string jobText;
    // With a job: its identity (the SHA-256 of the job file's bytes), which the run record and
    // every journal line carry, and its lot of good chips with how many it had when the run began
    // (JobGate). None: no lot.
    std::string jobId;
    std::optional<long> lot;
    long lotGoodAtStart = 0;
};

// The configuration bytes as a read shows them, in the syntax the options take:
// "low=0xE1,high=0x99[,ext=0xFF]", or "0x1E" for the 8051 single byte.
[[nodiscard]] std::string ConfigValuesText(const chips::ConfigBytes& bytes, const chips::ChipModel& chip);

} // namespace strizh::line
