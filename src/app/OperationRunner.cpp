#include "app/OperationRunner.h"

#include "app/InputGate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <thread>

namespace strizh::app {

void OperationRunner::run(const std::function<void()>& call) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (running_ || application == nullptr || QThread::currentThread() != application->thread()) {
        call();
        return;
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
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    running_ = false;
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace strizh::app
