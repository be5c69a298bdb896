#pragma once

#include "chips/ChipModel.h"
#include "chips/ConfigBytes.h"
#include "cli/CliOptions.h"
#include "operations/ChipSelection.h"
#include "operations/ClockSettingGuard.h"
#include "operations/SignatureChecks.h"
#include "sim/ChipSetup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line checked against the chip: every action with what it needs, before anything is
// read from a file or sent to the adapter.
namespace strizh::cli {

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

struct CliPlan {
    const chips::ChipModel* chip = nullptr; // null only when listing adapters without --chip
    operations::ClockChoice clocks;
    // --isp auto (and --clk auto, which implies it): the clocks are found by reading each line's
    // first chip, starting from `clocks` (see AutoClocks).
    bool ispAuto = false;
    bool clkAuto = false;
    bool simulate = false;
    int simulateChipIndex = 0;
    int simulateLatencyMs = 0;
    int simulateFaultyEvery = 0;
    int simulateAdapters = 1;
    bool simulateRealTime = false;
    sim::ChipSetup simulatedChips; // how the simulated operator's chips come
    // --list-adapters: list, and with a chip, probe; no actions.
    bool listAdapters = false;
    bool diagnose = false; // --diagnose: no actions
    std::vector<std::string> adapters; // as given to --adapter; empty: the first adapter listed
    bool gang = false;                 // every chosen adapter at once: --gang, or several --adapter
    bool keepGoing = false;
    bool quiet = false;
    bool json = false;
    bool repeat = false;
    std::optional<long> count;
    std::string journal;   // empty: none
    std::string stateFile; // the next serial number; beside the journal
    std::string db;        // empty: no production database
    std::string station;   // the station's name in the database
    std::string spool;     // where chip records wait while the database is away
    std::optional<line::SerialSpec> serial;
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
    std::optional<VerifyMode> verifyMode; // --verify-mode; none: chosen by what the run did before the compare
    // Said once the run begins: what --force let through.
    std::vector<std::string> notices;
    // Every read of an input file so far, ELF files read while planning included.
    std::vector<FileRead> fileReads;
    // With --job: the job as the run record keeps it.
    std::string jobText;
};

struct PlanResult {
    CliPlan plan;
    std::string error; // empty when the plan holds
};

[[nodiscard]] PlanResult BuildPlan(const CliOptions& options);

// "low=0xE1,high=0x99[,ext=0xFF]" for the AVR-compatible chips (ext exactly when the chip has an
// extended byte), and "0x1E" or "byte=0x1E" for the 8051 single byte.
[[nodiscard]] std::optional<chips::ConfigBytes>
ParseConfigValues(std::string_view text, const chips::ChipModel& chip, std::string& error);

// A lock byte that names one entry of each protection list: the AVR byte (0xFC), or the 8051 lock
// value as the read shows it (0x7, 0x6, 0x4, 0x0; 0xE4 reads as 0x4).
[[nodiscard]] std::optional<std::uint8_t> ParseLockValue(std::string_view text, const chips::ChipModel& chip,
                                                         std::string& error);

// Three bytes in the chip's order as six hex digits: "1E9403", "0x1E9403", "1E 94 03", "1e:94:03".
[[nodiscard]] std::optional<operations::Signature> ParseSignature(std::string_view text);

// The bytes as the read shows them, in the syntax ParseConfigValues reads.
[[nodiscard]] std::string ConfigValuesText(const chips::ConfigBytes& bytes, const chips::ChipModel& chip);

} // namespace strizh::cli
