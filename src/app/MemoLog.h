#pragma once

#include "report/OperatorLog.h"

#include <QStringList>

class QPlainTextEdit;

namespace strizh::app {

// The operator log shown in the log panel: one text colour for the whole panel, new lines at
// the end, and the panel scrolled so that the newest line is visible.
class MemoLog final : public report::OperatorLog {
  public:
    explicit MemoLog(QPlainTextEdit& memo);

    void clear() override;
    void append(std::string_view line) override;
    void setColour(report::LogColour colour) override;

    // The lines as appended since the last clear (a line ending in "\n" keeps it).
    [[nodiscard]] const QStringList& lines() const { return lines_; }
    [[nodiscard]] report::LogColour colour() const { return colour_; }

  private:
    QPlainTextEdit& memo_;
    QStringList lines_;
    report::LogColour colour_ = report::LogColour::Black;
};

} // namespace strizh::app
