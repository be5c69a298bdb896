#pragma once

#include "production/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Released jobs and lots in the production record. A job is named by its identity: the SHA-256 of
// its file's bytes, 64 lower-case hex digits. Times are the database's own clock (UTC, ISO 8601),
// whichever station asks. Every call throws DatabaseError.
namespace strizh::production {

struct Release {
    std::string job;  // the identity
    std::string name; // the job's name when it was released
    std::string time; // "2026-12-18T09:12:03Z"
    std::string user; // the system user who released it
};

struct ReleaseResult {
    bool recorded = false; // false: the identity was released before, and `release` is that one
    Release release;
};

// Records the identity as released now by `user`; a second release of one identity keeps the first.
ReleaseResult RecordRelease(Database& database, const std::string& job, const std::string& name,
                            const std::string& user);

[[nodiscard]] std::optional<Release> FindRelease(Database& database, const std::string& job);

// Every release, the latest first.
[[nodiscard]] std::vector<Release> ListReleases(Database& database);

struct LotStart {
    std::int64_t id = 0;
    std::string job;
    std::string time;
    std::string user;
    std::string station;
};

// Starts a new lot of the job: runs that start from now on count toward it.
LotStart RecordLotStart(Database& database, const std::string& job, const std::string& user,
                        const std::string& station);

// The job's last lot start; none while its first lot runs.
[[nodiscard]] std::optional<LotStart> CurrentLot(Database& database, const std::string& job);

// The good chips of the job's current lot, of every station: chips of the runs that follow this
// identity and count toward its last lot start (or toward none, before the first --new-lot).
[[nodiscard]] std::int64_t GoodChipsInLot(Database& database, const std::string& job);

// Whether `text` is an identity: 64 lower-case hex digits.
[[nodiscard]] bool IsJobIdentity(const std::string& text);

} // namespace strizh::production
