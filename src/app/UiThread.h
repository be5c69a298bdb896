#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

namespace strizh::app {

// Runs `call` on the thread of `context` (the user-interface thread): at once when already
// there, otherwise queued behind the calls posted before it, so that log lines and progress
// steps from a worker arrive in the order they were made.
template <typename Call> void OnUiThread(QObject& context, Call&& call) {
    if (QThread::currentThread() == context.thread()) {
        call();
    } else {
        QMetaObject::invokeMethod(&context, std::forward<Call>(call), Qt::QueuedConnection);
    }
}

// As OnUiThread, but a worker waits until the call has run (a message box it must not outrun).
template <typename Call> void OnUiThreadAndWait(QObject& context, Call&& call) {
    if (QThread::currentThread() == context.thread()) {
        call();
    } else {
        QMetaObject::invokeMethod(&context, std::forward<Call>(call), Qt::BlockingQueuedConnection);
    }
}

} // namespace strizh::app
