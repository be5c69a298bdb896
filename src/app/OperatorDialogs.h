#pragma once

#include "app/TransientSettings.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace strizh::app {

// Every modal box and file dialog the window opens. The window uses the Qt implementation;
// window tests give a scripted one so that nothing waits for a person.
class OperatorDialogs {
  public:
    virtual ~OperatorDialogs() = default;

    // An error box ("Программатор не подключен", an error that escaped a handler).
    virtual void showError(const QString& text) = 0;
    // A plain message box ("Невозможно идентифицировать жест").
    virtual void showMessage(const QString& text) = 0;
    // A question with "Да" and "Нет"; true for "Да". Closing it any other way means "Нет".
    virtual bool askYesNo(const QString& text) = 0;
    // Filters are pairs of description and pattern separated by '|', as in "HEX Files|*.hex".
    // The open dialog with the given filter; no value when the operator cancelled.
    virtual std::optional<QString> openFile(const QString& filter) = 0;
    // The save dialog; no value when the operator cancelled.
    virtual std::optional<QString> saveFile(const QString& filter, const QString& defaultSuffix) = 0;
};

// The question box of askYesNo: "Да" and "Нет", the focus starting on "Нет"; Enter presses the
// focused button, Esc and the close box mean "Нет".
bool AskYesNo(QWidget* parent, const QString& title, const QString& text);

// "HEX Files|*.HEX|BIN files|*.BIN" as a Qt name filter list ("HEX Files (*.HEX)", ...).
QStringList QtNameFilters(const QString& pairs);

// Message boxes and the two file dialogs OpenDialog1 and SaveDialog1 of the main window: Qt's
// own dialogs, never the desktop's, so that they speak the toolkit's (Russian) language. Each
// dialog is built when first opened and then lives as long as the window, so it remembers the
// folder last chosen in it during the run, and nothing after it.
class QtOperatorDialogs final : public OperatorDialogs {
  public:
    explicit QtOperatorDialogs(QWidget& owner);
    ~QtOperatorDialogs() override;

    void showError(const QString& text) override;
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& text) override;
    std::optional<QString> openFile(const QString& filter) override;
    std::optional<QString> saveFile(const QString& filter, const QString& defaultSuffix) override;

    // The dialogs built so far (null until first opened), for tests.
    [[nodiscard]] QFileDialog* openDialog() const { return openDialog_.get(); }
    [[nodiscard]] QFileDialog* saveDialog() const { return saveDialog_.get(); }

  private:
    // The dialog, built with its settings on first use.
    QFileDialog& built(std::unique_ptr<QFileDialog>& dialog, const QString& name, QFileDialog::FileMode mode,
                       QFileDialog::AcceptMode accept);

    QWidget& owner_;
    // Declared before the dialogs: they store their state into it when they are destroyed.
    std::unique_ptr<TransientSettings> settings_;
    std::unique_ptr<QFileDialog> openDialog_;
    std::unique_ptr<QFileDialog> saveDialog_;
};

} // namespace strizh::app
