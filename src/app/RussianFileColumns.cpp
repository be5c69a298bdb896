/*
 * Rewrites what a file dialog shows in the size and date columns and passes every other column and
 * role through unchanged. The raw values are read from the file-system model beneath the proxy,
 * then formatted with the application's default locale.
 */
#include "app/RussianFileColumns.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QLocale>

#include <array>

namespace strizh::app {
namespace {

// Column positions are fixed by QFileSystemModel: name, size, type, date.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

// "812 байт", "2,93 КБ", "1,5 МБ": powers of 1024 under their customary Russian names (the
// toolkit's Russian data still says "KiB").
QString RussianSize(qint64 bytes, const QLocale& russian) {
    static const std::array<QString, 5> units{QStringLiteral("байт"), QStringLiteral("КБ"),
                                              QStringLiteral("МБ"), QStringLiteral("ГБ"),
                                              QStringLiteral("ТБ")};
    // Bytes stay a whole number; only larger sizes become fractions.
    if (bytes < 1024) {
        return QStringLiteral("%1 %2").arg(russian.toString(bytes), units[0]);
    }
    double amount = static_cast<double>(bytes);
    std::size_t unit = 0;
    // 3000 bytes divide once to 2.9297, shown with three significant digits as "2,93 КБ". The
    // second condition stops at the last unit, so larger sizes stay in ТБ and the index stays
    // inside the array.
    while (amount >= 1024 && unit + 1 < units.size()) {
        amount /= 1024;
        ++unit;
    }
    // Two decimals, without trailing zeros, as the toolkit writes them.
    return QStringLiteral("%1 %2").arg(russian.toString(amount, 'g',
                                                        amount < 10    ? 3
                                                        : amount < 100 ? 4
                                                                       : 5),
                                       units[unit]);
}

} // namespace

QVariant RussianFileColumns::data(const QModelIndex& index, int role) const {
    // The cast gives null without a source model or with one of another type; the proxy then only
    // forwards.
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    const bool reformatted = index.column() == kSizeColumn || index.column() == kDateColumn;
    if (files == nullptr || role != Qt::DisplayRole || !reformatted) {
        return QIdentityProxyModel::data(index, role);
    }
    // The model's isDir, size and lastModified take its own indexes, not the proxy's.
    const QModelIndex source = mapToSource(index);
    // Takes the locale set by QLocale::setDefault, so the Russian format depends on SpeakRussian
    // having run.
    const QLocale russian;
    if (index.column() == kSizeColumn) {
        return files->isDir(source) ? QString() : RussianSize(files->size(source), russian);
    }
    return russian.toString(files->lastModified(source), QLocale::ShortFormat);
}

} // namespace strizh::app
