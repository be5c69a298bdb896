/*
 * Serves grid cells straight from the image by byte address and writes edits back through the same
 * address. Only the row count is held here, so reload must follow a change of the image's extent
 * before the view can show it.
 */
#include "app/ImageTableModel.h"

#include "app/QtText.h"

namespace strizh::app {
ImageTableModel::ImageTableModel(images::MemoryImage& image, QObject* parent)
    : QAbstractTableModel(parent), image_(image), rows_(image.rowCount()) {}

std::uint32_t ImageTableModel::AddressOf(const QModelIndex& index) {
    // Row 2, column 3 gives 2 * 16 + 3 = 35, or 0x23.
    return static_cast<std::uint32_t>(index.row()) * kColumns + static_cast<std::uint32_t>(index.column());
}

void ImageTableModel::reload() {
    beginResetModel();
    // Changed between the begin and end calls, so the view drops its old indexes along with the
    // old count.
    rows_ = image_.rowCount();
    endResetModel();
}

int ImageTableModel::rowCount(const QModelIndex& parent) const {
    // A table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : rows_;
}

int ImageTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ImageTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return ToQString(image_.cellText(AddressOf(index)));
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    }
    return {};
}

QVariant ImageTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (orientation == Qt::Horizontal) {
        return QString::number(section, 16);
    }
    // Sections count from 0 but the image's row labels from 1.
    return ToQString(image_.rowLabel(section + 1));
}

bool ImageTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) {
        return false;
    }
    const QByteArray bytes = value.toString().toUtf8();
    // Only a view into bytes, which must therefore outlive it.
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Compared before the store, which would overwrite the old text.
    const bool changed = image_.cellText(AddressOf(index)) != text;
    if (!image_.setCellText(AddressOf(index), text)) {
        return false;
    }
    // An editor closed on the text it opened with is no edit.
    if (changed) {
        image_.setEditedSinceLoad(true);
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags ImageTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace strizh::app
