#pragma once

#include "line/LineEnvironment.h"
#include "production/Database.h"

#include <memory>
#include <string>

namespace strizh::line {

// Opens the database `target` through the environment's opener (the real SQLite file or
// PostgreSQL server without one) and brings its schema up to date. Throws
// production::DatabaseError when it cannot.
[[nodiscard]] std::unique_ptr<production::Database> OpenWithSchema(const std::string& target,
                                                                   const LineEnvironment& environment);

} // namespace strizh::line
