#pragma once

#include "link/AdapterLink.h"
#include "operations/OperationResult.h"

namespace strizh::operations {

// Disables the button that started an operation and enables it again when the operation ends,
// whatever the outcome. Made only after the connection test has passed.
class ButtonDisabled {
  public:
    explicit ButtonDisabled(ButtonState& button) : button_(button) { button_.setEnabled(false); }
    ~ButtonDisabled() { button_.setEnabled(true); }
    ButtonDisabled(const ButtonDisabled&) = delete;
    ButtonDisabled& operator=(const ButtonDisabled&) = delete;

  private:
    ButtonState& button_;
};

// Counts the transfers that fail from its making on.
class TransferFailures {
  public:
    explicit TransferFailures(const link::AdapterLink& link) : link_(link), before_(link.failedTransfers) {}
    [[nodiscard]] unsigned long count() const { return link_.failedTransfers - before_; }

  private:
    const link::AdapterLink& link_;
    unsigned long before_;
};

} // namespace strizh::operations
