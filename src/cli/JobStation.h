#pragma once

#include "cli/CliPlan.h"
#include "line/InputImages.h"
#include "line/LineEnvironment.h"
#include "line/LineEvents.h"
#include "line/LineOutput.h"
#include "link/UsbApi.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A job file opened as a production station for a front end other than the console: the job is
// planned exactly as strizh-cli --job plans it, its files are read and checked against their sums,
// and the line runs on every chosen adapter at once, each reporting through its own LineEvents.
namespace strizh::cli {

// What the station adds to the job: its adapters, its name in the database, a lower count.
struct StationChoices {
    std::vector<std::string> adapters; // identities; empty: every adapter found
    std::string station;               // empty: the job's
    std::optional<long> count;         // no higher than the job's
    std::string spool;                 // empty: the job's
    bool newLot = false;               // --new-lot: the job's lot starts again
};

class JobStation {
  public:
    // Reads the job and its files; scans the bus for the adapters. None, with the reason in
    // `error` (Russian, one line), when the job cannot be read, a file is not the released one, or
    // no adapter is there; nothing is sent to an adapter before run().
    static std::unique_ptr<JobStation> Open(const std::string& jobFile, const StationChoices& choices,
                                            link::UsbApi& usb, const line::LineEnvironment& environment,
                                            std::string& error);
    ~JobStation();

    [[nodiscard]] const std::string& jobName() const { return name_; }
    [[nodiscard]] const std::vector<std::string>& adapters() const { return plan_.adapters; }

    // Opens the journal, the serial numbers and the database, then runs the line on every adapter
    // until the count or a stop; blocks. `eventsFor(i)` is the sink of adapter i (in the order of
    // adapters()). A refusal before the first chip (a journal that cannot be written, a database
    // that cannot be used) goes to `trouble`. Returns 0 when every chip passed and every record was
    // kept, 1 otherwise, 2 when the line could not begin, 3 when no adapter could be used.
    int run(const std::function<line::LineEvents&(std::size_t)>& eventsFor,
            const std::function<void(const std::string&)>& trouble);
    // Called on an adapter's thread after each wait between its polls, with its identity: the hand
    // of a simulated operator. Set before run().
    void setAfterWait(std::function<void(const std::string& adapter)> afterWait) {
        afterWait_ = std::move(afterWait);
    }
    // From any thread: the chips in hand are finished, no new one starts.
    void requestStop() { stop_.store(true); }
    [[nodiscard]] bool stopRequested() const { return stop_.load(); }

  private:
    JobStation(link::UsbApi& usb, const line::LineEnvironment& environment)
        : usb_(usb), environment_(environment) {}

    link::UsbApi& usb_;
    line::LineEnvironment environment_; // with the station's own stop request
    CliPlan plan_;
    line::InputImages inputs_;
    std::string name_;
    std::vector<std::string> arguments_; // what the run record keeps as its command line
    std::atomic<bool> stop_{false};
    std::function<void(const std::string&)> afterWait_;
};

} // namespace strizh::cli
