/*
 * Reads a text file of key=value settings, but only once stat has shown that the file and its
 * folder belong to the expected owner and are writable by no one else. Parsing then goes line by
 * line and stops at the first fault. The result has three states: a config, an error text, or
 * neither when the file does not exist, so a caller must look at the error before it takes a
 * missing config to mean a free station.
 */
#include "line/StationConfig.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace strizh::line {
namespace {

// "\r" is in the set, so a file with CRLF line ends reads the same as one with LF.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Empty when `path` belongs to `owner` and no one else may write it.
std::string OwnershipProblem(const std::string& path, const struct stat& status, uid_t owner) {
    if (status.st_uid != owner) {
        return path + " принадлежит не " + (owner == 0 ? std::string("root") : std::to_string(owner));
    }
    // Mode 0644 passes; 0664 is refused for its group write bit.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "в " + path + " может писать не только его владелец";
    }
    return {};
}

} // namespace

StationConfigRead ReadStationConfig(const std::string& path, uid_t owner) {
    StationConfigRead read;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return read; // no settings: a bench
        }
        // Failures other than ENOENT, such as a folder that may not be searched, are errors; taken
        // for a missing file, they would let a station with settings run as a free one.
        read.error = "настройки станции " + path + " не прочитать: " + std::strerror(errno);
        return read;
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    struct stat folderStatus {};
    std::string problem = OwnershipProblem(path, status, owner);
    if (problem.empty() && !folder.empty() && ::stat(folder.c_str(), &folderStatus) == 0) {
        problem = OwnershipProblem(folder, folderStatus, owner);
    }
    if (problem.empty() && !S_ISREG(status.st_mode)) {
        problem = path + " не обычный файл";
    }
    if (!problem.empty()) {
        read.error = "настройки станции не приняты: " + problem;
        return read;
    }
    std::ifstream file(path);
    if (!file.is_open()) {
        read.error = "настройки станции " + path + " не прочитать: " + std::strerror(errno);
        return read;
    }
    StationConfig config;
    int number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        const std::string text = Trimmed(line);
        if (text.empty() || text.front() == '#') {
            continue;
        }
        // The first "=" splits the line, so a value may hold more of them: "database=a=b" gives
        // the value "a=b".
        const std::size_t equals = text.find('=');
        const std::string key = Trimmed(text.substr(0, equals));
        const std::string value =
            equals == std::string::npos ? std::string() : Trimmed(text.substr(equals + 1));
        const std::string where = path + ", строка " + std::to_string(number) + ": ";
        if (equals == std::string::npos) {
            read.error = where + "ждётся КЛЮЧ=ЗНАЧЕНИЕ";
        } else if (key != "database" && key != "station") {
            read.error = where + "неизвестный ключ «" + key + "» (известны database и station)";
        } else if (value.empty()) {
            read.error = where + "пустое значение «" + key + "»";
        } else if (!(key == "database" ? config.database : config.station).empty()) {
            // A filled field marks a repeated key; this works because empty values were refused
            // just above.
            read.error = where + "«" + key + "» задан дважды";
        }
        if (!read.error.empty()) {
            return read;
        }
        (key == "database" ? config.database : config.station) = value;
    }
    if (file.bad()) {
        read.error = "настройки станции " + path + " не прочитать";
        return read;
    }
    // A file of comments alone still gives a config, with both fields empty.
    read.config = std::move(config);
    return read;
}

} // namespace strizh::line
