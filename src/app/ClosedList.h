#pragma once

#include <QComboBox>

namespace strizh::app {

// A drop-down list that offers only its items: nothing can be typed into it, so it always shows
// one of them (or none while empty). When the list is too narrow for its current item, it shows
// "…" where the text is cut and gives the whole text as its tooltip.
class ClosedList final : public QComboBox {
    Q_OBJECT
  public:
    explicit ClosedList(QWidget* parent = nullptr);

    // What the closed list shows of its current item.
    [[nodiscard]] QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    [[nodiscard]] QRect textArea() const;
    void updateToolTip();
};

} // namespace strizh::app
