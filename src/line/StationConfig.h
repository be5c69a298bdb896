#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// The station's own settings, which no job can change: the administrator's file
// /etc/strizh/station.conf. A station that names its database there runs only released jobs.
//
// The file is text, one setting a line, "key=value"; blank lines and lines starting with "#" are
// passed over; spaces around the key and the value are dropped:
//   database=postgresql://line@db.local/production   the station's production database
//   station=участок-1                                  the station's name in it (default: the host's)
// It must belong to root and be writable by no one else, and so must its folder: a file an
// operator could edit would let him run any job.
namespace strizh::line {

inline constexpr const char* kStationConfigPath = "/etc/strizh/station.conf";

struct StationConfig {
    std::string database;
    std::string station;
};

struct StationConfigRead {
    std::optional<StationConfig> config; // none, with no error: no such file, the station is free
    std::string error;                   // why the station must not run: one Russian line
};

// `owner`: the user the file and its folder must belong to (root; tests give their own).
[[nodiscard]] StationConfigRead ReadStationConfig(const std::string& path = kStationConfigPath,
                                                  uid_t owner = 0);

} // namespace strizh::line
