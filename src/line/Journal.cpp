#include "line/Journal.h"

#include "production/ProductionRecord.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace strizh::line {
namespace {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// Closes the descriptor however the append ends.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// The fields of one CSV line (RFC 4180 quoting); none when a quote is left open.
std::optional<std::vector<std::string>> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    return fields;
}

} // namespace

std::vector<JournalEntry> PassedChipsInJournal(const std::string& path) {
    std::vector<JournalEntry> passed;
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        const auto fields = CsvFields(line);
        if (!fields || (fields->size() != 8 && fields->size() != 11) || (*fields)[4] != "pass" ||
            (*fields)[6].empty()) {
            continue;
        }
        JournalEntry entry;
        entry.time = (*fields)[0];
        entry.chip = (*fields)[1];
        entry.signature = (*fields)[2];
        entry.actions = (*fields)[3];
        entry.passed = true;
        if (!(*fields)[5].empty()) {
            try {
                entry.flashCrc = static_cast<std::uint32_t>(std::stoul((*fields)[5], nullptr, 16));
            } catch (const std::exception&) {
                continue;
            }
        }
        const std::string& serial = (*fields)[6];
        if (serial.find_first_not_of("0123456789") != std::string::npos || serial.size() > 19) {
            continue;
        }
        entry.serial = std::stoull(serial);
        entry.adapter = (*fields)[7];
        if (fields->size() == 11) {
            entry.database = (*fields)[8];
            entry.pool = (*fields)[9];
            entry.station = (*fields)[10];
        }
        passed.push_back(std::move(entry));
    }
    return passed;
}

bool JournalNamesADatabase(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        const auto fields = CsvFields(line);
        if (fields && fields->size() == 11 && ((*fields)[4] == "pass" || (*fields)[4] == "fail") &&
            !(*fields)[8].empty()) {
            return true;
        }
    }
    return false;
}

std::optional<JournalEntry> PassedChipWithNumber(const std::string& path, std::uint64_t serial,
                                                 const std::string& database, const std::string& pool,
                                                 const std::string& station) {
    std::optional<JournalEntry> found;
    for (JournalEntry& entry : PassedChipsInJournal(path)) {
        // A line without its database says nothing about this one: another pool or database may
        // have given the same value to another chip.
        if (entry.serial == serial && !entry.database.empty() && entry.database == database &&
            entry.pool == pool && entry.station == station) {
            found = std::move(entry);
        }
    }
    return found;
}

std::string JournalLine(const JournalEntry& entry, bool olderColumns) {
    std::string crc;
    if (entry.flashCrc) {
        std::array<char, 16> text{};
        std::snprintf(text.data(), text.size(), "%08x", *entry.flashCrc);
        crc = text.data();
    }
    return CsvField(entry.time) + "," + CsvField(entry.chip) + "," + CsvField(entry.signature) + "," +
           CsvField(entry.actions) + "," + (entry.passed ? "pass" : "fail") + "," + crc + "," +
           (entry.serial ? std::to_string(*entry.serial) : std::string()) + "," + CsvField(entry.adapter) +
           (olderColumns ? std::string()
                         : "," + CsvField(entry.database) + "," + CsvField(entry.pool) + "," +
                               CsvField(entry.station));
}

std::error_code AppendJournal(const std::string& path, const JournalEntry& entry, bool olderColumns) {
    const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        return LastError();
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return LastError();
    }
    std::string text;
    if (status.st_size == 0) {
        text = std::string(olderColumns ? kOlderJournalHeader : kJournalHeader) + "\n";
    }
    text += JournalLine(entry, olderColumns) + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(file.get(), text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(file.get()) != 0) {
        return LastError();
    }
    return {};
}

std::string JournalFile::check() {
    std::ifstream file(path_, std::ios::binary);
    if (!file.is_open()) {
        return {}; // a new journal
    }
    std::string first;
    std::getline(file, first);
    if (!first.empty() && first.back() == '\r') {
        first.pop_back();
    }
    if (first.empty() && file.eof()) {
        return {}; // empty: the header comes with the first line
    }
    if (first == kJournalHeader) {
        return {};
    }
    if (first == kOlderJournalHeader) {
        olderColumns_ = true;
        return {};
    }
    return "журнал " + path_ + " начинается не с заголовка «" + kJournalHeader +
           "»: его столбцы другие, строки в него не дописываются; укажите новый файл журнала";
}

void JournalFile::tag(std::string database, std::string pool, std::string station) {
    const std::lock_guard lock(mutex_);
    database_ = std::move(database);
    pool_ = std::move(pool);
    station_ = std::move(station);
}

std::error_code JournalFile::append(const JournalEntry& entry) {
    const std::lock_guard lock(mutex_);
    JournalEntry tagged = entry;
    tagged.database = database_;
    tagged.pool = pool_;
    tagged.station = station_;
    return AppendJournal(path_, tagged, olderColumns_);
}

std::string IsoTimestamp(std::chrono::system_clock::time_point when) {
    return production::IsoTime(when);
}

} // namespace strizh::line
