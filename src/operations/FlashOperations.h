#pragma once

#include "chips/ChipModel.h"
#include "images/MemoryImage.h"
#include "link/AdapterLink.h"
#include "operations/OperationResult.h"
#include "report/ProgressSink.h"

// The operations of the Flash tab. Each reports into the link's log and the Flash progress
// bar, disables its button while it runs (after the connection test has passed) and enables it
// again at its end, whatever the outcome.
namespace strizh::operations {

// Reads the whole program memory into the image (extent, labels and every byte). A block whose
// reply never arrived is stored as the chip's erased value and named by a line after
// "Чтение выполнено". On completion the result asks for the Flash image window.
OperationResult ReadFlash(link::AdapterLink& link, const chips::ChipModel& chip,
                          images::MemoryImage& flashImage, report::ProgressSink& progress,
                          ButtonState& button);

// Reads the whole program memory, then compares it with the image's texts (not their values)
// from address 0 on. An address in a block whose reply never arrived counts as a mismatch.
OperationResult CompareFlash(link::AdapterLink& link, const chips::ChipModel& chip,
                             images::MemoryImage& flashImage, report::ProgressSink& progress,
                             ButtonState& button);

// Erases the chip, with the extended erase where the chip needs it. An ЛМ101 of the older
// revision erases only while it runs from the internal RC oscillator; otherwise nothing is
// sent, the log tells why and the result is Stopped.
OperationResult EraseChip(link::AdapterLink& link, const chips::ChipModel& chip,
                          report::ProgressSink& progress, ButtonState& button);

struct FlashWriteSwitches {
    bool eraseFirst = false;
    bool verifyAfter = false;
    // A visible window means the image is written as shown; a hidden one reloads it from its file.
    bool imageWindowVisible = false;
    // The caller knows the chip's Flash holds only its erased value (an erase earlier in the same
    // run, nothing written since): pages of only that value are skipped on every chip, the
    // 8051-compatible ones too. Off, those chips get every page, as the window writes them.
    bool skipErasedPages = false;
};

// The buttons a write touches: its own, and those of the erase and the compare it may run
// exactly as if they had been pressed.
struct FlashWriteButtons {
    ButtonState& write;
    ButtonState& erase;
    ButtonState& compare;
};

// Programs the image page by page; pages that hold only the erased value are skipped on the
// AVR-compatible chips, and on every chip with `skipErasedPages`. The erase-first switch runs
// EraseChip before and stops the write (result Stopped) when that erase erased nothing; so does a
// chip split by boot size whose high configuration byte never arrived. The verify-after switch runs CompareFlash after a write whose
// pages went out. The result carries the verify's outcome (verify, matched, firstMismatch) and
// counts the failed transfers of all of them.
OperationResult WriteFlash(link::AdapterLink& link, const chips::ChipModel& chip,
                           images::MemoryImage& flashImage, images::MemoryImage& eepromImage,
                           const FlashWriteSwitches& switches, report::ProgressSink& progress,
                           const FlashWriteButtons& buttons);

} // namespace strizh::operations
