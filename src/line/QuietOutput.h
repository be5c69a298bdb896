#pragma once

#include "line/LineOutput.h"

#include <functional>
#include <string>
#include <string_view>

// A line's output for a front end that shows no words: the log, progress, notices and events are
// dropped, and each error is handed on (to a tile, a message box). Used by one thread at a time.
namespace strizh::line {

class QuietOutput final : public LineOutput {
  public:
    explicit QuietOutput(std::function<void(std::string_view)> onError) : onError_(std::move(onError)) {}

    void logLine(std::string_view) override {}
    void setLogColour(report::LogColour) override {}
    void setLogMuted(bool) override {}
    void beginAction(std::string_view, JsonLine) override {}
    void progressRange(int, int) override {}
    void progressPosition(int) override {}
    void endAction(bool, JsonLine, std::string_view) override {}
    void notice(std::string_view) override {}
    void error(std::string_view text) override {
        if (onError_) {
            onError_(text);
        }
    }
    void data(std::string_view) override {}
    void event(const JsonLine&) override {}
    [[nodiscard]] bool json() const override { return false; }

  private:
    std::function<void(std::string_view)> onError_;
};

} // namespace strizh::line
