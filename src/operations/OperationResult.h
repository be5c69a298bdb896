#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace strizh::operations {

enum class OperationStatus {
    NotConnected,  // reported not connected; nothing was sent
    Stopped,       // a check before any packet ended it (empty image, invalid cell, refused guard, ...)
    EnableRefused, // programming enable refused: hint lines, no data exchanged
    Completed,     // programming mode was entered and the operation ran to its end
    // The adapter stopped answering (link::kSilentRun failed transfers in a row): the operation
    // stopped part-way with its error lines and the stop line, and ran no verify.
    AdapterSilent,
};

// Why a write stopped before it programmed anything, its log lines aside.
enum class WriteRefusal {
    None,
    FileErrors,   // its file held bad lines, records that disagree, or data it could not store
    OtherChip,    // its file is firmware built for a chip other than the selected one
    DataPastChip, // the file it writes holds data past the selected chip's memory
    NotErased,    // the erase before it erased nothing
};

// What an operation did, for front ends and tests that must not read the log.
struct OperationResult {
    OperationStatus status = OperationStatus::NotConnected;
    // Transfers that failed while the operation ran (each also left its error line).
    unsigned long failedTransfers = 0;
    // Compares: whether the chip matched, and the first address that differs.
    std::optional<bool> matched;
    std::optional<std::uint32_t> firstMismatch;
    // Reads: bytes stored into the image or editor.
    std::size_t bytesRead = 0;
    // Reads and compares: the first address of the first block whose reply never arrived.
    std::optional<std::uint32_t> firstUnread;
    // Reads that fill an image: the window should now show it beside the main window.
    bool showImageWindow = false;
    // Writes: the status of the verify that ran after them (its match is in matched/firstMismatch).
    std::optional<OperationStatus> verify;
    // Flash writes: pages that were not written because their loading failed, and the first
    // address of the first of them.
    int pagesNotWritten = 0;
    std::optional<std::uint32_t> firstUnwritten;
    // A transfer found the adapter gone from the bus.
    bool adapterGone = false;
    // Writes: why nothing was programmed, and for DataPastChip the file's first address past the chip.
    WriteRefusal refusal = WriteRefusal::None;
    std::optional<std::uint64_t> firstPastChip;

    [[nodiscard]] bool completed() const { return status == OperationStatus::Completed; }
    // Completed, with every transfer through and, for a compare, a match.
    [[nodiscard]] bool succeeded() const {
        return completed() && failedTransfers == 0 && pagesNotWritten == 0 && matched.value_or(true) &&
               verify.value_or(OperationStatus::Completed) == OperationStatus::Completed;
    }
};

// How an operation asks the window to disable and re-enable the button that started it.
// Operations call it only after the connection test has passed.
class ButtonState {
  public:
    virtual ~ButtonState() = default;
    virtual void setEnabled(bool enabled) = 0;
};

class NoButton final : public ButtonState {
  public:
    void setEnabled(bool) override {}
};

} // namespace strizh::operations
