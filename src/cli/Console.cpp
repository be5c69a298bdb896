/*
 * Writes the progress, log, errors and results of a run to two streams: data and JSON events to
 * the output stream, everything meant for a person to the error stream. An action runs from
 * beginAction through progress and log calls to endAction, and its name, start time, percent and
 * held lines are kept between them. A progress bar on a terminal occupies an unfinished line, so
 * other output erases it first and a log line draws it again. The settings choose between JSON,
 * quiet, a status callback, a terminal bar and plain step lines.
 */
#include "cli/Console.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace strizh::cli {
namespace {

constexpr std::string_view kRed = "\033[31m";
constexpr std::string_view kPlain = "\033[0m";
constexpr std::string_view kEraseLine = "\r\033[K";
constexpr int kBarWidth = 20;
constexpr int kStepPercent = 10;
// Redraws also happen with an unchanged percent, so that the elapsed seconds keep moving on a slow
// operation.
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr auto kStepEvery = std::chrono::seconds(1);

std::string Seconds(double seconds) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f с", seconds);
    return text.data();
}

} // namespace

std::string SecondsText(std::chrono::microseconds time) {
    if (time < std::chrono::seconds(1)) {
        // 40,000 µs gives "40 мс", while 1,500,000 µs takes the other path and gives "1.5 с".
        // Rounding can reach the limit: 999,999 µs reads "1000 мс".
        return std::to_string(WholeMs(time)) + " мс"; // a signature read is not "0.0 с"
    }
    return Seconds(std::chrono::duration<double>(time).count());
}

std::int64_t WholeMs(std::chrono::microseconds time) {
    // Adds half a millisecond before dividing, so 1499 µs gives 1 and 1500 µs gives 2.
    return (time.count() + 500) / 1000;
}

// The tag is built from settings_, not from the parameter, which has been moved from by then.
// settings_ must therefore stay declared before tag_, as members are initialised in declaration
// order.
Console::Console(std::ostream& out, std::ostream& err, ConsoleSettings settings, SteadyNow now)
    : out_(out), err_(err), settings_(std::move(settings)),
      tag_(settings_.adapter.empty() ? std::string() : "[" + settings_.adapter + "] "), now_(std::move(now)) {}

double Console::elapsedSeconds() const {
    return std::chrono::duration<double>(now_() - started_).count();
}

void Console::logLine(std::string_view line) {
    if (muted_) {
        return;
    }
    // A line that ends in a line feed shows as that line in the window's panel; a stream needs no
    // blank line after it.
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (settings_.quiet) {
        // Quiet holds the line back instead of dropping it: endAction prints the held lines if the
        // action fails and discards them if it succeeds.
        actionLines_.emplace_back(line);
        return;
    }
    printLogLine(line);
}

void Console::printLogLine(std::string_view line) {
    // Remembered first, because eraseProgress clears drawn_ and the bar would otherwise not come
    // back under the log line.
    const bool redraw = drawn_;
    eraseProgress();
    if (colour_ == report::LogColour::Red && settings_.errIsTerminal) {
        err_ << tag_ << kRed << line << kPlain << '\n';
    } else {
        err_ << tag_ << line << '\n';
    }
    err_.flush();
    if (redraw) {
        drawProgress(false);
    }
}

void Console::beginAction(std::string_view name, JsonLine details) {
    action_ = std::string(name);
    started_ = now_();
    chipStarted_ = chipTime().value_or(std::chrono::microseconds(0));
    actionLines_.clear();
    hasProgress_ = false;
    minimum_ = maximum_ = percent_ = 0;
    // Minus one means that nothing has been shown yet, so that even 0 % counts as a change.
    shownPercent_ = -1;
    if (settings_.json) {
        JsonLine line;
        line.add("event", "start").add("action", action_).merge(details);
        event(line);
    }
}

void Console::progressRange(int minimum, int maximum) {
    if (hasProgress_ && shownPercent_ >= 0 && !settings_.json && !settings_.quiet &&
        settings_.errIsTerminal) {
        // A second run of the same action (the boot area after the application area): its own line.
        drawProgress(true);
        err_ << '\n';
        drawn_ = false;
    }
    hasProgress_ = true;
    minimum_ = minimum;
    maximum_ = maximum;
    percent_ = 0;
    shownPercent_ = -1;
    // Starts the interval for step lines as well: the first one comes no sooner than a second
    // after the range is set.
    drawnAt_ = now_();
}

void Console::progressPosition(int position) {
    // An empty or reversed range is ignored; it would otherwise divide by zero or count backwards.
    if (!hasProgress_ || maximum_ <= minimum_) {
        return;
    }
    // For a range of 0 to 2048, position 512 gives 25. Positions outside the range are held to 0
    // and 100.
    const int percent = std::clamp((position - minimum_) * 100 / (maximum_ - minimum_), 0, 100);
    // The end of a run sets the position back to 0; the percent reached stays.
    percent_ = std::max(percent_, percent);
    if (settings_.json) {
        // One event per change of percent; as the percent never falls within a range, a range
        // yields at most 101 events.
        if (percent_ != shownPercent_) {
            shownPercent_ = percent_;
            JsonLine line;
            line.add("event", "progress")
                .add("action", action_)
                .add("percent", percent_)
                .add("elapsedMs", static_cast<std::int64_t>(elapsedSeconds() * 1000));
            event(line);
        }
        return;
    }
    if (settings_.quiet) {
        return;
    }
    if (settings_.status) {
        const auto now = now_();
        if (percent_ != shownPercent_ || now - drawnAt_ >= kRedrawEvery) {
            shownPercent_ = percent_;
            drawnAt_ = now;
            settings_.status(progressText());
        }
        return;
    }
    if (settings_.errIsTerminal) {
        const auto now = now_();
        if (percent_ != shownPercent_ || now - drawnAt_ >= kRedrawEvery) {
            drawProgress(false);
        }
    } else {
        stepProgress(false);
    }
}

void Console::eraseProgress() {
    if (drawn_) {
        err_ << kEraseLine;
        drawn_ = false;
    }
}

std::string Console::progressText() const {
    // At 55 % this gives 11 marks and 9 dashes. The percent must stay within 0 to 100, or the dash
    // count would go negative.
    const int filled = percent_ * kBarWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '-');
    std::array<char, 16> percent{};
    std::snprintf(percent.data(), percent.size(), "%3d%%", percent_);
    return action_ + "  [" + bar + "] " + percent.data() + "  " + Seconds(elapsedSeconds());
}

void Console::drawProgress(bool final) {
    err_ << kEraseLine << progressText();
    err_.flush();
    // After a final drawing the bar counts as finished text, so later output does not erase it;
    // the caller adds the line feed.
    drawn_ = !final;
    drawnAt_ = now_();
    shownPercent_ = percent_;
}

void Console::stepProgress(bool final) {
    // A line at every tenth reached, but not more often than once a second, so that a quick
    // operation leaves only its log lines; an operation that showed steps shows its end too.
    const int step = percent_ / kStepPercent * kStepPercent;
    // At 47 % the step is 40: it is printed once, and the next line waits for 50 %. If the action
    // then ends at 100 %, the final call prints that without waiting a second.
    const auto now = now_();
    const bool due = step > shownPercent_ && step > 0 && now - drawnAt_ >= kStepEvery;
    if (due || (final && shownPercent_ >= 0 && percent_ > shownPercent_)) {
        const int shown = final ? percent_ : step;
        err_ << tag_ << action_ << ": " << shown << "%  " << Seconds(elapsedSeconds()) << '\n';
        err_.flush();
        shownPercent_ = shown;
        drawnAt_ = now;
    }
}

void Console::endAction(bool ok, JsonLine details, std::string_view failure) {
    if (hasProgress_ && !settings_.json && !settings_.quiet) {
        if (ok) {
            // Success shows a full bar even if the last position fell short; a failure keeps the
            // percent it reached.
            percent_ = 100;
        }
        if (settings_.status) {
            settings_.status(progressText());
        } else if (settings_.errIsTerminal) {
            // An action that ended before anything was drawn leaves no bar behind.
            if (shownPercent_ >= 0 || drawn_) {
                drawProgress(true);
                err_ << '\n';
                drawn_ = false;
            }
        } else {
            stepProgress(true);
        }
    }
    if (!ok) {
        if (settings_.quiet) {
            // The held log comes before the failure text, so the reader sees what led up to it.
            for (const std::string& line : actionLines_) {
                printLogLine(line);
            }
        }
        if (!failure.empty()) {
            error(failure);
        }
    }
    actionLines_.clear();
    hasProgress_ = false;
    if (settings_.json) {
        JsonLine line;
        line.add("event", "result")
            .add("action", action_)
            .add("ok", ok)
            .add("elapsedMs", static_cast<std::int64_t>(elapsedSeconds() * 1000));
        if (const auto chip = chipTime()) {
            // Chip time is measured from the value beginAction stored, so it covers this action
            // alone.
            line.add("chipMs", WholeMs(*chip - chipStarted_));
        }
        line.merge(details);
        event(line);
    }
}

void Console::notice(std::string_view text) {
    if (settings_.quiet) {
        return;
    }
    eraseProgress();
    err_ << tag_ << text << '\n';
    err_.flush();
}

void Console::error(std::string_view text) {
    // Checks neither quiet nor the muted flag, so errors are printed in every mode, JSON included.
    eraseProgress();
    err_ << tag_ << "strizh-cli: " << text << '\n';
    err_.flush();
}

void Console::data(std::string_view text) {
    // In JSON mode the output stream carries events only, so that each line can be parsed.
    if (settings_.json) {
        return;
    }
    out_ << tag_ << text << '\n';
    out_.flush();
}

void Console::event(const JsonLine& line) {
    if (!settings_.json) {
        return;
    }
    if (settings_.adapter.empty()) {
        out_ << line.text() << '\n';
    } else {
        JsonLine tagged;
        // The adapter's name goes in first, so that events of several adapters sharing one stream
        // can be told apart.
        tagged.add("adapter", settings_.adapter).merge(line);
        out_ << tagged.text() << '\n';
    }
    out_.flush();
}

} // namespace strizh::cli
