#include "production/PostgresDatabase.h"

#include <array>
#include <libpq-fe.h>

namespace strizh::production {
namespace {

// The server's notices ("relation already exists, skipping") are not for the operator.
void IgnoreNotice(void*, const char*) {}

// The first line: libpq's further lines guess at causes.
std::string Trimmed(const char* text) {
    std::string message = text != nullptr ? text : "";
    message = message.substr(0, message.find('\n'));
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

class ResultHandle {
  public:
    explicit ResultHandle(PGresult* result) : result_(result) {}
    ~ResultHandle() { PQclear(result_); }
    ResultHandle(const ResultHandle&) = delete;
    ResultHandle& operator=(const ResultHandle&) = delete;
    [[nodiscard]] PGresult* get() const { return result_; }

  private:
    PGresult* result_;
};

class PostgresDatabase final : public Database {
  public:
    explicit PostgresDatabase(const std::string& uri) {
        // Later keys win, and the URI is expanded in place of dbname: its own settings override
        // these defaults.
        const std::array<const char*, 4> keys = {"connect_timeout", "application_name", "dbname", nullptr};
        const std::array<const char*, 4> values = {"10", "strizh-cli", uri.c_str(), nullptr};
        connection_ = PQconnectdbParams(keys.data(), values.data(), 1);
        if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
            const std::string message =
                connection_ != nullptr ? Trimmed(PQerrorMessage(connection_)) : "нет памяти для соединения";
            PQfinish(connection_);
            connection_ = nullptr;
            throw DatabaseError("PostgreSQL: " + message, true);
        }
        PQsetNoticeProcessor(connection_, IgnoreNotice, nullptr);
    }
    ~PostgresDatabase() override { PQfinish(connection_); }
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    [[nodiscard]] Engine engine() const override { return Engine::Postgres; }

    std::vector<Row> run(std::string_view sql, std::span<const SqlValue> values) override {
        std::vector<std::string> texts;
        texts.reserve(values.size());
        std::vector<const char*> pointers;
        for (const SqlValue& value : values) {
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                texts.push_back(std::to_string(*number));
                pointers.push_back(texts.back().c_str());
            } else if (const auto* string = std::get_if<std::string>(&value)) {
                texts.push_back(*string);
                pointers.push_back(texts.back().c_str());
            } else {
                texts.emplace_back();
                pointers.push_back(nullptr);
            }
        }
        const std::string text(sql);
        const ResultHandle result(PQexecParams(connection_, text.c_str(), static_cast<int>(values.size()),
                                               nullptr, pointers.data(), nullptr, nullptr, 0));
        const ExecStatusType status =
            result.get() != nullptr ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const bool lost = PQstatus(connection_) != CONNECTION_OK;
            const std::string message =
                result.get() != nullptr ? Trimmed(PQresultErrorMessage(result.get())) : "";
            throw DatabaseError(
                "PostgreSQL: " + (message.empty() ? Trimmed(PQerrorMessage(connection_)) : message), lost);
        }
        std::vector<Row> rows;
        const int count = PQntuples(result.get());
        const int columns = PQnfields(result.get());
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            Row row;
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result.get(), r, c) != 0) {
                    row.cells.emplace_back();
                } else {
                    row.cells.emplace_back(
                        std::string(PQgetvalue(result.get(), r, c),
                                    static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void beginWrite() override { query("BEGIN"); }

  private:
    PGconn* connection_ = nullptr;
};

} // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& uri) {
    return std::make_unique<PostgresDatabase>(uri);
}

} // namespace strizh::production
