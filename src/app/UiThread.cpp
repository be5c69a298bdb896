/*
 * Collects workers' calls under a mutex and runs them in batches on the application's thread.
 */
#include "app/UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace strizh::app {

UiCalls& UiCalls::instance() {
    static UiCalls calls;
    return calls;
}

UiCalls::UiCalls() {
    if (const QCoreApplication* application = QCoreApplication::instance()) {
        // The first caller may be a worker, but queued calls run in this object's thread.
        moveToThread(application->thread());
    }
}

void UiCalls::post(std::function<void()> call) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
        // One wake-up serves a whole batch.
        wake = !wakePending_;
        wakePending_ = true;
    }
    if (wake) {
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    }
}

void UiCalls::drain() {
    std::deque<std::function<void()>> calls;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Swapping lets calls run unlocked, so they may post again.
        calls.swap(calls_);
        wakePending_ = false;
    }
    for (const std::function<void()>& call : calls) {
        call();
    }
}

} // namespace strizh::app
