#include "production/SqliteDatabase.h"

#include <cctype>
#include <sqlite3.h>

namespace strizh::production {
namespace {

// Failures that a later try may get past: a lock held too long, the disk full or away, the file
// made read-only for a while (a backup, a remount).
bool Transient(int code) {
    // Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517
    // (0x205), and the mask leaves 5, SQLITE_BUSY.
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_PROTOCOL:
    case SQLITE_READONLY:
        return true;
    default:
        return false;
    }
}

// Declared ahead because Explained calls it before its definition.
std::string Words(int code);

// "$1" becomes "?1": SQLite's numbered parameter, so both engines read the same statement.
std::string Numbered(std::string_view sql) {
    // Only the dollar sign is replaced, so the length stays and "$12" becomes "?12". The bound i +
    // 1 < size keeps the look at the next character inside the text, also when it is empty or ends
    // in "$".
    std::string text(sql);
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '$' && std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0) {
            text[i] = '?';
        }
    }
    return text;
}

// The operator's words for what SQLite says in English, with SQLite's own text after them.
std::string Explained(int code, const char* message) {
    // Without a connection there is no message to ask for, so the general text of the code stands
    // in.
    const std::string own = message != nullptr ? message : sqlite3_errstr(code);
    const std::string words = Words(code);
    return words.empty() ? "ошибка SQLite: " + own : words + ": " + own;
}

std::string Words(int code) {
    // Masked as in Transient, so an extended code gets the words of its primary code.
    switch (code & 0xFF) {
    case SQLITE_NOTADB:
        return "файл не является базой данных SQLite";
    case SQLITE_CORRUPT:
        return "файл базы данных повреждён";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "база данных занята другим процессом дольше времени ожидания";
    case SQLITE_READONLY:
        return "файл базы данных открыт только для чтения";
    case SQLITE_CANTOPEN:
        return "файл базы данных не открывается (нет папки или прав)";
    case SQLITE_FULL:
        return "диск заполнен";
    case SQLITE_IOERR:
        return "ошибка чтения или записи файла базы данных";
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "нет прав на файл базы данных";
    case SQLITE_CONSTRAINT:
        return "нарушено ограничение целостности данных";
    case SQLITE_ERROR:
        return "запрос не выполнен (чужая или повреждённая схема базы данных)";
    // Empty tells Explained to use its general heading.
    default:
        return {};
    }
}

// Finalizes the statement on every way out of run(), also when check() throws halfway through
// binding or stepping. A null statement is harmless to finalize; copying is barred because two
// handles would finalize the same statement twice.
class StatementHandle {
  public:
    explicit StatementHandle(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementHandle() { sqlite3_finalize(statement_); }
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
    [[nodiscard]] sqlite3_stmt* get() const { return statement_; }

  private:
    sqlite3_stmt* statement_;
};

// Owns the connection from the constructor to the destructor; every operation after opening goes
// through run() and check().
class SqliteDatabase final : public Database {
  public:
    SqliteDatabase(const std::string& path, int busyMilliseconds) {
        const int opened = sqlite3_open_v2(
            path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // SQLite usually hands back a connection even when opening fails. Its message has to be
        // copied before the close, and the close is needed here because a constructor that throws
        // gets no destructor call.
        if (opened != SQLITE_OK) {
            const std::string message = Explained(opened, db_ != nullptr ? sqlite3_errmsg(db_) : nullptr);
            sqlite3_close(db_);
            db_ = nullptr;
            // Every failure to open is marked as worth another try, whatever its code; Transient
            // is not asked.
            throw DatabaseError("файл базы данных " + path + " не открывается: " + message, true);
        }
        // From here on calls return extended codes, which is why Transient and Words mask them.
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, busyMilliseconds);
        try {
            query("PRAGMA journal_mode=WAL");
            // In WAL mode FULL syncs the log at each commit, so a committed transaction survives a
            // power loss; NORMAL could lose the latest ones.
            query("PRAGMA synchronous=FULL");
            // SQLite keeps this setting per connection, so it has to be repeated at every opening.
            query("PRAGMA foreign_keys=ON");
        } catch (const DatabaseError&) {
            // A file that is no database fails here, and no destructor would close it.
            sqlite3_close(db_);
            db_ = nullptr;
            throw;
        }
    }
    // By now run() has finalized its statements; sqlite3_close would refuse to close a connection
    // that still had one.
    ~SqliteDatabase() override { sqlite3_close(db_); }
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    [[nodiscard]] Engine engine() const override { return Engine::Sqlite; }

    // Value i of the span fills parameter $(i+1). Rows are collected in full before the return, so
    // the caller holds no tie to the statement; a statement that yields no rows gives an empty
    // vector.
    std::vector<Row> run(std::string_view sql, std::span<const SqlValue> values) override {
        const std::string text = Numbered(sql);
        sqlite3_stmt* raw = nullptr;
        // Only the first statement of the text is compiled, as the tail pointer is not asked for.
        // If this throws, raw is null and there is nothing to finalize.
        check(sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &raw, nullptr));
        const StatementHandle statement(raw);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // SQLite counts parameters from 1: values[0] goes to ?1.
            const int index = static_cast<int>(i + 1);
            if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
                check(sqlite3_bind_int64(raw, index, *number));
            } else if (const auto* string = std::get_if<std::string>(&values[i])) {
                // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. The length is
                // passed explicitly, so the text is not cut at a zero byte.
                check(sqlite3_bind_text(raw, index, string->data(), static_cast<int>(string->size()),
                                        SQLITE_TRANSIENT));
            } else {
                check(sqlite3_bind_null(raw, index));
            }
        }
        std::vector<Row> rows;
        while (true) {
            const int step = sqlite3_step(raw);
            if (step == SQLITE_DONE) {
                break;
            }
            // check() throws here, because neither a row nor the end was reported; the rows
            // gathered so far are dropped with the exception.
            if (step != SQLITE_ROW) {
                check(step);
            }
            Row row;
            const int columns = sqlite3_column_count(raw);
            for (int c = 0; c < columns; ++c) {
                // The type is asked before the text is fetched, since a conversion may change what
                // it reports. A NULL becomes an empty cell, distinct from a cell that holds an
                // empty string.
                if (sqlite3_column_type(raw, c) == SQLITE_NULL) {
                    row.cells.emplace_back();
                } else {
                    // Numbers are converted to text here too. The order matters:
                    // sqlite3_column_bytes after sqlite3_column_text gives the length of that
                    // UTF-8 text, and the pointer lasts only until the next step, so the bytes are
                    // copied at once.
                    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                    row.cells.emplace_back(
                        std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(raw, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // IMMEDIATE takes the write lock at the start, so the wait for another writer happens here and
    // not at the first write, where a transaction that has already read could fail as busy without
    // waiting.
    void beginWrite() override { query("BEGIN IMMEDIATE"); }

  private:
    // Has to follow the failing call directly: the message is read from the connection, and
    // another call on it would replace the text. ROW and DONE are normal answers of sqlite3_step,
    // not errors.
    void check(int code) {
        if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) {
            return;
        }
        throw DatabaseError("SQLite: " + Explained(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)),
                            Transient(code));
    }

    // Null only while no connection is open; the constructor resets it after closing on a failure.
    sqlite3* db_ = nullptr;
};

} // namespace

// Never returns null: a file that cannot be opened or set up throws DatabaseError.
std::unique_ptr<Database> OpenSqlite(const std::string& path, int busyMilliseconds) {
    return std::make_unique<SqliteDatabase>(path, busyMilliseconds);
}

} // namespace strizh::production
