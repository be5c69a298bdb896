#pragma once

#include <QLabel>

namespace strizh::app {

// A caption label that takes clicks and double clicks, like the toggle captions beside the
// option boxes. A double click reports one click (its first press) and one double click.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ClickLabel(QWidget* parent = nullptr);

  signals:
    void clicked();
    void doubleClicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    bool releaseEndsDoubleClick_ = false;
};

} // namespace strizh::app
