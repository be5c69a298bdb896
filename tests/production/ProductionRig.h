#pragma once

#include "production/Database.h"
#include "production/DatabaseTarget.h"
#include "production/ProductionRecord.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace strizh::productiontest {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "strizh-production-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The URI of the throwaway test server's "postgres" database, or empty when none runs.
inline std::string PostgresAdminUri() {
    const char* file = std::getenv("STRIZH_PG_STATE");
    if (file == nullptr) {
        return {};
    }
    std::string uri = ReadText(std::string(file) + "/uri");
    while (!uri.empty() && (uri.back() == '\n' || uri.back() == ' ')) {
        uri.pop_back();
    }
    return uri;
}

// A fresh, empty database on the test server; returns its URI.
inline std::string FreshPostgresDatabase() {
    static int counter = 0;
    const std::string admin = PostgresAdminUri();
    const std::string name = "strizh_t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    auto database = production::OpenDatabase(admin);
    // A database name cannot be bound; this one is made here from digits.
    database->query("DROP DATABASE IF EXISTS " + name);
    database->query("CREATE DATABASE " + name);
    std::string uri = admin;
    uri.replace(uri.find("/postgres?"), 10, "/" + name + "?");
    return uri;
}

// The production database of one test: a SQLite file, or a fresh database on the test server.
inline std::string FreshTarget(production::Engine engine, const TempDir& dir) {
    if (engine == production::Engine::Sqlite) {
        return dir.file("line.db");
    }
    if (PostgresAdminUri().empty()) {
        throw std::runtime_error("no PostgreSQL test server: STRIZH_PG_STATE is not set");
    }
    return FreshPostgresDatabase();
}

// A clock that moves only when the test says so; a lease keeper's thread may read it meanwhile.
struct TestClock {
    std::atomic<std::int64_t> seconds{24 * 3600 * 20700};
    void advance(std::chrono::seconds by) { seconds += by.count(); }
    [[nodiscard]] std::function<std::chrono::system_clock::time_point()> function() {
        return [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds.load())); };
    }
};

// A connection that can be made unreachable at will, as a server that goes away and comes back;
// and one whose database takes no writes for a while (`readOnly`), as after a failover, with the
// engine's own refusal.
class Switchable final : public production::Database {
  public:
    Switchable(std::unique_ptr<production::Database> inner, const bool& away, const bool* readOnly = nullptr)
        : inner_(std::move(inner)), away_(away), readOnly_(readOnly) {}
    [[nodiscard]] production::Engine engine() const override { return inner_->engine(); }
    void beginWrite() override {
        fail();
        follow();
        inner_->beginWrite();
    }

  protected:
    std::vector<production::Row> run(std::string_view sql,
                                     std::span<const production::SqlValue> values) override {
        fail();
        return inner_->query(sql, values);
    }

  private:
    void fail() const {
        if (away_) {
            throw production::DatabaseError("сервер недоступен", true);
        }
    }
    // Between transactions: the session takes the database's mode as it is now.
    void follow() {
        const bool wanted = readOnly_ != nullptr && *readOnly_;
        if (wanted == applied_) {
            return;
        }
        applied_ = wanted;
        if (inner_->engine() == production::Engine::Postgres) {
            inner_->query(wanted ? "SET default_transaction_read_only = on" : "SET default_transaction_read_only = off");
        } else {
            inner_->query(wanted ? "PRAGMA query_only = ON" : "PRAGMA query_only = OFF");
        }
    }
    std::unique_ptr<production::Database> inner_;
    const bool& away_;
    const bool* readOnly_;
    bool applied_ = false;
};

} // namespace strizh::productiontest
