// The main window's shell: tab change, caption labels, option switches and gestures.
#include "app/ImageWindow.h"
#include "app/USB_LPT.h"
#include "ui_USB_LPT.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWindow>

namespace strizh::app {
namespace {

void Toggle(QCheckBox& box) {
    box.setChecked(!box.isChecked());
}

// The log panel takes only the four straight strokes.
bool IsLogGesture(int id) {
    return id == sgiLeft || id == sgiRight || id == sgiUp || id == sgiDown;
}

} // namespace

void TForm1::ResetView() {
    log_.setColour(report::LogColour::Black);
    log_.clear();
    for (ImageWindow* window : {flashWindow_, eepromWindow_}) {
        if (window != nullptr) {
            window->HideImageWindow();
        }
    }
}

void TForm1::PageControl1Change() {
    ResetView();
}

void TForm1::Label8Click() {
    Toggle(*ui_->CheckBox9);
}

void TForm1::Label12Click() {
    Toggle(*ui_->CheckBox10);
}

void TForm1::Label13Click() {
    Toggle(*ui_->CheckBox11);
}

void TForm1::FormGesture(int gestureId) {
    const std::optional<std::string_view> name = StandardGestureName(gestureId);
    if (!name) {
        dialogs_.showMessage(QStringLiteral("Невозможно идентифицировать жест"));
        return;
    }
    QTabWidget& tabs = *ui_->PageControl1;
    // The tab change handler must not run a second time for a tab that a gesture activates.
    const auto activate = [&tabs](int index) {
        const QSignalBlocker quiet(tabs);
        tabs.setCurrentIndex(index);
    };
    const int last = tabs.count() - 1;
    if (*name == "sgiLeft") {
        ResetView();
        if (tabs.currentIndex() > 0) {
            activate(tabs.currentIndex() - 1);
        }
    } else if (*name == "sgiRight") {
        ResetView();
        if (tabs.currentIndex() < last) {
            activate(tabs.currentIndex() + 1);
        }
    } else if (*name == "sgiUp") {
        ResetView();
        activate(0);
    } else if (*name == "sgiDown") {
        ResetView();
        activate(last);
    } else if (*name == "sgiDownLeft") {
        showMinimized();
    } else if (*name == "sgiDownRight") {
        close();
    }
}

// Strokes that start on the window itself (a tab page, a plain label) arrive here.
void TForm1::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->globalPosition().toPoint();
        windowStroke_.begin(at.x(), at.y());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TForm1::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && windowStroke_.active()) {
        const QPoint at = event->globalPosition().toPoint();
        const int gesture = windowStroke_.finish(at.x(), at.y());
        event->accept();
        if (gesture != sgiNoGesture) {
            runHandler([this, gesture] { FormGesture(gesture); });
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Key releases in the byte fields, and strokes on the log panel (watched without taking them
// from the panel).
void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window's own input, before any control takes it.
    if (QWindow* handle = windowHandle(); handle != nullptr && !windowWatched_) {
        handle->installEventFilter(this);
        windowWatched_ = true;
    }
}

bool TForm1::filterWindowInput(QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        // Without a window manager nothing else brings the main window in front of an image
        // window that covers part of it.
        if (!isActiveWindow()) {
            raise();
            activateWindow();
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        return false;
    }
    // Enter on a focused button presses it, as Space does; its release is taken with it.
    QWidget* focused = focusWidget();
    auto* button = qobject_cast<QAbstractButton*>(focused);
    if (button == nullptr || qobject_cast<QCheckBox*>(focused) != nullptr || !button->isEnabled() ||
        !button->isVisible()) {
        return false;
    }
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
        button->click();
    }
    return true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && windowHandle() != nullptr) {
        if (filterWindowInput(event)) {
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyRelease) {
        if (watched == ui_->Edit3) {
            runHandler([this] { Edit3KeyUp(); });
        } else if (watched == ui_->Edit4) {
            runHandler([this] { Edit4KeyUp(); });
        } else if (watched == ui_->Edit8) {
            runHandler([this] { Edit8KeyUp(); });
        }
    } else if (watched == ui_->Memo1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QPoint at = mouse->globalPosition().toPoint();
                logStroke_.begin(at.x(), at.y());
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && logStroke_.active()) {
                const QPoint at = mouse->globalPosition().toPoint();
                const int gesture = logStroke_.finish(at.x(), at.y());
                if (IsLogGesture(gesture)) {
                    runHandler([this, gesture] { FormGesture(gesture); });
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace strizh::app
