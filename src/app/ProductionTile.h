#pragma once

#include "app/ProductionBoard.h"
#include "app/ProductionTexts.h"

#include <QFrame>

#include <optional>

class QLabel;

namespace strizh::app {

// One adapter's tile in the production window: its identity, a large state on a coloured panel that
// reads from across the room, the line under it, the last chip's number and time, and the last trouble.
class ProductionTile final : public QFrame {
    Q_OBJECT
  public:
    explicit ProductionTile(const QString& identity, QWidget* parent = nullptr);

    void showState(const TileState& tile);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fitStateFont();

    QLabel* identity_;
    QLabel* serial_;
    QLabel* chipTime_;
    QLabel* counts_;
    QFrame* panel_;
    QLabel* state_;
    QLabel* prompt_;
    QLabel* trouble_;
    std::optional<TileLook> look_; // the colours painted now
};

} // namespace strizh::app
