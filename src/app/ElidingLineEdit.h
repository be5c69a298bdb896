#pragma once

#include <QLineEdit>

namespace strizh::app {

// The text field of an editable list. While the operator is not editing it and the field is too
// narrow for the whole text, it shows "…" where the text is cut, and the list gives the whole
// text as its tooltip; the text itself, which the list's value is read from, stays whole.
class ElidingLineEdit final : public QLineEdit {
    Q_OBJECT
  public:
    explicit ElidingLineEdit(QWidget* parent = nullptr);

    // What the field shows when it is not being edited.
    [[nodiscard]] QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    [[nodiscard]] QRect textArea() const;
    void updateToolTip();
};

} // namespace strizh::app
