/*
 * Opens a database and prepares its schema while a unique_ptr owns the handle, so a throw from
 * PrepareSchema destroys the database on the way out.
 */
#include "line/DatabaseOpen.h"

#include "production/DatabaseTarget.h"
#include "production/Schema.h"

namespace strizh::line {

std::unique_ptr<production::Database> OpenWithSchema(const std::string& target, const LineEnvironment& environment) {
    auto database =
        environment.openDatabase ? environment.openDatabase(target) : production::OpenDatabase(target);
    production::PrepareSchema(*database);
    return database;
}

} // namespace strizh::line
