#pragma once

#include "production/Database.h"

#include <memory>
#include <string>
#include <string_view>

// What --db names: a SQLite file, or a PostgreSQL server by its postgresql:// URI.
namespace strizh::production {

[[nodiscard]] bool IsPostgresUri(std::string_view target);

// The target as it may be shown and stored: a URI without its password (in the user part or as a
// password= parameter). A file path is returned as it is.
[[nodiscard]] std::string RedactedTarget(std::string_view target);

// Any text with the target's password taken out wherever it stands (an error message, a command
// line), for the rare library message that quotes its input.
[[nodiscard]] std::string WithoutPassword(std::string_view text, std::string_view target);

// Opens the target; throws DatabaseError (unreachable) when it cannot.
[[nodiscard]] std::unique_ptr<Database> OpenDatabase(const std::string& target);

} // namespace strizh::production
