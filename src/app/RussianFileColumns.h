#pragma once

#include <QIdentityProxyModel>

namespace strizh::app {

// Stands between a file dialog and its file-system model: the sizes and the dates of the file
// list in the Russian formats, which the model itself takes from the system's locale.
class RussianFileColumns final : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace strizh::app
