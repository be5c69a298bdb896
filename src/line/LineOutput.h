#pragma once

#include "line/JsonLine.h"
#include "report/OperatorLog.h"
#include "report/ProgressSink.h"
#include "report/Prompt.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

// Where an adapter's line says what it does, in words: the operator log of each action, the
// action's progress, notices and errors, the data a read gives, and one machine-readable event per
// step. strizh-cli prints it (its console); the production window takes only what its tiles show.
// One adapter's output is used by that adapter's thread alone.
namespace strizh::line {

// A simulated adapter's clock.
using ChipClock = std::function<std::chrono::microseconds()>;

class LineOutput {
  public:
    virtual ~LineOutput() = default;

    // The operator log, line by line as the window's panel shows it.
    virtual void logLine(std::string_view line) = 0;
    virtual void setLogColour(report::LogColour colour) = 0;
    // While muted, log lines are dropped (the polls of a line would repeat them forever).
    virtual void setLogMuted(bool muted) = 0;

    // One step at a time: an action, or a step of the session such as the connection.
    virtual void beginAction(std::string_view name, JsonLine details = {}) = 0;
    virtual void progressRange(int minimum, int maximum) = 0;
    virtual void progressPosition(int position) = 0;
    // `failure` is the line's own words for a failed step.
    virtual void endAction(bool ok, JsonLine details = {}, std::string_view failure = {}) = 0;

    virtual void notice(std::string_view text) = 0; // what the operator may like to know
    virtual void error(std::string_view text) = 0;  // what went wrong
    virtual void data(std::string_view text) = 0;   // what a read gave: a signature, bytes
    virtual void event(const JsonLine& line) = 0;   // a machine-readable event, where they are wanted

    // Whether events take the place of the words.
    [[nodiscard]] virtual bool json() const = 0;

    // On a simulated adapter: its clock, so that each step can say what it would take on silicon.
    void setChipClock(ChipClock clock) { chipClock_ = std::move(clock); }
    // The simulated adapter's time now; none on real hardware.
    [[nodiscard]] std::optional<std::chrono::microseconds> chipTime() const {
        return chipClock_ ? std::optional(chipClock_()) : std::nullopt;
    }

  private:
    ChipClock chipClock_;
};

// The engine's operator log, onto a line's output.
class OutputLog final : public report::OperatorLog {
  public:
    explicit OutputLog(LineOutput& output) : output_(output) {}
    // A stream has no panel to clear: start and result lines simply follow each other.
    void clear() override {}
    void append(std::string_view line) override { output_.logLine(line); }
    void setColour(report::LogColour colour) override { output_.setLogColour(colour); }

  private:
    LineOutput& output_;
};

// The engine's progress sink, onto a line's output.
class OutputProgress final : public report::ProgressSink {
  public:
    explicit OutputProgress(LineOutput& output) : output_(output) {}
    void setRange(int minimum, int maximum) override { output_.progressRange(minimum, maximum); }
    void setPosition(int position) override { output_.progressPosition(position); }

  private:
    LineOutput& output_;
};

// The window's message boxes become lines of the log.
class OutputPrompt final : public report::Prompt {
  public:
    explicit OutputPrompt(LineOutput& output) : output_(output) {}
    void showError(std::string_view text) override { output_.logLine(text); }

  private:
    LineOutput& output_;
};

} // namespace strizh::line
