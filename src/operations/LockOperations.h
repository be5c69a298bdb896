#pragma once

#include "chips/ChipModel.h"
#include "chips/LockBits.h"
#include "chips/LockEditor.h"
#include "link/AdapterLink.h"
#include "operations/OperationResult.h"

// Read, compare and write of the lock byte. They report into link.log.
namespace strizh::operations {

// Reads the lock byte into the editor's lists and display. A refused enable applies 0xFF (the
// unrestricted entries). A byte whose reply never arrived leaves the editor as it was, and the
// log keeps the transfer error line instead of the completion line.
OperationResult ReadLock(link::AdapterLink& link, const chips::ChipModel& chip,
                         chips::LockEditorState& editor);

// Reads the lock byte and compares it with the selection; a byte that never arrived cannot match.
OperationResult CompareLock(link::AdapterLink& link, const chips::ChipModel& chip,
                            const chips::LockSelection& selection);

// Writes LockWriteByte of the selection while the write-enable guard is on, and afterwards turns
// the guard off (also when the write was refused); without a connection the guard stays as it is.
// The target stays in programming mode after the write or a refused enable; a following compare
// or other operation leaves it.
//
// An ЛМ101 is identified first: one with the revised signature is written; an older one only
// while its low configuration byte selects the internal RC oscillator. Status Stopped: the guard
// was off (nothing sent), the older chip runs from another clock (the refusal line), or its low
// configuration byte never arrived (nothing written; the transfer error line stays).
// With automatic verify on, a permitted write whose enables were accepted runs CompareLock;
// `verify`, `matched` and `failedTransfers` then include it.
OperationResult WriteLock(link::AdapterLink& link, const chips::ChipModel& chip,
                          chips::LockEditorState& editor, bool autoVerify);

} // namespace strizh::operations
