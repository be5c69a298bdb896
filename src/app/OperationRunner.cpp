#include "app/OperationRunner.h"

#include "app/InputGate.h"
#include "app/UiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <thread>

namespace strizh::app {

void OperationRunner::run(const std::function<void()>& call) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        call(); // already on the worker (a step of the running call), or no window at all
        return;
    }
    if (running_) {
        return; // a second operation never starts while one runs
    }
    running_ = true;
    const InputGate::Scope noInput(gate_);
    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued behind every log line and progress step the call made.
        UiCalls::instance().post([&loop] { loop.quit(); });
    });
    loop.exec();
    worker.join();
    running_ = false;
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace strizh::app
