#pragma once

#include "production/ChipRecord.h"

#include <string>
#include <system_error>
#include <vector>

// The chip records that could not reach the database, in a local file, one line each, on the
// disk before the line goes on.
namespace strizh::production {

[[nodiscard]] std::string SpoolLine(const ChipRecord& record);
// False for a line that is torn or not ours.
[[nodiscard]] bool ParseSpoolLine(const std::string& line, ChipRecord& record);

// Appends one record and waits until the disk holds it.
[[nodiscard]] std::error_code AppendToSpool(const std::string& path, const ChipRecord& record);

struct SpoolContents {
    std::vector<ChipRecord> records;
    int unreadable = 0; // lines that are no record (a line torn by a crash while it was written)
};
[[nodiscard]] SpoolContents ReadSpool(const std::string& path);

// Empties the spool once its records are in the database.
[[nodiscard]] std::error_code ClearSpool(const std::string& path);

} // namespace strizh::production
