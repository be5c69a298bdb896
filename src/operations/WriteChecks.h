#pragma once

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

// Refuses a write whose reload (if it ran) found bad lines or data it could not store, keeping the
// reload's lines, and one whose file (the last opened or reloaded) holds data at or past
// `capacity`, naming its first such address. Either way "Микросхема не запрограммирована" ends the
// log.
[[nodiscard]] FileCheck CheckFileForWrite(report::OperatorLog& log, const images::MemoryImage& image,
                                          int capacity, const std::optional<images::ReloadResult>& reload);

// "HEX-массив пуст", after the lines that said why the file gave the image nothing, if it did.
void ReportImageEmpty(report::OperatorLog& log, const images::MemoryImage& image);

} // namespace strizh::operations
