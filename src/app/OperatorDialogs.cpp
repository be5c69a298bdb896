#include "app/OperatorDialogs.h"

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

QtOperatorDialogs::QtOperatorDialogs(QWidget& owner)
    : owner_(owner), openDialog_(new QFileDialog(&owner)), saveDialog_(new QFileDialog(&owner)) {
    openDialog_->setObjectName(QStringLiteral("OpenDialog1"));
    openDialog_->setFileMode(QFileDialog::ExistingFile);
    openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
    saveDialog_->setObjectName(QStringLiteral("SaveDialog1"));
    saveDialog_->setFileMode(QFileDialog::AnyFile);
    saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
}

void QtOperatorDialogs::showError(const QString& text) {
    QMessageBox::critical(&owner_, QStringLiteral("Ошибка"), text);
}

void QtOperatorDialogs::showMessage(const QString& text) {
    QMessageBox::information(&owner_, owner_.windowTitle(), text);
}

namespace {

std::optional<QString> Run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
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
    openDialog_->setNameFilters(QtNameFilters(filter));
    return Run(*openDialog_);
}

std::optional<QString> QtOperatorDialogs::saveFile(const QString& filter, const QString& defaultSuffix) {
    saveDialog_->setNameFilters(QtNameFilters(filter));
    saveDialog_->setDefaultSuffix(defaultSuffix);
    return Run(*saveDialog_);
}

} // namespace strizh::app
