#pragma once

#include <QObject>
#include <QThread>

#include <deque>
#include <functional>
#include <future>
#include <mutex>

namespace strizh::app {

// The calls that workers hand to the user-interface thread, run there in the order they were
// posted (log lines, progress steps, button states, the end of an operation). The hand-over goes
// through this queue's own lock, so the order of the calls and what they carry are visible to
// ThreadSanitizer; Qt's event queue only carries the wake-up.
class UiCalls final : public QObject {
    Q_OBJECT
  public:
    // The one queue of the application's user-interface thread.
    static UiCalls& instance();

    void post(std::function<void()> call);

    // Runs every call posted so far; the wake-up runs it on the user-interface thread.
    Q_INVOKABLE void drain();

  private:
    UiCalls();

    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    bool wakePending_ = false;
};

// Runs `call` on the thread of `context` (the user-interface thread): at once when already
// there, otherwise queued behind the calls posted before it.
template <typename Call> void OnUiThread(const QObject& context, Call&& call) {
    if (QThread::currentThread() == context.thread()) {
        call();
    } else {
        UiCalls::instance().post(std::forward<Call>(call));
    }
}

// As OnUiThread, but a worker waits until the call has run (a message box it must not outrun).
template <typename Call> void OnUiThreadAndWait(const QObject& context, Call&& call) {
    if (QThread::currentThread() == context.thread()) {
        call();
        return;
    }
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    UiCalls::instance().post([&call, &done] {
        call();
        done.set_value();
    });
    ran.wait();
}

} // namespace strizh::app
