#pragma once

#include "app/MemoLog.h"
#include "report/OperatorLog.h"

class QObject;

namespace strizh::app {

// The operator log as the engine sees it from any thread: every call reaches the log panel on
// the user-interface thread, in the order it was made.
class UiThreadLog final : public report::OperatorLog {
  public:
    UiThreadLog(MemoLog& log, QObject& uiContext) : log_(log), context_(uiContext) {}

    void clear() override;
    void append(std::string_view line) override;
    void setColour(report::LogColour colour) override;

  private:
    MemoLog& log_;
    QObject& context_;
};

} // namespace strizh::app
