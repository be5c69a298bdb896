#pragma once

#include "cli/Console.h"
#include "line/LineEnvironment.h"
#include "line/RunExit.h"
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

using line::kExitFailed;
using line::kExitNoAdapter;
using line::kExitOk;
using line::kExitUsage;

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
