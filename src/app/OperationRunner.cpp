#include "app/OperationRunner.h"

#include "app/InputGate.h"
#include "app/UiThread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <exception>
#include <thread>

namespace strizh::app {
namespace {

// Disabling the control that started an operation passes the keyboard focus on to a neighbour,
// where the next Space would start another operation (an erase after a read). Once the operation
// has ended, however it ended, the focus goes back where the operator had it, or, when that
// control cannot take it, nowhere. The window's own focus control is kept as well: a click on a
// button of a window that is not the active one (an image window was) makes that button the
// window's focus control without the application's focus moving there yet.
class FocusKeeper {
  public:
    explicit FocusKeeper(QWidget* window)
        : before_(QApplication::focusWidget()), window_(window),
          windowBefore_(window != nullptr ? window->focusWidget() : nullptr) {}
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;
    ~FocusKeeper() {
        if (window_ != nullptr && windowBefore_ != nullptr && windowBefore_ != before_ &&
            window_->focusWidget() != windowBefore_ && windowBefore_->isEnabled() && windowBefore_->isVisible()) {
            windowBefore_->setFocus(Qt::OtherFocusReason);
        }
        QWidget* now = QApplication::focusWidget();
        if (now == before_) {
            return;
        }
        if (before_ != nullptr && before_->isEnabled() && before_->isVisible()) {
            before_->setFocus(Qt::OtherFocusReason);
        } else if (now != nullptr && before_ != nullptr) {
            now->clearFocus();
        }
    }

  private:
    QPointer<QWidget> before_;
    QPointer<QWidget> window_;
    QPointer<QWidget> windowBefore_;
};

} // namespace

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
    const FocusKeeper focus(window_);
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
