#include "app/InputGate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace strizh::app {
namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
        return true;
    default:
        return false;
    }
}

// A modal box opened while the gate is closed belongs to the operation and takes input, and so
// does what the box opens itself (a file dialog's list of names, its drop-down lists). The
// toolkit keeps input from every window such a box blocks. Input from the window system reaches
// the box's window before its controls, so both are let through.
bool ModalBoxOpen() {
    return QApplication::activeModalWidget() != nullptr;
}

} // namespace

InputGate::~InputGate() {
    open();
}

void InputGate::close() {
    if (!closed_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
        closed_ = true;
    }
}

void InputGate::open() {
    if (closed_) {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeEventFilter(this);
        }
        closed_ = false;
    }
}

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
    if (!IsInput(event->type()) || ModalBoxOpen()) {
        return QObject::eventFilter(watched, event);
    }
    const bool pressOrRelease =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease;
    if (pressOrRelease && watcher_) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            watcher_(*widget, static_cast<const QMouseEvent&>(*event));
        }
    }
    event->accept();
    return true;
}

} // namespace strizh::app
