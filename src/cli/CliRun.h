#pragma once

#include "cli/Console.h"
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

inline constexpr std::chrono::milliseconds kPollInterval{500};

struct CliEnvironment {
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    bool errIsTerminal = false;
    // The USB interface for the plan: the system's, or a simulated bus for --simulate.
    std::function<link::UsbApi&(const CliPlan&)> usb;
    // Production mode waits between polls of an adapter's socket with this, on the thread that
    // drives the adapter (named by its identity), and stops once asked to.
    std::function<void(std::chrono::milliseconds, const std::string& adapter)> sleep;
    std::function<bool()> stopRequested;
    // The time on a simulated adapter's clock (named by its identity): what the work so far would
    // have taken on silicon. None, or no function, on real hardware.
    std::function<std::optional<std::chrono::microseconds>(const std::string& adapter)> chipTime;
    // Called once production mode begins: from then on an interrupt should only ask to stop (the
    // chip in hand is finished first) rather than end the program.
    std::function<void()> catchInterrupt;
    std::chrono::milliseconds pollInterval = kPollInterval;
    SteadyNow now;
    std::function<std::chrono::system_clock::time_point()> wallClock;
    // Opens the --db target; none: the real SQLite file or PostgreSQL server.
    std::function<std::unique_ptr<production::Database>(const std::string&)> openDatabase;
    // How long the station and its numbers in work stay its own without a renewal.
    std::chrono::seconds databaseLease{60};
};

// Runs the whole command line; returns the exit code.
int RunCli(const std::vector<std::string>& arguments, const CliEnvironment& environment);

} // namespace strizh::cli
