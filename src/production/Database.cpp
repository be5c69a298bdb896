/*
 * Turns cells into numbers strictly and ends write transactions.
 */
#include "production/Database.h"

#include <charconv>

namespace strizh::production {

std::int64_t Row::integer(std::size_t column) const {
    const std::string value = text(column);
    std::int64_t number = 0;
    // The whole text must be a number: "12x" stops early and throws, and so does a NULL cell,
    // which text() turns into "".
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) {
        throw DatabaseError("не число в ответе базы данных: «" + value + "»", false);
    }
    return number;
}

Transaction::~Transaction() {
    if (done_) {
        return;
    }
    try {
        database_.query("ROLLBACK");
    } catch (const DatabaseError&) {
        // A lost connection has rolled the transaction back already.
    }
}

void Transaction::commit() {
    database_.query("COMMIT");
    // Set only once COMMIT has succeeded; if it throws, the destructor still sends ROLLBACK.
    done_ = true;
}

} // namespace strizh::production
