#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

// The production journal: one CSV line per chip, on the disk before the next chip starts.
namespace strizh::line {

struct JournalEntry {
    std::string time;      // ISO 8601 with the UTC offset
    std::string chip;      // the chip list text
    std::string signature; // "1E 94 03", "??" for bytes that never arrived, empty when not read
    std::string actions;   // "erase=ok;write-flash=ok;verify-flash=mismatch@1f0h"
    bool passed = false;
    std::optional<std::uint32_t> flashCrc; // of the Flash image written; none without a Flash write
    std::optional<std::uint64_t> serial;   // the number the chip received; none when it failed
    std::string adapter;                   // the identity of the adapter the chip was in
};

inline constexpr const char* kJournalHeader = "time,chip,signature,actions,result,flash_crc32,serial,adapter";

// One CSV line (RFC 4180 quoting), without its line end.
[[nodiscard]] std::string JournalLine(const JournalEntry& entry);

// Appends the line, and the header first when the file is new or empty, in one write, then waits
// until the disk holds it.
[[nodiscard]] std::error_code AppendJournal(const std::string& path, const JournalEntry& entry);

// The chips the journal shows as passed, by their serial numbers: what this station's own files
// know of a chip whose record may not have reached the database. Lines that cannot be read are
// passed over.
[[nodiscard]] std::map<std::uint64_t, JournalEntry> PassedChipsInJournal(const std::string& path);

// The journal of a run, shared by its adapters: one line at a time, each whole and on the disk
// before append returns.
class JournalFile {
  public:
    explicit JournalFile(std::string path) : path_(std::move(path)) {}

    // Before the first chip: a journal that exists must begin with this program's header, or the
    // lines appended would not match its columns. Empty, or the reason to refuse the file.
    [[nodiscard]] std::string check() const;
    [[nodiscard]] std::error_code append(const JournalEntry& entry);
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    const std::string path_;
    std::mutex mutex_;
};

// "2026-12-15T10:23:45+03:00" for the local time zone.
[[nodiscard]] std::string IsoTimestamp(std::chrono::system_clock::time_point when);

} // namespace strizh::line
