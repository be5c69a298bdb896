#pragma once

#include "production/ChipRecord.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

// The chip records that could not reach the database, in a local file, one line each, on the
// disk before the line goes on.
namespace strizh::production {

[[nodiscard]] std::string SpoolLine(const ChipRecord& record);
// False for a line that is torn or not ours.
[[nodiscard]] bool ParseSpoolLine(const std::string& line, ChipRecord& record);

// Whose records a spool holds: one database (as TargetIdentity names it) and one station.
struct SpoolOwner {
    std::string database;
    std::string station;
    bool operator==(const SpoolOwner&) const = default;
};

// Appends one record and waits until the disk holds it. A spool begun with an owner says so in
// its first line.
[[nodiscard]] std::error_code AppendToSpool(const std::string& path, const ChipRecord& record,
                                            const SpoolOwner* owner = nullptr);

struct SpoolContents {
    std::optional<SpoolOwner> owner; // none in a spool of an older program
    std::vector<ChipRecord> records;
    int unreadable = 0; // lines that are no record (torn by a crash while written)
    std::vector<std::string> unreadableLines;
};
[[nodiscard]] SpoolContents ReadSpool(const std::string& path);

// Empties the spool once its records are in the database.
[[nodiscard]] std::error_code ClearSpool(const std::string& path);

// Where the lines that cannot be read are kept, beside the spool: nobody may lose the trace of a
// chip because its line was torn.
[[nodiscard]] std::string SetAsidePath(const std::string& spoolPath);
[[nodiscard]] std::error_code SetAside(const std::string& spoolPath, const std::vector<std::string>& lines);

// Sets aside `bytes` of disk beyond the spool's end without changing its size, so that records
// of the chips in hand can still be spooled when the disk fills up. A file system that cannot set
// room aside is no error: there is nothing to gain on it.
[[nodiscard]] std::error_code ReserveSpoolRoom(const std::string& path, std::size_t bytes);

// Where a spooled record goes whose number another chip already carries: two chips with one number
// are a matter for a person, and the record must not block the records after it.
[[nodiscard]] std::string ConflictsPath(const std::string& spoolPath);
[[nodiscard]] std::error_code KeepConflict(const std::string& spoolPath, const ChipRecord& record);

// One process at a time writes a spool: a lock on the spool file, held while the object lives.
class SpoolLock {
  public:
    // Empty message: taken. Otherwise why not (held by another process, or the file cannot be made).
    explicit SpoolLock(const std::string& path);
    ~SpoolLock();
    SpoolLock(const SpoolLock&) = delete;
    SpoolLock& operator=(const SpoolLock&) = delete;
    [[nodiscard]] const std::string& problem() const { return problem_; }

  private:
    int fd_ = -1;
    std::string problem_;
};

} // namespace strizh::production
