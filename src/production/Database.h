#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One connection to the production database, SQLite or PostgreSQL, behind the same small calls.
// Statements are written once with $1, $2, ... placeholders; every value travels bound, never in
// the statement text.
namespace strizh::production {

enum class Engine { Sqlite, Postgres };

using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;

struct Row {
    std::vector<std::optional<std::string>> cells;

    [[nodiscard]] bool isNull(std::size_t column) const { return !cells.at(column).has_value(); }
    [[nodiscard]] std::string text(std::size_t column) const { return cells.at(column).value_or(""); }
    [[nodiscard]] std::int64_t integer(std::size_t column) const;
};

// `unreachable`: the database cannot be reached or written just now (connection lost, server down,
// file locked past the wait); the same call may work after a reconnection. Anything else is a fault
// of the statement or of the data.
class DatabaseError : public std::runtime_error {
  public:
    DatabaseError(const std::string& message, bool unreachable)
        : std::runtime_error(message), unreachable_(unreachable) {}
    [[nodiscard]] bool unreachable() const { return unreachable_; }

  private:
    bool unreachable_;
};

class Database {
  public:
    virtual ~Database() = default;

    [[nodiscard]] virtual Engine engine() const = 0;
    // Runs one statement with its values; returns its rows (none for a statement without rows).
    std::vector<Row> query(std::string_view sql, std::span<const SqlValue> values = {}) {
        return run(sql, values);
    }
    std::vector<Row> query(std::string_view sql, std::initializer_list<SqlValue> values) {
        return run(sql, std::span<const SqlValue>(values.begin(), values.size()));
    }
    // A transaction that will write: SQLite takes its write lock at once (BEGIN IMMEDIATE), so two
    // writers queue up instead of failing at their first write.
    virtual void beginWrite() = 0;

  protected:
    virtual std::vector<Row> run(std::string_view sql, std::span<const SqlValue> values) = 0;
};

// Commits only when told; rolls back on every other way out of its scope.
class Transaction {
  public:
    explicit Transaction(Database& database) : database_(database) { database_.beginWrite(); }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Database& database_;
    bool done_ = false;
};

} // namespace strizh::production
