#pragma once

#include "production/Database.h"

#include <memory>
#include <string>

namespace strizh::production {

// Opens (and creates on first use) the SQLite file with durable commits: write-ahead log,
// synchronous=FULL, foreign keys on, and a wait of `busyMilliseconds` for another writer.
[[nodiscard]] std::unique_ptr<Database> OpenSqlite(const std::string& path, int busyMilliseconds = 10000);

} // namespace strizh::production
