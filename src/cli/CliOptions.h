#pragma once

#include "line/Actions.h"
#include "line/SerialSpec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line as the user typed it, before it is checked against the chip.
namespace strizh::cli {

using line::ActionKind;
using line::ActionName;
using line::VerifyMode;

struct ActionRequest {
    ActionKind kind = ActionKind::Erase;
    std::string argument; // a file or values; empty when the action takes none or it was left out
};

enum class SerialMemory { Flash, Eeprom, UserPage };

inline constexpr int kMostSimulatedAdapters = 16;

struct CliOptions {
    std::string chip; // the name as typed
    std::string isp;  // empty: the chip family's item
    std::string clk;
    bool simulate = false;
    std::string simulateChip;    // empty: the chip of --chip
    int simulateLatencyMs = 0;   // per USB transfer of the simulated adapter
    int simulateFaultyEvery = 0; // every n-th chip the simulated operator brings is faulty; 0: none
    int simulateEraseFailsEvery = 0; // every n-th chip's erase does not take; 0: none
    int simulateAdapters = 0;    // --simulate-adapters N; 0: not given
    bool simulateRealTime = false;  // the simulated adapters wait their time out in real time
    std::optional<std::uint64_t> simulateSeed; // --simulate-seed N: the simulated chips' draws
    std::string simulateConfig;     // --simulate-config as typed; empty: factory bytes
    std::string simulateBoardClock; // --simulate-board-clock as typed; empty: in the adapter's socket
    bool listAdapters = false;
    bool diagnose = false;             // --diagnose: why the chip does not answer; runs alone
    std::vector<std::string> adapters; // --adapter A[,B...]: positions from 1 or identities
    bool gang = false;
    bool keepGoing = false;
    bool quiet = false;
    bool json = false;
    bool repeat = false;
    std::optional<long> count; // chips to do in production mode; none: until interrupted
    std::string journal;
    std::optional<line::SerialSpec> serial;
    std::optional<SerialMemory> serialIn;
    std::string db;      // a SQLite file or a postgresql:// URI; empty: no production database
    std::string station; // empty: the host name
    std::string spool;   // empty: the default place beside the database or in the user's state folder
    bool report = false;
    std::string since;                    // "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM" for --report, inclusive
    std::string until;                    // the same, exclusive
    std::string html;                     // --report --html FILE: the report as a page
    std::string jobId;                    // --report --job-id HEX: one job's runs
    std::string expectSignature;          // "1E9403"; empty: none asked for
    bool force = false;                   // go on although the signature differs or was not read
    std::string target;                   // --target board|socket as typed; empty: board
    std::string boardClock;               // --board-clock HZ as typed: the clock the board gives XTAL1
    bool allowClockChange = false;        // write a clock setting that may lock the chip out
    std::optional<VerifyMode> verifyMode; // none: the file's bytes after an erase in the same run, else whole
    bool help = false;
    bool version = false;
    std::vector<ActionRequest> actions;
    std::string job;                // --job FILE: run the job the file holds
    std::string saveJob;            // --save-job FILE: write the job and run nothing
    std::string jobName;            // --job-name: the job's name for the operator; empty: the file's name
    std::vector<std::string> given; // every option as named, without dashes: what --job may refuse
};

struct ParsedCommandLine {
    CliOptions options;
    std::string error; // empty when the command line was understood
};

// Options and actions in any order; actions run in the order given. "--name value" and
// "--name=value" both work. An action whose argument is optional takes the next word only when
// it does not begin with "-".
[[nodiscard]] ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "0x1FF0:4:1[:1]"; empty error when it reads.
[[nodiscard]] std::optional<line::SerialSpec> ParseSerialSpec(std::string_view text, std::string& error);

} // namespace strizh::cli
