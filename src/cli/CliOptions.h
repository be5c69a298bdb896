#pragma once

#include "line/Actions.h"
#include "line/PlanRequest.h"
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

using line::ActionRequest;
using line::SerialMemory;

inline constexpr int kMostSimulatedAdapters = 16;

// The work of the line, and what only the command line states.
struct CliOptions : line::PlanRequest {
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
    bool quiet = false;
    bool json = false;
    std::optional<long> lot; // --lot N for --save-job: good chips in a lot of the job
    bool newLot = false;     // --new-lot: the job's lot starts again from nothing
    bool report = false;
    std::string since;                    // "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM" for --report, inclusive
    std::string until;                    // the same, exclusive
    std::string html;                     // --report --html FILE: the report as a page
    std::string jobId;                    // --report --job-id HEX: one job's runs
    bool help = false;
    bool version = false;
    std::string job;                // --job FILE: run the job the file holds
    std::string saveJob;            // --save-job FILE: write the job and run nothing
    std::string jobName;            // --job-name: the job's name for the operator; empty: the file's name
    std::string releaseJob;         // --release-job FILE: record the job as released and run nothing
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
