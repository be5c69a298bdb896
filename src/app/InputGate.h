#pragma once

#include <QObject>

#include <functional>

class QMouseEvent;
class QWidget;

namespace strizh::app {

// While open, drops every key, mouse, wheel, touch and tablet event of the application, so that
// input made during an operation is never delivered, neither then nor afterwards. A modal box
// or file dialog opened meanwhile (a message of the operation) still takes its input, as do the
// lists it opens. Close requests are no input and pass.
class InputGate final : public QObject {
  public:
    // Sees every dropped mouse press and release, so a stroke can still be recognised.
    using MouseWatcher = std::function<void(QWidget& receiver, const QMouseEvent& event)>;

    explicit InputGate(MouseWatcher watcher = {}) : watcher_(std::move(watcher)) {}
    ~InputGate() override;

    void close();
    void open();
    [[nodiscard]] bool isClosed() const { return closed_; }

    // Closes the gate for the life of the scope.
    class Scope {
      public:
        explicit Scope(InputGate& gate) : gate_(gate) { gate_.close(); }
        ~Scope() { gate_.open(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        InputGate& gate_;
    };

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MouseWatcher watcher_;
    bool closed_ = false;
};

} // namespace strizh::app
