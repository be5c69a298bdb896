#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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
    // Whose number it is: the database's own identity (empty without a database), the serial pool
    // ("0x3FF0:4:1:1", empty without --serial) and the station (empty without a database).
    std::string database;
    std::string pool;
    std::string station;
    std::string job; // the identity of the job the chip was made by; empty: a run without a job
};

inline constexpr const char* kJournalHeader =
    "time,chip,signature,actions,result,flash_crc32,serial,adapter,database,serial_pool,station,job";
// The headers of journals begun by older programs: continued in their own columns.
inline constexpr const char* kOlderJournalHeader = "time,chip,signature,actions,result,flash_crc32,serial,adapter";
inline constexpr const char* kJournalHeaderWithoutJob =
    "time,chip,signature,actions,result,flash_crc32,serial,adapter,database,serial_pool,station";

// Up to which column a journal's lines go: the oldest journals end with the adapter, the previous
// ones with the station, this program's with the job.
enum class JournalColumns { ToAdapter, ToStation, ToJob };

// One CSV line (RFC 4180 quoting), without its line end, in the columns of its journal.
[[nodiscard]] std::string JournalLine(const JournalEntry& entry, JournalColumns columns = JournalColumns::ToJob);

// Appends the line, and the header first when the file is new or empty, in one write, then waits
// until the disk holds it.
[[nodiscard]] std::error_code AppendJournal(const std::string& path, const JournalEntry& entry,
                                            JournalColumns columns = JournalColumns::ToJob);

// A lot without a database is counted from the journal: a new lot is a line "time,user,job,offset"
// in the file beside it (the journal's name and ".lots"), where `offset` is the journal's size in
// bytes when the lot started; the lot's chips are the lines after it.
[[nodiscard]] std::string LotStartsPath(const std::string& journal);
[[nodiscard]] std::error_code RecordJournalLotStart(const std::string& journal, const std::string& job,
                                                    const std::string& user, const std::string& time);
// The good chips of the job's current lot in the journal: passed lines that carry its identity,
// after its last lot start. Lines that cannot be read are passed over.
[[nodiscard]] long GoodChipsInJournalLot(const std::string& journal, const std::string& job);

// The chips the journal shows as passed, in its order: what this station's own files know of a
// chip whose record may not have reached the database. Lines that cannot be read are passed over;
// a line of the older columns names no database, pool or station.
[[nodiscard]] std::vector<JournalEntry> PassedChipsInJournal(const std::string& path);

// Whether a line of the journal, passed or failed, was written with a database.
[[nodiscard]] bool JournalNamesADatabase(const std::string& path);

// The last chip the journal shows as passed with this number of this pool, on this station and this
// database: evidence of one chip only when every one of them matches.
[[nodiscard]] std::optional<JournalEntry> PassedChipWithNumber(const std::string& path, std::uint64_t serial,
                                                               const std::string& database,
                                                               const std::string& pool,
                                                               const std::string& station);

// The journal of a run, shared by its adapters: one line at a time, each whole and on the disk
// before append returns.
class JournalFile {
  public:
    explicit JournalFile(std::string path) : path_(std::move(path)) {}

    // Before the first chip: a journal that exists must begin with this program's header (or an
    // older program's, continued in its columns), or the lines appended would not match its
    // columns. Empty, or the reason to refuse the file.
    [[nodiscard]] std::string check();
    // After check: the journal has the oldest header (up to the adapter) and is continued in its
    // columns.
    [[nodiscard]] bool olderColumns() const { return columns_ == JournalColumns::ToAdapter; }
    // After check: the columns the journal is continued in.
    [[nodiscard]] JournalColumns columns() const { return columns_; }
    // Whose numbers the run's lines carry: set once the run's database and pool are known.
    void tag(std::string database, std::string pool, std::string station);
    // The identity of the job the run follows, on every line.
    void tagJob(std::string job);
    [[nodiscard]] std::error_code append(const JournalEntry& entry);
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    const std::string path_;
    std::mutex mutex_;
    JournalColumns columns_ = JournalColumns::ToJob;
    std::string database_;
    std::string pool_;
    std::string station_;
    std::string job_;
};

// "2026-12-15T10:23:45+03:00" for the local time zone.
[[nodiscard]] std::string IsoTimestamp(std::chrono::system_clock::time_point when);

} // namespace strizh::line
