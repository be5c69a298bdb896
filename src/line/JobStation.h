#pragma once

#include "line/JobPlan.h"
#include "line/LinePlan.h"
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
// planned as strizh-cli --job plans it, its files are read and checked against their sums,
// and the line runs on every chosen adapter at once, each reporting through its own LineEvents.
namespace strizh::line {

class JobStation {
  public:
    // Reads the job and its files; scans the bus for the adapters. None, with the reason in
    // `error` (Russian, one line), when the job cannot be read, a file is not the released one,
    // the station has a database of its own and the job is not released there (or edited since:
    // another identity), or no adapter is there; nothing is sent to an adapter before run(). A new
    // lot (choices.newLot) is recorded here.
    static std::unique_ptr<JobStation> Open(const std::string& jobFile, const StationChoices& choices,
                                            link::UsbApi& usb, const LineEnvironment& environment,
                                            std::string& error);
    ~JobStation();

    [[nodiscard]] const std::string& jobName() const { return name_; }
    // The job's identity (the SHA-256 of its file), and its first 8 hex digits for the operator.
    [[nodiscard]] const std::string& identity() const { return identity_; }
    [[nodiscard]] std::string shortIdentity() const { return identity_.substr(0, 8); }
    // The station runs only released jobs (it has a database of its own), and this one is.
    [[nodiscard]] bool released() const { return released_; }
    // The job's lot as the station opened: its good chips so far and its size; none without a lot.
    [[nodiscard]] std::optional<LotProgress> lot() const { return lot_; }
    // The lot had all its good chips when the station opened, and no new lot was started: run()
    // takes no chip and returns 0. lotNotice() says so.
    [[nodiscard]] bool lotComplete() const { return lotComplete_; }
    // What the station says of the lot as it opens ("Партия 3 из 10", "Партия завершена: …");
    // empty without a lot.
    [[nodiscard]] const std::string& lotNotice() const { return lotNotice_; }
    // After run(): the lot reached its good chips in this run ("Партия завершена", not a stop).
    [[nodiscard]] bool lotReached() const { return lotReached_; }
    [[nodiscard]] const std::vector<std::string>& adapters() const { return plan_.adapters; }
    // The job file as it was opened.
    [[nodiscard]] const std::string& jobFile() const { return jobFile_; }
    // The database the station records into, as it opened it (the job's, or the station's own);
    // empty without one.
    [[nodiscard]] const std::string& database() const { return plan_.db; }
    // The name its chips are recorded under.
    [[nodiscard]] std::string stationName() const;
    // When run() began, local time as the record writes a chip's ("2026-12-18T09:58:04+0300");
    // empty before.
    [[nodiscard]] const std::string& runStart() const { return runStart_; }

    // Opens the journal, the serial numbers and the database, then runs the line on every adapter
    // until the count or a stop; blocks. `eventsFor(i)` is the sink of adapter i (in the order of
    // adapters()). A refusal before the first chip (a journal that cannot be written, a database
    // that cannot be used) goes to `trouble`. Returns 0 when every chip passed and every record was
    // kept, 1 otherwise, 2 when the line could not begin, 3 when no adapter could be used.
    int run(const std::function<LineEvents&(std::size_t)>& eventsFor,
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
    JobStation(link::UsbApi& usb, const LineEnvironment& environment)
        : usb_(usb), environment_(environment) {}

    link::UsbApi& usb_;
    LineEnvironment environment_; // with the station's own stop request
    LinePlan plan_;
    InputImages inputs_;
    std::string name_;
    std::string identity_;
    bool released_ = false;
    std::optional<LotProgress> lot_;
    bool lotComplete_ = false;
    std::string lotNotice_;
    bool lotReached_ = false;
    std::string jobFile_;
    std::string runStart_;               // written by run(), read once it has returned
    std::vector<std::string> arguments_; // what the run record keeps as its command line
    std::atomic<bool> stop_{false};
    std::function<void(const std::string&)> afterWait_;
};

} // namespace strizh::line
