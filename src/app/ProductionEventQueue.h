#pragma once

#include "app/ProductionBoard.h"
#include "line/LineEvents.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace strizh::app {

// The hand-over of the line's events from its threads to the window's. The events cross under this
// queue's own lock, so what they carry is visible to ThreadSanitizer; `wake` only tells the window
// that there is something to take, once per batch.
class StationEventQueue {
  public:
    explicit StationEventQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

    // From any thread.
    void post(StationEvent event);
    // Everything posted so far, in the order it was posted.
    [[nodiscard]] std::vector<StationEvent> take();

  private:
    std::function<void()> wake_;
    std::mutex mutex_;
    std::vector<StationEvent> events_;
    bool wakePending_ = false;
};

// One adapter's sink: each call becomes an event stamped with the window's clock and queued.
class QueuedLineEvents final : public line::LineEvents {
  public:
    QueuedLineEvents(std::size_t adapter, StationEventQueue& queue, const StationNow& now)
        : adapter_(adapter), queue_(queue), now_(now) {}

    void waiting(line::SocketWait what) override { post(station::Waiting{what}); }
    void chipStarted(int number) override { post(station::ChipStarted{number}); }
    void actionStarted(const std::string& action) override { post(station::ActionStarted{action}); }
    void actionProgress(int percent) override { post(station::ActionProgress{percent}); }
    void chipFinished(const line::ChipResult& result) override { post(result); }
    void trouble(const std::string& text) override { post(station::Trouble{text}); }
    void databaseState(bool online, int spooled) override { post(station::DatabaseState{online, spooled}); }
    void droppedOut() override { post(station::DroppedOut{}); }
    void lineFinished(const line::LineSummary& summary) override { post(summary); }

  private:
    void post(StationEventBody body) { queue_.post({adapter_, now_(), std::move(body)}); }

    std::size_t adapter_;
    StationEventQueue& queue_;
    const StationNow& now_;
};

} // namespace strizh::app
