#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <vector>

// The window benchmarks' stop-watch of repaints: an event filter on a window that notes the time
// of each of its paints, and the percentile of the gaps between them.
namespace strizh::bench {

class PaintClock : public QObject {
  public:
    explicit PaintClock(QElapsedTimer& clock) : clock_(clock) {}
    std::vector<double> times; // milliseconds since the clock started

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            times.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QElapsedTimer& clock_;
};

inline double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace strizh::bench
