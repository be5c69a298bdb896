#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QFileDialog;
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
    // Filters are pairs of description and pattern separated by '|', as in "HEX Files|*.hex".
    // The open dialog with the given filter; no value when the operator cancelled.
    virtual std::optional<QString> openFile(const QString& filter) = 0;
    // The save dialog; no value when the operator cancelled.
    virtual std::optional<QString> saveFile(const QString& filter, const QString& defaultSuffix) = 0;
};

// Message boxes and the two file dialogs OpenDialog1 and SaveDialog1 of the main window.
// The dialogs live as long as the window, so each remembers the folder last chosen in it.
// "HEX Files|*.HEX|BIN files|*.BIN" as a Qt name filter list ("HEX Files (*.HEX)", ...).
QStringList QtNameFilters(const QString& pairs);

class QtOperatorDialogs final : public OperatorDialogs {
  public:
    explicit QtOperatorDialogs(QWidget& owner);

    void showError(const QString& text) override;
    void showMessage(const QString& text) override;
    std::optional<QString> openFile(const QString& filter) override;
    std::optional<QString> saveFile(const QString& filter, const QString& defaultSuffix) override;

  private:
    QWidget& owner_;
    QFileDialog* openDialog_;
    QFileDialog* saveDialog_;
};

} // namespace strizh::app
