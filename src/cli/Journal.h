#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

// The production journal: one CSV line per chip, on the disk before the next chip starts.
namespace strizh::cli {

struct JournalEntry {
    std::string time;      // ISO 8601 with the UTC offset
    std::string chip;      // the chip list text
    std::string signature; // "1E 94 03", "??" for bytes that never arrived, empty when not read
    std::string actions;   // "erase=ok;write-flash=ok;verify-flash=mismatch@1f0h"
    bool passed = false;
    std::optional<std::uint32_t> flashCrc; // of the Flash image written; none without a Flash write
    std::optional<std::uint64_t> serial;   // the number the chip received; none when it failed
};

inline constexpr const char* kJournalHeader = "time,chip,signature,actions,result,flash_crc32,serial";

// One CSV line (RFC 4180 quoting), without its line end.
[[nodiscard]] std::string JournalLine(const JournalEntry& entry);

// Appends the line, and the header first when the file is new or empty, in one write, then waits
// until the disk holds it.
[[nodiscard]] std::error_code AppendJournal(const std::string& path, const JournalEntry& entry);

// "2026-12-15T10:23:45+03:00" for the local time zone.
[[nodiscard]] std::string IsoTimestamp(std::chrono::system_clock::time_point when);

} // namespace strizh::cli
