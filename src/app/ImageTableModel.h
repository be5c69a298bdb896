#pragma once

#include "images/MemoryImage.h"

#include <QAbstractTableModel>

#include <cstdint>

namespace strizh::app {

// The grid of an image window as a view of its MemoryImage: sixteen byte columns headed "0" to
// "f", one row per data row labelled with the image's row label. Cells are read on demand; no
// object exists per cell. The row count is taken when the model is reloaded, so a view never
// sees it change behind its back while an operation fills the image.
class ImageTableModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ImageTableModel(images::MemoryImage& image, QObject* parent = nullptr);

    static constexpr int kColumns = images::MemoryImage::kBytesPerRow;
    [[nodiscard]] static std::uint32_t AddressOf(const QModelIndex& index);

    // Takes the image's extent and texts afresh, after something other than the grid changed it.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    images::MemoryImage& image_;
    int rows_;
};

} // namespace strizh::app
