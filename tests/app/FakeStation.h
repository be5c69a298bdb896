#pragma once

#include "app/ProductionBoard.h"
#include "app/ProductionStation.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace strizh::apptest {

namespace line = strizh::line;

// A clock the test sets; the line's threads read it.
class FakeClock {
  public:
    void set(std::chrono::milliseconds at) { ms_ = at.count(); }
    [[nodiscard]] app::StationNow now() {
        return [this] { return app::StationClock::time_point{} + std::chrono::milliseconds(ms_.load()); };
    }

  private:
    std::atomic<long long> ms_{0};
};

// One step of an adapter's script: an event call, or a wait.
struct Step {
    std::function<void(line::LineEvents&)> call;
    int gate = 0;           // wait until the test opens this gate
    bool untilStop = false; // wait until the station is asked to stop
};
using Script = std::vector<Step>;

inline Step Gate(int gate) {
    return {{}, gate, false};
}
inline Step UntilStop() {
    return {{}, 0, true};
}
inline Step Waiting(line::SocketWait what) {
    return {[what](line::LineEvents& events) { events.waiting(what); }};
}
inline Step ChipStarted(int number) {
    return {[number](line::LineEvents& events) { events.chipStarted(number); }};
}
inline Step Action(std::string action) {
    return {[action](line::LineEvents& events) { events.actionStarted(action); }};
}
inline Step Progress(int percent) {
    return {[percent](line::LineEvents& events) { events.actionProgress(percent); }};
}
inline Step Passed(int number, std::uint64_t serial) {
    line::ChipResult result;
    result.number = number;
    result.passed = true;
    result.serial = serial;
    result.records = "write-flash=ok";
    return {[result](line::LineEvents& events) { events.chipFinished(result); }};
}
inline Step Failed(int number, const std::string& action) {
    line::ChipResult result;
    result.number = number;
    result.records = action + "=fail";
    result.failedAction = action;
    return {[result](line::LineEvents& events) { events.chipFinished(result); }};
}
inline Step Trouble(std::string text) {
    return {[text](line::LineEvents& events) { events.trouble(text); }};
}
inline Step Database(bool online, int spooled) {
    return {[=](line::LineEvents& events) { events.databaseState(online, spooled); }};
}
inline Step DroppedOut() {
    return {[](line::LineEvents& events) { events.droppedOut(); }};
}
inline Step LineFinished() {
    return {[](line::LineEvents& events) { events.lineFinished({}); }};
}
// A good chip of a lot, which now has `good` of its `size`.
inline Step PassedInLot(int number, long good, long size) {
    line::ChipResult result;
    result.number = number;
    result.passed = true;
    result.records = "write-flash=ok";
    result.lot = line::LotProgress{good, size};
    return {[result](line::LineEvents& events) { events.chipFinished(result); }};
}
// The line ended because its lot has all its good chips.
inline Step LotFinished(long size) {
    line::LineSummary summary;
    summary.lot = line::LotProgress{size, size};
    summary.lotComplete = true;
    return {[summary](line::LineEvents& events) { events.lineFinished(summary); }};
}

// A station whose run plays one script per adapter, each on a thread of its own, as the line does.
class FakeStation final : public app::StationEngine {
  public:
    FakeStation(std::vector<std::string> adapters, std::vector<Script> scripts, int exitCode = 0)
        : adapters_(std::move(adapters)), scripts_(std::move(scripts)), exitCode_(exitCode) {}

    [[nodiscard]] std::string jobName() const override { return "Блок питания БП-12"; }
    [[nodiscard]] std::string jobIdentity() const override { return identity; }
    [[nodiscard]] std::optional<line::LotProgress> lot() const override { return lotAtOpen; }
    [[nodiscard]] bool lotComplete() const override { return completeAtOpen; }
    [[nodiscard]] std::string lotNotice() const override { return notice; }

    // What the station tells of its job as it opens; set before the window is made.
    std::string identity;
    std::optional<line::LotProgress> lotAtOpen;
    bool completeAtOpen = false;
    std::string notice;
    [[nodiscard]] std::vector<std::string> adapters() const override { return adapters_; }

    int run(const std::function<line::LineEvents&(std::size_t)>& eventsFor) override {
        std::vector<std::thread> lines;
        for (std::size_t i = 0; i < scripts_.size(); ++i) {
            lines.emplace_back([this, i, &eventsFor] { play(scripts_[i], eventsFor(i)); });
        }
        for (std::thread& line : lines) {
            line.join();
        }
        return exitCode_;
    }

    void requestStop() override {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
        changed_.notify_all();
    }

    void open(int gate) {
        const std::lock_guard<std::mutex> lock(mutex_);
        opened_.insert(gate);
        changed_.notify_all();
    }

    // Lets every script run to its end: a failing test does not leave the window waiting for its run.
    void releaseAll() {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
        released_ = true;
        changed_.notify_all();
    }

    [[nodiscard]] bool stopRequested() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return stopRequested_;
    }

  private:
    void play(const Script& script, line::LineEvents& events) {
        for (const Step& step : script) {
            if (step.call) {
                step.call(events);
                continue;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] {
                return released_ || (step.untilStop ? stopRequested_ : opened_.count(step.gate) > 0);
            });
        }
    }

    std::vector<std::string> adapters_;
    std::vector<Script> scripts_;
    int exitCode_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopRequested_ = false;
    bool released_ = false;
    std::set<int> opened_;
};

// Releases the station's scripts when it goes out of scope, before the window that waits for them.
class ReleaseOnExit {
  public:
    explicit ReleaseOnExit(FakeStation& station) : station_(station) {}
    ReleaseOnExit(const ReleaseOnExit&) = delete;
    ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;
    ~ReleaseOnExit() { station_.releaseAll(); }

  private:
    FakeStation& station_;
};

} // namespace strizh::apptest
