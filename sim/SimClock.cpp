/*
 * Keeps simulated time as a stored base, to which real mode adds the steady-clock time since that
 * base was taken.
 */
#include "sim/SimClock.h"

#include <algorithm>
#include <thread>

namespace strizh::sim {

SimClock::SimClock(ClockMode mode) : mode_(mode), realStart_(Steady::now()) {}

void SimClock::setMode(ClockMode mode) {
    // Must come first: now() still needs the old mode and start.
    virtualNow_ = now();
    realStart_ = Steady::now();
    mode_ = mode;
}

SimClock::Duration SimClock::now() const {
    if (mode_ == ClockMode::Virtual) {
        return virtualNow_;
    }
    return virtualNow_ + std::chrono::duration_cast<Duration>(Steady::now() - realStart_);
}

void SimClock::wait(Duration duration) {
    waitUntil(now() + duration);
}

void SimClock::waitUntil(Duration time) {
    if (mode_ == ClockMode::Virtual) {
        // A time already past leaves the clock where it is.
        virtualNow_ = std::max(virtualNow_, time);
        return;
    }
    const Duration left = time - now();
    if (left.count() > 0) {
        std::this_thread::sleep_for(left);
    }
}

} // namespace strizh::sim
