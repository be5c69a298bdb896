/*
 * Carries statements to a PostgreSQL server through libpq and turns its failures into
 * DatabaseError with a line for the operator. OpenPostgres builds a PostgresDatabase, whose
 * constructor connects or throws; run() then sends one statement, awaitResult() polls the socket
 * until the answer is whole or the time is up, and the cells come back as text. A failure's
 * SQLSTATE decides what follows: ConnectionFailure makes the object unusable through broken_,
 * while ServerCannotTakeNow marks the error as unreachable but leaves the connection working.
 * After a broken connection the caller must open a new object.
 */
#include "production/PostgresDatabase.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>

namespace strizh::production {
namespace {

// The server's notices ("relation already exists, skipping") are not for the operator.
void IgnoreNotice(void*, const char*) {}

// The first line: libpq's further lines guess at causes.
std::string Trimmed(const char* text) {
    // Building a std::string from a null pointer is undefined, hence the empty text. Without a
    // newline find() gives npos, and substr keeps the whole message.
    std::string message = text != nullptr ? text : "";
    message = message.substr(0, message.find('\n'));
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

// The operator's words for the usual reasons a connection fails, with libpq's own line after them.
std::string ExplainedConnectionFailure(PGconn* connection) {
    // The phrases are looked for in the whole message, not just its first line, because libpq may
    // report several addresses one after another. The text is copied, so it outlives the PQfinish
    // in the constructor.
    const std::string text = connection != nullptr ? PQerrorMessage(connection) : "";
    struct Known {
        std::string_view says;
        std::string_view means;
    };
    // The table is walked from the top and the first phrase found wins, wherever it stands in the
    // text: a message with both "Connection refused" and "timeout expired" is explained as
    // refused. A message in another language matches nothing and gets the general words at the
    // end.
    static constexpr std::array<Known, 10> kKnown = {{
        {"No such file or directory", "сервер не запущен: нет его сокета"},
        {"Connection refused", "сервер не принимает соединения (не запущен или не слушает этот адрес)"},
        {"timeout expired", "сервер не ответил вовремя"},
        {"could not translate host name", "имя сервера не найдено"},
        {"password authentication failed", "неверный пароль"},
        {"no password supplied", "сервер требует пароль"},
        {"no pg_hba.conf entry", "сервер не пускает этого пользователя с этого адреса (pg_hba.conf)"},
        {"does not exist", "нет такой базы данных или пользователя"},
        {"the database system is", "сервер запускается или останавливается"},
        {"definition of service", "нет такой службы в файле служб PostgreSQL (pg_service.conf)"},
    }};
    const std::string own = Trimmed(text.c_str());
    for (const Known& known : kKnown) {
        if (text.find(known.says) != std::string::npos) {
            return std::string(known.means) + (own.empty() ? "" : ": " + own);
        }
    }
    return "соединение не установлено" + (own.empty() ? "" : ": " + own);
}

// Owns one PGresult and frees it when run() leaves, by return or by throw. It is not copyable,
// since two owners would clear the same result twice. It may hold null, which PQclear accepts.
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

// One connection with its state. Statements run strictly one after another, and there is no mutex
// here, so a caller with several threads must hold a lock of its own around each call, as
// ProductionRecord does.
class PostgresDatabase final : public Database {
  public:
    PostgresDatabase(const std::string& target, std::chrono::milliseconds wait) : wait_(wait) {
        // connect_timeout takes whole seconds, so the wait is rounded up and kept at 2 or more:
        // 2500 ms gives 3499 / 1000 = 3, while 500 ms gives 1 and is raised to 2.
        const auto seconds = std::max<long long>(
            2,
            std::chrono::duration_cast<std::chrono::seconds>(wait + std::chrono::milliseconds(999)).count());
        const std::string timeout = std::to_string(seconds);
        const std::string userTimeout = std::to_string(wait.count());
        // For a wait of 10000 ms the probes start after 10 / 3 = 3 idle seconds, and three
        // unanswered ones a second apart end the connection after about 6. A wait of 2 seconds
        // would give 0, which means the system's default, so it is raised to 1.
        const std::string keepIdle = std::to_string(std::max<long long>(1, seconds / 3));
        // Later keys win, and the target is expanded in place of dbname: its own settings override
        // these defaults. The keepalives and the user time-out act over TCP only: a server that is
        // cut off or frozen then fails the call instead of holding it for the system's two hours.
        const std::array<const char*, 9> keys = {"connect_timeout",
                                                 "application_name",
                                                 "keepalives",
                                                 "keepalives_idle",
                                                 "keepalives_interval",
                                                 "keepalives_count",
                                                 "tcp_user_timeout",
                                                 "dbname",
                                                 nullptr};
        // Each value pairs with the key at the same index, and both arrays end in nullptr. The
        // pointers lead into the local strings above, which must live until the connecting call
        // returns.
        const std::array<const char*, 9> values = {
            timeout.c_str(),     "strizh-cli",   "1",    keepIdle.c_str(), "1", "3",
            userTimeout.c_str(), target.c_str(), nullptr};
        // Blocks until the connection is made or has failed. The final 1 turns on the expansion of
        // dbname; without it a URI would be taken for the plain name of a database.
        connection_ = PQconnectdbParams(keys.data(), values.data(), 1);
        if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
            const std::string message = connection_ != nullptr ? ExplainedConnectionFailure(connection_)
                                                               : "нет памяти для соединения";
            // A constructor that throws gets no destructor call, so the connection is freed here,
            // after its message has been copied out. A failed PGconn needs PQfinish just as a good
            // one does.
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

    // Returns the rows, or an empty vector for a command that yields none. The DatabaseError it
    // throws is marked unreachable when the connection is gone, the wait ran out or the server
    // cannot take the statement for now, and not so marked when the same statement would be
    // refused again.
    std::vector<Row> run(std::string_view sql, std::span<const SqlValue> values) override {
        std::vector<std::string> texts;
        // pointers holds the c_str() of strings inside texts. Without this reserve the vector
        // would move its strings as it grows, and short ones keep their characters inside the
        // object, so the earlier pointers would dangle.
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
                // A null pointer is how libpq is told of SQL NULL; a pointer to empty text would
                // send an empty value instead.
                pointers.push_back(nullptr);
            }
        }
        if (broken_) {
            throw DatabaseError("PostgreSQL: соединение потеряно", true);
        }
        const std::string text(sql);
        // No parameter types are given, so the server infers each one from its place in the
        // statement. The last 0 asks for the results as text.
        if (PQsendQueryParams(connection_, text.c_str(), static_cast<int>(values.size()), nullptr,
                              pointers.data(), nullptr, nullptr, 0) == 0) {
            fail("соединение с сервером потеряно");
        }
        const ResultHandle result(awaitResult());
        const ExecStatusType status =
            result.get() != nullptr ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state =
                result.get() != nullptr ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
            // The server's own sentence, without libpq's "ERROR:  " before it.
            const char* primary =
                result.get() != nullptr ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
            const std::string message =
                primary != nullptr      ? Trimmed(primary)
                : result.get() != nullptr ? Trimmed(PQresultErrorMessage(result.get()))
                                          : "";
            const std::string shown = message.empty() ? Trimmed(PQerrorMessage(connection_)) : message;
            // The server may be gone while libpq still calls the connection good: a crashed server
            // ends the session without a word, and the first statement after it fails.
            if (PQstatus(connection_) != CONNECTION_OK || ConnectionFailure(state)) {
                fail("соединение с сервером потеряно (" +
                     std::string(state != nullptr && *state != '\0' ? state : "разрыв") + ")" +
                     (shown.empty() ? "" : ": " + shown));
            }
            // The connection stays good: the next statement may be taken once the server allows.
            throw DatabaseError("PostgreSQL: " + RefusalWords(state) + " (" + state + "): " + shown,
                                ServerCannotTakeNow(state));
        }
        std::vector<Row> rows;
        const int count = PQntuples(result.get());
        const int columns = PQnfields(result.get());
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            Row row;
            for (int c = 0; c < columns; ++c) {
                // PQgetvalue gives an empty string for NULL as well, so this test has to come
                // first to keep the two apart.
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

    // A plain BEGIN locks no rows; callers that must queue behind one another add FOR UPDATE to
    // their SELECT.
    void beginWrite() override { query("BEGIN"); }

  private:
    // The connection is of no more use: every later call fails at once, and the caller reconnects.
    [[noreturn]] void fail(const std::string& message) {
        // Set before the throw, so that run() sends nothing more. After a time-out the answer may
        // still arrive late, and it must not be taken for the answer to another statement.
        broken_ = true;
        throw DatabaseError("PostgreSQL: " + message, true);
    }

    // The statement's last result (its first failure, if any), waiting at most `wait_` for the
    // server between answers.
    PGresult* awaitResult() {
        // Fixed once for the whole statement: each pass below waits only for what is left, so a
        // server that trickles its answer cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + wait_;
        PGresult* kept = nullptr;
        while (true) {
            while (PQisBusy(connection_) != 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                pollfd socket{PQsocket(connection_), POLLIN, 0};
                // With no time left poll is skipped and 0 stands for a time-out. A signal (EINTR)
                // only restarts the loop, which works out the remaining time afresh.
                const int ready = left.count() > 0 ? ::poll(&socket, 1, static_cast<int>(left.count())) : 0;
                if (ready < 0 && errno == EINTR) {
                    continue;
                }
                if (ready <= 0) {
                    // No ResultHandle owns kept yet, so it has to be cleared by hand before fail()
                    // throws.
                    PQclear(kept);
                    fail("сервер не ответил за " + std::to_string(wait_.count()) + " мс");
                }
                if (PQconsumeInput(connection_) == 0) {
                    PQclear(kept);
                    fail("соединение с сервером потеряно");
                }
            }
            PGresult* next = PQgetResult(connection_);
            // Null marks the end of the statement's results. libpq takes no new statement before
            // that, so the loop reads on even after a failure.
            if (next == nullptr) {
                return kept;
            }
            const ExecStatusType status = PQresultStatus(next);
            const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
            const bool keptFailed = kept != nullptr && PQresultStatus(kept) != PGRES_COMMAND_OK &&
                                    PQresultStatus(kept) != PGRES_TUPLES_OK;
            // A success does not replace a failure that came earlier, so run() cannot mistake a
            // failed statement for a finished one.
            if (keptFailed && !failed) {
                PQclear(next);
            } else {
                PQclear(kept);
                kept = next;
            }
        }
    }

    std::chrono::milliseconds wait_;
    PGconn* connection_ = nullptr;
    bool broken_ = false;
};

} // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& target, std::chrono::milliseconds wait) {
    return std::make_unique<PostgresDatabase>(target, wait);
}

// ConnectionFailure goes first because it also takes null and empty input, which the string_view
// below must not be built from. Thus 53100 gives true through its class 53, and 23505 gives false.
bool ServerCannotTakeNow(const char* sqlstate) {
    if (ConnectionFailure(sqlstate)) {
        return true;
    }
    const std::string_view state(sqlstate);
    return state == "25006" || state.starts_with("40") || state.starts_with("53") || state.starts_with("57");
}

// Null is read as an empty state. The prefixes are tried in order, so 40P01 is named a deadlock
// before the general "40" could claim it, while 40003 falls through to that general line.
std::string RefusalWords(const char* sqlstate) {
    const std::string_view state(sqlstate != nullptr ? sqlstate : "");
    struct Known {
        std::string_view prefix;
        std::string_view means;
    };
    // The most particular first.
    static constexpr std::array<Known, 12> kKnown = {{
        {"25006", "сервер сейчас принимает только чтение (переключение на резервный сервер или обслуживание)"},
        {"57014", "запрос отменён"},
        {"40P01", "взаимоблокировка транзакций"},
        {"40001", "конфликт транзакций при сериализации"},
        {"40", "транзакция отменена сервером"},
        {"53", "серверу не хватает ресурсов (диск, память или соединения)"},
        {"57", "сервер остановлен или прерван администратором"},
        {"08", "соединение с сервером потеряно"},
        {"23505", "такая запись уже есть (нарушена уникальность)"},
        {"23", "нарушено ограничение целостности данных"},
        {"42", "запрос не подходит к таблицам этой базы данных (чужая или повреждённая схема)"},
        {"", "сервер отказал в выполнении запроса"},
    }};
    for (const Known& known : kKnown) {
        if (state.starts_with(known.prefix)) {
            return std::string(known.means);
        }
    }
    return "сервер отказал в выполнении запроса";
}

// Only the 57P part of class 57 counts: 57P01 ends the connection, while 57014 is a cancelled
// statement on a connection that still works.
bool ConnectionFailure(const char* sqlstate) {
    if (sqlstate == nullptr || *sqlstate == '\0') {
        return true;
    }
    const std::string_view state(sqlstate);
    return state.starts_with("08") || state.starts_with("57P");
}

} // namespace strizh::production
