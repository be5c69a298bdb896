#include "app/OperatorDialogs.h"

#include "app/RussianFileColumns.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QCompleter>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>

namespace strizh::app {

QStringList QtNameFilters(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters.append(QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]));
    }
    return filters;
}

namespace {

// The size, type and date columns as wide as their Russian texts, each time a folder is listed:
// the dialog's default widths cut them ("16.12.2…6 18:23"). The dialog widens to keep the name
// column its room, as far as the screen allows.
void FitDetailColumns(QFileDialog& dialog) {
    auto* files = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (files == nullptr || view == nullptr) {
        return;
    }
    QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [&dialog, view] {
        QHeaderView& header = *view->header();
        const int nameWidth = header.sectionSize(0);
        int wanted = nameWidth;
        for (int column = 1; column < header.count(); ++column) {
            view->resizeColumnToContents(column);
            wanted += header.sectionSize(column);
        }
        const int growth = wanted - view->viewport()->width();
        if (growth > 0) {
            int width = dialog.width() + growth;
            if (const QScreen* screen = dialog.screen()) {
                width = std::min(width, screen->availableGeometry().width());
            }
            dialog.resize(std::max(width, dialog.width()), dialog.height());
        }
    });
}

} // namespace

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
        FitDetailColumns(*dialog);
    }
    return *dialog;
}

void QtOperatorDialogs::showError(const QString& text) {
    QMessageBox::critical(&owner_, QStringLiteral("Ошибка"), text);
}

void QtOperatorDialogs::showMessage(const QString& text) {
    QMessageBox::information(&owner_, owner_.windowTitle(), text);
}

bool QtOperatorDialogs::askYesNo(const QString& text) {
    return AskYesNo(&owner_, owner_.windowTitle(), text);
}

bool AskYesNo(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    // The harmless answer is the one a hasty Enter or Space gives.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.button(QMessageBox::No)->setFocus();
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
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
