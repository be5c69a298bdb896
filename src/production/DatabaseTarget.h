#pragma once

#include "production/Database.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

// What --db names: a PostgreSQL server by its postgresql:// URI or by a libpq connection string
// ("host=... dbname=...", "service=..."), or else a SQLite file.
namespace strizh::production {

inline constexpr std::chrono::milliseconds kDefaultServerWait{10000};

[[nodiscard]] bool IsPostgresUri(std::string_view target);
// A URI, or a "key=value" string that libpq accepts.
[[nodiscard]] bool IsPostgresTarget(std::string_view target);

// Why the target can be neither opened nor created, in a line for the operator; empty when it may
// be tried. A malformed URI is refused, and so is a file that does not exist unless its name ends
// in .db, .sqlite or .sqlite3: a mistyped server must not become a new, empty SQLite file. An
// existing file must begin with SQLite's header, or be empty with such an ending.
[[nodiscard]] std::string TargetProblem(std::string_view target);

// The target as it may be shown and stored: without its password (in a URI's user part, as its
// password= parameter, or as a connection string's password=). A file path is returned as it is.
[[nodiscard]] std::string RedactedTarget(std::string_view target);

// Any text with the target's password taken out wherever it stands (an error message, a command
// line), for the rare library message that quotes its input.
[[nodiscard]] std::string WithoutPassword(std::string_view text, std::string_view target);

// Which database the target names, the same for every way of writing it: for a server its host,
// port, database, user and service as libpq reads them; for a file its absolute path.
[[nodiscard]] std::string TargetIdentity(std::string_view target);

// Opens the target; throws DatabaseError (unreachable) when it cannot, and (not unreachable) for
// a target that TargetProblem refuses. No wait on a server lasts longer than `serverWait`.
[[nodiscard]] std::unique_ptr<Database>
OpenDatabase(const std::string& target, std::chrono::milliseconds serverWait = kDefaultServerWait);

} // namespace strizh::production
