#pragma once

#include "app/PaintPacer.h"
#include "report/ProgressSink.h"

class QProgressBar;

namespace strizh::app {

// The progress sink of a memory tab: drives its progress bar and lets it paint as it moves.
class BarProgress final : public report::ProgressSink {
  public:
    BarProgress(QProgressBar& bar, PaintPacer& pacer);

    void setRange(int minimum, int maximum) override;
    void setPosition(int position) override;

  private:
    QProgressBar& bar_;
    PaintPacer& pacer_;
};

} // namespace strizh::app
