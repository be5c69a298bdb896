/*
 * Collects events under a mutex; the first post after a take calls the wake function.
 */
#include "app/ProductionEventQueue.h"

namespace strizh::app {

void StationEventQueue::post(StationEvent event) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
        wake = !wakePending_;
        wakePending_ = true;
    }
    // Called with the lock released, so a wake that calls take directly does not deadlock.
    if (wake) {
        wake_();
    }
}

std::vector<StationEvent> StationEventQueue::take() {
    std::vector<StationEvent> events;
    const std::lock_guard<std::mutex> lock(mutex_);
    events.swap(events_);
    wakePending_ = false;
    return events;
}

} // namespace strizh::app
