#pragma once

#include "line/JsonLine.h"
#include "line/LineEnvironment.h"
#include "line/LineOutput.h"
#include "report/OperatorLog.h"
#include "report/ProgressSink.h"
#include "report/Prompt.h"

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Where everything the command-line programmer says goes. Standard error carries the operator log
// lines exactly as the window shows them, the progress and the tool's own notices and errors;
// standard output carries data (bytes read, the signature) or, with --json, one JSON object per
// event and nothing else.
namespace strizh::cli {

using line::ChipClock;
using line::JsonLine;
using line::JsonString;
using line::SteadyNow;

// "37.7 с", or "15 мс" below a second.
[[nodiscard]] std::string SecondsText(std::chrono::microseconds time);
// Whole milliseconds, rounded, for "chipMs".
[[nodiscard]] std::int64_t WholeMs(std::chrono::microseconds time);

struct ConsoleSettings {
    bool quiet = false;         // errors only: an action's log lines show only when it failed
    bool json = false;          // events on standard output instead of a progress display
    bool errIsTerminal = false; // progress redrawn in place, red log lines in red
    // One adapter of several: every line it prints begins with "[adapter] " and every JSON event
    // carries "adapter" first.
    std::string adapter{};
    // When set, the progress goes here as one line's text, redrawn by the receiver, instead of
    // onto the stream.
    std::function<void(std::string_view)> status{};
};

class Console final : public line::LineOutput {
  public:
    Console(std::ostream& out, std::ostream& err, ConsoleSettings settings, SteadyNow now);

    // The operator log.
    void logLine(std::string_view line) override;
    void setLogColour(report::LogColour colour) override { colour_ = colour; }
    // While muted, log lines are dropped (the polls of production mode would repeat them forever).
    void setLogMuted(bool muted) override { muted_ = muted; }

    // One step at a time: an action, or a step of the session such as the connection.
    void beginAction(std::string_view name, JsonLine details = {}) override;
    void progressRange(int minimum, int maximum) override;
    void progressPosition(int position) override;
    // `failure` is the tool's own line for a failed step; the quiet mode shows the step's log
    // lines before it.
    void endAction(bool ok, JsonLine details = {}, std::string_view failure = {}) override;

    void notice(std::string_view text) override; // not in quiet mode
    void error(std::string_view text) override;  // always
    void data(std::string_view text) override;   // standard output, not in JSON mode
    void event(const JsonLine& line) override;   // standard output, in JSON mode only

    [[nodiscard]] bool json() const override { return settings_.json; }

    // On a simulated adapter every action's result carries "chipMs", the time the action would
    // take on silicon (setChipClock).

  private:
    [[nodiscard]] double elapsedSeconds() const;
    [[nodiscard]] std::string progressText() const;
    void printLogLine(std::string_view line);
    void eraseProgress();
    void drawProgress(bool final);
    void stepProgress(bool final);

    std::ostream& out_;
    std::ostream& err_;
    ConsoleSettings settings_;
    std::string tag_; // "[adapter] ", or empty
    SteadyNow now_;
    report::LogColour colour_ = report::LogColour::Black;
    bool muted_ = false;

    std::string action_;
    std::chrono::steady_clock::time_point started_{};
    std::chrono::microseconds chipStarted_{0};
    std::vector<std::string> actionLines_; // quiet mode: kept until the step's outcome is known
    bool hasProgress_ = false;
    int minimum_ = 0;
    int maximum_ = 0;
    int percent_ = 0;       // of the current range, by the highest position reached
    int shownPercent_ = -1; // last drawn, printed or sent
    bool drawn_ = false;    // a progress line stands on the terminal without its line end
    std::chrono::steady_clock::time_point drawnAt_{};
};

// The engine's operator log, progress and message boxes, on the console.
using ConsoleLog = line::OutputLog;
using ConsoleProgress = line::OutputProgress;
using ConsolePrompt = line::OutputPrompt;

} // namespace strizh::cli
