#include "app/OperatorDialogs.h"

#include "app/RussianFileColumns.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QMessageBox>

namespace strizh::app {

QStringList QtNameFilters(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters.append(QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]));
    }
    return filters;
}

QtOperatorDialogs::QtOperatorDialogs(QWidget& owner) : owner_(owner) {}

// The dialogs go first, while the settings folder they write into still exists.
QtOperatorDialogs::~QtOperatorDialogs() {
    openDialog_.reset();
    saveDialog_.reset();
}

QFileDialog& QtOperatorDialogs::built(std::unique_ptr<QFileDialog>& dialog, const QString& name,
                                      QFileDialog::FileMode mode, QFileDialog::AcceptMode accept) {
    if (!dialog) {
        if (!settings_) {
            settings_ = std::make_unique<TransientSettings>();
        }
        dialog = std::make_unique<QFileDialog>(&owner_);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setObjectName(name);
        dialog->setFileMode(mode);
        dialog->setAcceptMode(accept);
        dialog->setProxyModel(new RussianFileColumns(dialog.get()));
    }
    return *dialog;
}

void QtOperatorDialogs::showError(const QString& text) {
    QMessageBox::critical(&owner_, QStringLiteral("Ошибка"), text);
}

void QtOperatorDialogs::showMessage(const QString& text) {
    QMessageBox::information(&owner_, owner_.windowTitle(), text);
}

namespace {

std::optional<QString> Run(QFileDialog& dialog) {
    const int answer = dialog.exec();
    // Enter pressed while the file name's suggestions show accepts the dialog but leaves the
    // list open over the main window, where it would swallow the next click.
    for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
        if (completer->popup()->isVisible()) {
            completer->popup()->hide();
        }
    }
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace

std::optional<QString> QtOperatorDialogs::openFile(const QString& filter) {
    QFileDialog& dialog =
        built(openDialog_, QStringLiteral("OpenDialog1"), QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
    dialog.setNameFilters(QtNameFilters(filter));
    return Run(dialog);
}

std::optional<QString> QtOperatorDialogs::saveFile(const QString& filter, const QString& defaultSuffix) {
    QFileDialog& dialog =
        built(saveDialog_, QStringLiteral("SaveDialog1"), QFileDialog::AnyFile, QFileDialog::AcceptSave);
    dialog.setNameFilters(QtNameFilters(filter));
    dialog.setDefaultSuffix(defaultSuffix);
    return Run(dialog);
}

} // namespace strizh::app
