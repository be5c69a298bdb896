#pragma once

#include "report/ProgressSink.h"

class QProgressBar;

namespace strizh::app {

// The progress sink of a memory tab: drives its progress bar on the user-interface thread,
// whichever thread the operation runs on.
class BarProgress final : public report::ProgressSink {
  public:
    explicit BarProgress(QProgressBar& bar) : bar_(bar) {}

    void setRange(int minimum, int maximum) override;
    void setPosition(int position) override;

  private:
    QProgressBar& bar_;
};

} // namespace strizh::app
