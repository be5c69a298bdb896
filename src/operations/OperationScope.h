#pragma once

#include "link/AdapterLink.h"
#include "operations/MemoryOperationLines.h"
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

// A write that kept the operator's edits instead of rereading the file says so after its last line,
// whichever way it ends.
class KeptEditsNote {
  public:
    KeptEditsNote(report::OperatorLog& log, bool kept) : log_(log), kept_(kept) {}
    ~KeptEditsNote() {
        if (kept_) {
            log_.append(lines::kFileNotReread);
        }
    }
    KeptEditsNote(const KeptEditsNote&) = delete;
    KeptEditsNote& operator=(const KeptEditsNote&) = delete;

  private:
    report::OperatorLog& log_;
    bool kept_;
};

// Counts the transfers that fail from its making on, and marks the operation's run on the link:
// while the outermost one lives, a run of failed transfers makes the link silent (no further
// transfers); its end makes the link try again for the next operation.
class TransferFailures {
  public:
    explicit TransferFailures(link::AdapterLink& link) : link_(link), before_(link.failedTransfers) {
        if (link_.openOperations++ == 0) {
            link_.failureRun = 0;
            link_.silent = false;
            link_.deviceGone = false;
            link_.replyInDoubt = link_.replyInDoubt || link_.lateReplyPossible;
            link_.lateReplyPossible = false;
        }
    }
    ~TransferFailures() {
        if (--link_.openOperations == 0) {
            link_.silent = false;
            link_.failureRun = 0;
        }
    }
    TransferFailures(const TransferFailures&) = delete;
    TransferFailures& operator=(const TransferFailures&) = delete;

    [[nodiscard]] unsigned long count() const { return link_.failedTransfers - before_; }

  private:
    link::AdapterLink& link_;
    unsigned long before_;
};

// When the adapter fell silent during the operation: appends the stop line under the error
// lines, fills the result (AdapterSilent) and returns true; the operation then ends at once.
bool StoppedBySilence(link::AdapterLink& link, const TransferFailures& failures, OperationResult& result);

} // namespace strizh::operations
