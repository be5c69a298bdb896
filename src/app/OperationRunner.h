#pragma once

#include <functional>

class QWidget;

namespace strizh::app {

class InputGate;

// Runs an engine call on a worker thread while the user-interface thread keeps its event loop
// turning (repaints, log lines and progress arrive as they are made) with operator input
// dropped by the gate. One call at a time; the engine stays single-threaded per link.
class OperationRunner {
  public:
    // `window`: the window whose controls start the operations; its own focus control is kept too,
    // also while another window (an image window) is the active one.
    explicit OperationRunner(InputGate& gate, QWidget* window = nullptr) : gate_(gate), window_(window) {}

    // Returns once `call` has returned and every log line and progress step it queued has
    // reached the window; an error escaping `call` is thrown again here. Called from the worker
    // it simply calls; called on the user-interface thread while a call runs, it does nothing.
    void run(const std::function<void()>& call);

    [[nodiscard]] bool running() const { return running_; }

  private:
    InputGate& gate_;
    QWidget* window_;
    bool running_ = false;
};

} // namespace strizh::app
