#pragma once

#include "chips/ChipModel.h"
#include "images/ImageFiles.h"
#include "images/MemoryImage.h"
#include "operations/OperationResult.h"
#include "report/OperatorLog.h"

#include <optional>

// The checks a Flash, EEPROM or user-page write makes on the file it writes, before any packet.
namespace strizh::operations {

struct FileCheck {
    WriteRefusal refusal = WriteRefusal::None;
    std::optional<std::uint64_t> firstPastChip;
};

// Refuses a write whose file (the last opened or reloaded) held bad lines, records that disagree or,
// in a reload, data it could not store: the reload's lines stay, or the open's are repeated. Refuses
// one whose file is ELF firmware built for another chip than `chip`, and one whose file holds data
// at or past `capacity`, naming its first such address. Any refusal ends the log with
// "Микросхема не запрограммирована". An image that is empty is left to the write's own check.
[[nodiscard]] FileCheck CheckFileForWrite(report::OperatorLog& log, const images::MemoryImage& image,
                                          const chips::ChipModel& chip, int capacity,
                                          const std::optional<images::ReloadResult>& reload);

// "HEX-массив пуст", after the lines that said why the file gave the image nothing, if it did.
void ReportImageEmpty(report::OperatorLog& log, const images::MemoryImage& image);

} // namespace strizh::operations
