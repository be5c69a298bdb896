#pragma once

#include "line/LineOutput.h"
#include "production/Database.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What a line needs from its surroundings besides the adapters: its waits and the way it is asked
// to stop, the clocks, and the production database. Tests give it virtual time and a database in
// memory; the programs give it the real ones.
namespace strizh::line {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::milliseconds kPollInterval{500};

struct LineEnvironment {
    // A line waits between polls of an adapter's socket with this, on the thread that drives the
    // adapter (named by its identity), and stops once asked to.
    std::function<void(std::chrono::milliseconds, const std::string& adapter)> sleep;
    std::function<bool()> stopRequested;
    // The time on a simulated adapter's clock (named by its identity): what the work so far would
    // have taken on silicon. None, or no function, on real hardware.
    std::function<std::optional<std::chrono::microseconds>(const std::string& adapter)> chipTime;
    // Called once the line begins repeating: from then on an interrupt should only ask to stop (the
    // chip in hand is finished first) rather than end the program.
    std::function<void()> catchInterrupt;
    std::chrono::milliseconds pollInterval = kPollInterval;
    SteadyNow now;
    std::function<std::chrono::system_clock::time_point()> wallClock;
    // Opens the database target; none: the real SQLite file or PostgreSQL server.
    std::function<std::unique_ptr<production::Database>(const std::string&)> openDatabase;
    // How long the station and its numbers in work stay its own without a renewal.
    std::chrono::seconds databaseLease{60};
    // The station's own settings (StationConfig.h); empty: /etc/strizh/station.conf. Tests give
    // their own.
    std::string stationConfig;
    // What a station whose name is taken or unusable is told to do; empty: choose another --station.
    std::string stationRenameAdvice;
};

// A simulated adapter's clock for the output of the adapter with that identity; none on real
// hardware.
[[nodiscard]] inline ChipClock ChipClockOf(const LineEnvironment& environment, const std::string& adapter) {
    if (!environment.chipTime || !environment.chipTime(adapter)) {
        return {};
    }
    return [&environment, adapter] {
        return environment.chipTime(adapter).value_or(std::chrono::microseconds(0));
    };
}

} // namespace strizh::line
