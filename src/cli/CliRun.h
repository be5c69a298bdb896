#pragma once

#include "cli/Console.h"
#include "line/LineEnvironment.h"
#include "link/UsbApi.h"
#include "production/Database.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The command-line programmer as a function of its arguments and its surroundings, so that tests
// run it in-process on a simulated bus with captured streams and no real waiting.
namespace strizh::cli {

struct CliPlan;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // an action or a chip failed, or an adapter dropped out
inline constexpr int kExitUsage = 2;     // wrong usage, or an input file that cannot be used
inline constexpr int kExitNoAdapter = 3; // no chosen adapter could be used

using line::kPollInterval;

// The line's surroundings and the console's: its streams and the USB interface.
struct CliEnvironment : line::LineEnvironment {
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    bool errIsTerminal = false;
    // The USB interface for the plan: the system's, or a simulated bus for --simulate.
    std::function<link::UsbApi&(const CliPlan&)> usb;
};

// Runs the whole command line; returns the exit code.
int RunCli(const std::vector<std::string>& arguments, const CliEnvironment& environment);

} // namespace strizh::cli
