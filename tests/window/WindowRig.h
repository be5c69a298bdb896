#pragma once

#include "app/ClickLabel.h"
#include "app/OperatorDialogs.h"
#include "app/Windows.h"
#include "sim/VirtualBus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace strizh::windowtest {

// Dialogs that never wait: boxes are recorded, file dialogs answer from a queue of paths (an
// empty queue, or a queued empty path, is a cancelled dialog).
class ScriptedDialogs final : public app::OperatorDialogs {
  public:
    void showError(const QString& text) override { errors.append(text); }
    void showMessage(const QString& text) override { messages.append(text); }
    // Answered from `answers` in order; "Нет" when none is left.
    bool askYesNo(const QString& text) override {
        questions.append(text);
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return yes;
    }
    std::optional<QString> openFile(const QString& filter) override {
        openFilters.append(filter);
        return next();
    }
    std::optional<QString> saveFile(const QString& filter, const QString& defaultSuffix) override {
        saveFilters.append(filter + QStringLiteral(" ") + defaultSuffix);
        return next();
    }

    QStringList errors;
    QStringList messages;
    QStringList openFilters;
    QStringList saveFilters;
    QStringList questions;
    std::deque<bool> answers;
    std::deque<QString> paths;

  private:
    std::optional<QString> next() {
        const QString path = paths.empty() ? QString() : paths.front();
        if (!paths.empty()) {
            paths.pop_front();
        }
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return std::make_optional(path);
    }
};

enum class Start { WithChip, EmptySocket, NoAdapter };

// The program's windows built on a virtual bus, with an adapter and a chip attached first.
// A bus on which a protocol violation that the test did not take fails the test.
class StrictBus : public sim::VirtualBus {
  public:
    StrictBus() = default;
    StrictBus(const StrictBus&) = delete;
    StrictBus& operator=(const StrictBus&) = delete;
    ~StrictBus() override {
        for (const sim::ProtocolViolation& violation : violations()) {
            QTest::qFail(("protocol violation: " + sim::Describe(violation)).c_str(), __FILE__, __LINE__);
        }
    }
};

enum class Boxes { Scripted, Toolkit };

struct WindowRig {
    // Boxes::Toolkit: the window's own message boxes and dialogs, answered by posted input.
    explicit WindowRig(Start start = Start::WithChip, int chipPosition = 0, Boxes boxes = Boxes::Scripted) {
        if (start != Start::NoAdapter) {
            adapter = &bus.attachAdapter();
            if (start == Start::WithChip) {
                adapter->insertChip(chipPosition);
            }
        }
        windows = std::make_unique<app::ProgramWindows>(bus, boxes == Boxes::Toolkit ? nullptr : &dialogs);
        form = &windows->form1;
    }

    template <typename Widget> Widget& get(const char* name) {
        auto* widget = form->findChild<Widget*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            throw std::runtime_error(std::string("no control ") + name);
        }
        return *widget;
    }
    QPushButton& button(const char* name) { return get<QPushButton>(name); }
    QComboBox& list(const char* name) { return get<QComboBox>(name); }
    QCheckBox& box(const char* name) { return get<QCheckBox>(name); }
    QLineEdit& field(const char* name) { return get<QLineEdit>(name); }
    QLabel& label(const char* name) { return get<QLabel>(name); }
    QTabWidget& tabs() { return get<QTabWidget>("PageControl1"); }

    // A click on a caption label, as the operator makes it.
    void clickLabel(const char* name) { QTest::mouseClick(&get<app::ClickLabel>(name), Qt::LeftButton); }
    void doubleClickLabel(const char* name) {
        QTest::mouseDClick(&get<app::ClickLabel>(name), Qt::LeftButton);
    }

    // The operator picks an item of a list, as from its drop-down.
    void choose(const char* listName, int index) {
        QComboBox& combo = list(listName);
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }

    QStringList lines() const { return form->operatorLog().lines(); }
    bool logIsRed() const { return form->operatorLog().colour() == report::LogColour::Red; }
    // Hidden by the window itself, whether or not the window is shown.
    bool hidden(const char* name) { return get<QWidget>(name).isHidden(); }

    // The first four bytes of every packet written, as "BB CC B1 00".
    QStringList packetHeads() const {
        QStringList heads;
        for (const link::CommandPacket& packet : bus.writes()) {
            heads.append(QStringLiteral("%1 %2 %3 %4")
                             .arg(packet[0], 2, 16, QLatin1Char('0'))
                             .arg(packet[1], 2, 16, QLatin1Char('0'))
                             .arg(packet[2], 2, 16, QLatin1Char('0'))
                             .arg(packet[3], 2, 16, QLatin1Char('0'))
                             .toUpper());
        }
        return heads;
    }

    StrictBus bus;
    sim::SimAdapter* adapter = nullptr;
    ScriptedDialogs dialogs;
    std::unique_ptr<app::ProgramWindows> windows;
    app::TForm1* form = nullptr;
};

// Input posted through the window system, as the operator's own: it passes the application's
// event filters and the control's window before it reaches the control.
inline void PostedClick(QWidget& widget, Qt::MouseButton button = Qt::LeftButton) {
    QWidget& window = *widget.window();
    QTest::mouseClick(window.windowHandle(), button, {}, widget.mapTo(&window, widget.rect().center()));
}
// A key pressed and released in the window that holds `widget`; its focus control takes it.
inline void PostedKey(QWidget& widget, Qt::Key key) {
    QTest::keyClick(widget.window()->windowHandle(), key);
}

inline const QString kConnectedLine = QStringLiteral("USB программатор подключен");
inline const QString kNotConnectedLine =
    QStringLiteral("USB программатор не подключен! Проверьте подключение");

} // namespace strizh::windowtest
