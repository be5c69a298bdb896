#pragma once

#include "production/Database.h"

#include <chrono>
#include <memory>
#include <string>

namespace strizh::production {

// Connects with a postgresql:// URI or a libpq "key=value" string. A password is found where libpq
// looks for it (PGPASSWORD, ~/.pgpass, a service file) unless the target carries one.
//
// No wait on the server is longer than `wait`: the connection (unless the target sets its own
// connect_timeout), each statement, and over TCP the keepalives and the unanswered send. A statement
// that gets no answer in time counts as the server being unreachable, and the connection is dropped.
[[nodiscard]] std::unique_ptr<Database> OpenPostgres(const std::string& target,
                                                     std::chrono::milliseconds wait);

// Whether a failed statement's SQLSTATE says the connection, not the statement, failed: class 08
// (connection exception), 57P01-57P05 (the server shutting down, crashed, starting up or idle too
// long), or none at all (an error of libpq itself, such as a closed socket).
[[nodiscard]] bool ConnectionFailure(const char* sqlstate);

// Whether the server refused a statement for a reason of its own that passes with time, so that the
// record waits in the spool and is tried again as after an outage: a connection failure, read-only
// mode (25006, after a failover or for maintenance), a cancelled statement (57014) or operator
// intervention (class 57), a deadlock or serialization failure (class 40), or a lack of resources
// such as a full disk (class 53). Anything else (a constraint on our data, a schema that is not
// ours) would fail the same way forever.
[[nodiscard]] bool ServerCannotTakeNow(const char* sqlstate);

// The operator's words for a SQLSTATE; the server's own text goes after them.
[[nodiscard]] std::string RefusalWords(const char* sqlstate);

} // namespace strizh::production
