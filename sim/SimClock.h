#pragma once

#include <chrono>

namespace strizh::sim {

enum class ClockMode {
    Virtual, // waits take no real time: the clock jumps, so tests can state an operator's wait
    Real,    // waits sleep, for the demo and for a window that must stay responsive meanwhile
};

// The time of one simulated adapter, in microseconds (an ISP byte at 2 MHz takes 4 µs). Each
// adapter keeps its own, so adapters driven side by side on several threads never add up each
// other's waits. It starts at 0.
class SimClock {
  public:
    using Duration = std::chrono::microseconds;

    explicit SimClock(ClockMode mode = ClockMode::Virtual);

    [[nodiscard]] ClockMode mode() const { return mode_; }
    // The time goes on from where it stands.
    void setMode(ClockMode mode);

    [[nodiscard]] Duration now() const;
    void wait(Duration duration);
    void waitUntil(Duration time);

  private:
    using Steady = std::chrono::steady_clock;

    ClockMode mode_;
    Duration virtualNow_{0};
    Steady::time_point realStart_; // the real time at which now() was virtualNow_
};

} // namespace strizh::sim
