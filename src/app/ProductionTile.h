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
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fitHeader();
    void fitStateFont();
    void fitTroubleFont();

    QLabel* identity_;
    QLabel* serial_;
    QLabel* chipTime_;
    QLabel* counts_;
    QFrame* panel_;
    QLabel* state_;
    QLabel* prompt_;
    QLabel* trouble_;
    std::optional<TileLook> look_; // the colours painted now
    int verdictSize_ = 0;          // the state's pixel size for a verdict, by the panel's room
    int otherSize_ = 0;            // and for every other state
};

} // namespace strizh::app
