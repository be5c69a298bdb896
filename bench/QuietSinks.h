#pragma once

#include "operations/OperationResult.h"
#include "report/OperatorLog.h"
#include "report/ProgressSink.h"
#include "report/Prompt.h"

// The log, progress, prompt and button of an operation that nobody watches: the benches time the
// engine, not its front end.
namespace strizh::bench {

struct QuietSinks final : report::OperatorLog, report::ProgressSink, report::Prompt, operations::ButtonState {
    void clear() override {}
    void append(std::string_view) override {}
    void setColour(report::LogColour) override {}
    void setRange(int, int) override {}
    void setPosition(int) override {}
    void showError(std::string_view) override {}
    void setEnabled(bool) override {}
};

} // namespace strizh::bench
