#pragma once

#include <QElapsedTimer>

namespace strizh::app {

// Lets the window repaint while a handler blocks the user-interface thread: at most once per
// interval it processes pending events except user input, so the moving progress bar shows
// and clicks wait until the handler has returned.
class PaintPacer {
  public:
    explicit PaintPacer(int intervalMs = 15);

    // Repaints now if the interval has passed since the last repaint (or `force` is set).
    void step(bool force = false);

  private:
    QElapsedTimer sinceLastPaint_;
    int intervalMs_;
};

} // namespace strizh::app
