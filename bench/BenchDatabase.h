#pragma once

#include "production/DatabaseTarget.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

// Where the database benches keep their files, and the throwaway PostgreSQL server their scripts
// start (bench/production-db, bench/shift-report).
namespace strizh::bench {

// A new folder below the system's temporary one, "<prefix>-XXXXXX".
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return std::filesystem::path(pattern);
}

// A new database "strizh_bench_<use>_<pid>" on the throwaway server named by STRIZH_PG_STATE;
// empty when there is none.
inline std::string PostgresTarget(const std::string& use) {
    const char* state = std::getenv("STRIZH_PG_STATE");
    if (state == nullptr) {
        return {};
    }
    std::ifstream file(std::string(state) + "/uri");
    std::string admin;
    std::getline(file, admin);
    const std::string name = "strizh_bench_" + use + "_" + std::to_string(::getpid());
    auto database = production::OpenDatabase(admin);
    database->query("DROP DATABASE IF EXISTS " + name); // made of letters and digits, not a value
    database->query("CREATE DATABASE " + name);
    std::string uri = admin;
    uri.replace(uri.find("/postgres?"), 10, "/" + name + "?");
    return uri;
}

} // namespace strizh::bench
