#pragma once

#include "line/LineEvents.h"
#include "line/LineOutput.h"
#include "report/ProgressSink.h"

#include <string>

// A chip pass's actions and their progress as line events, besides the words and the progress the
// pass gives its output: each begun action is told (actionStarted), and each change of its percent
// (actionProgress).
namespace strizh::line {

class PassOutput final : public LineOutput {
  public:
    PassOutput(LineOutput& inner, LineEvents& events);

    void logLine(std::string_view line) override { inner_.logLine(line); }
    void setLogColour(report::LogColour colour) override { inner_.setLogColour(colour); }
    void setLogMuted(bool muted) override { inner_.setLogMuted(muted); }
    void beginAction(std::string_view name, JsonLine details = {}) override;
    void progressRange(int minimum, int maximum) override { inner_.progressRange(minimum, maximum); }
    void progressPosition(int position) override { inner_.progressPosition(position); }
    void endAction(bool ok, JsonLine details = {}, std::string_view failure = {}) override {
        inner_.endAction(ok, std::move(details), failure);
    }
    void notice(std::string_view text) override { inner_.notice(text); }
    void error(std::string_view text) override { inner_.error(text); }
    void data(std::string_view text) override { inner_.data(text); }
    void event(const JsonLine& line) override { inner_.event(line); }
    [[nodiscard]] bool json() const override { return inner_.json(); }

  private:
    LineOutput& inner_;
    LineEvents& events_;
};

class PassProgress final : public report::ProgressSink {
  public:
    PassProgress(report::ProgressSink& inner, LineEvents& events) : inner_(inner), events_(events) {}
    void setRange(int minimum, int maximum) override;
    void setPosition(int position) override;

  private:
    report::ProgressSink& inner_;
    LineEvents& events_;
    int minimum_ = 0;
    int maximum_ = 0;
    int percent_ = -1; // last told
};

} // namespace strizh::line
