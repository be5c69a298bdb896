#pragma once

#include "production/Database.h"
#include "shiftreport/ShiftFigures.h"

#include <string>

// Writing the shift report to a file: what strizh-cli --report --html does, and what the production
// window calls for its station's report.
namespace strizh::shiftreport {

struct ShiftReportResult {
    bool written = false;
    std::string error; // why nothing was written, in Russian, for the person who asked
    ShiftFigures figures;
    std::size_t bytes = 0; // the file's size
};

// Reads the figures and writes the file whole or not at all (a temporary file renamed into place).
// `target`: the database as the report names it, without a password.
[[nodiscard]] ShiftReportResult WriteShiftReport(production::Database& database, const ShiftQuery& query,
                                                 const std::string& path, const std::string& target);

// The same from a database address (a SQLite file or a PostgreSQL URI): opens it, brings its tables
// to this program's version, and writes the report.
[[nodiscard]] ShiftReportResult WriteShiftReport(const std::string& database, const ShiftQuery& query,
                                                 const std::string& path);

// Writes text to path through a temporary file beside it; returns why not, or empty.
[[nodiscard]] std::string WriteWhole(const std::string& path, const std::string& text);

} // namespace strizh::shiftreport
