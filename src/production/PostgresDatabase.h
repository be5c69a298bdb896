#pragma once

#include "production/Database.h"

#include <memory>
#include <string>

namespace strizh::production {

// Connects with a postgresql:// URI. A password is found where libpq looks for it (PGPASSWORD,
// ~/.pgpass, a service file) unless the URI carries one. Waits at most 10 s for the server unless
// the URI sets connect_timeout.
[[nodiscard]] std::unique_ptr<Database> OpenPostgres(const std::string& uri);

} // namespace strizh::production
