/*
 * Keeps a CSV log of chips on disk and reads it back to answer which chips passed, whether a
 * number was already given out, and how many good chips a job's lot has. On the writing side,
 * JournalFile stamps each entry with the run's database, pool, station and job, JournalLine turns
 * it into text, and AppendLine puts it on the disk. check() must come before the first append,
 * because it picks the column layout that later lines follow. The readers take a path, parse the
 * file afresh on each call and pass over lines that do not fit. Lot starts go to a second file as
 * byte offsets into the journal, so counting a lot means reading both files.
 */
#include "line/Journal.h"

#include "production/ProductionRecord.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace strizh::line {
namespace {

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside. For example, 3" reel becomes "3"" reel", while a plain field goes out unchanged.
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
    // Copying is barred because two owners would close the same descriptor number twice, and by
    // the second close it could belong to another file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

// Must be called right after the failing call, before anything else can change errno. In
// AppendLine the returned value is built before the descriptor's destructor runs, so close cannot
// overwrite the reason.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

// The fields of one CSV line (RFC 4180 quoting); none when a quote is left open.
std::optional<std::vector<std::string>> CsvFields(const std::string& line) {
    // Starts with one empty field, so an empty line gives one field and "a,,b" gives three.
    // Callers rely on this count to tell the column layouts apart.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one character, so the second is skipped; a
            // single one ends the quoted part. The bounds test comes first because the closing
            // quote may be the last character of the line.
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
            // Reached only outside quotes, so a comma within a quoted field never splits it.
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
        // The three counts are the three layouts: up to the adapter, the station or the job. The
        // count is tested before any index is used. The header line drops out too, as its fifth
        // field is "result" and not "pass".
        if (!fields || (fields->size() != 8 && fields->size() != 11 && fields->size() != 12) ||
            (*fields)[4] != "pass" ||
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
        // Digits only, and at most 19 of them: the largest such number, 9999999999999999999, is
        // still below 2^64, so stoull below cannot throw.
        if (serial.find_first_not_of("0123456789") != std::string::npos || serial.size() > 19) {
            continue;
        }
        entry.serial = std::stoull(serial);
        entry.adapter = (*fields)[7];
        if (fields->size() >= 11) {
            entry.database = (*fields)[8];
            entry.pool = (*fields)[9];
            entry.station = (*fields)[10];
        }
        if (fields->size() == 12) {
            entry.job = (*fields)[11];
        }
        passed.push_back(std::move(entry));
    }
    return passed;
}

bool JournalNamesADatabase(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        const auto fields = CsvFields(line);
        // The result must be checked as well as the database field: the header line has a
        // non-empty ninth field of its own, "database", and would otherwise make a journal without
        // any chips answer yes.
        if (fields && fields->size() >= 11 && ((*fields)[4] == "pass" || (*fields)[4] == "fail") &&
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
            // Goes on to the end instead of returning at the first match, so a later line replaces
            // an earlier one.
            found = std::move(entry);
        }
    }
    return found;
}

std::string JournalLine(const JournalEntry& entry, JournalColumns columns) {
    std::string crc;
    if (entry.flashCrc) {
        std::array<char, 16> text{};
        // Padded to eight digits, so 0x1f is written as 0000001f; PassedChipsInJournal reads it
        // back as base 16.
        std::snprintf(text.data(), text.size(), "%08x", *entry.flashCrc);
        crc = text.data();
    }
    return CsvField(entry.time) + "," + CsvField(entry.chip) + "," + CsvField(entry.signature) + "," +
           CsvField(entry.actions) + "," + (entry.passed ? "pass" : "fail") + "," + crc + "," +
           (entry.serial ? std::to_string(*entry.serial) : std::string()) + "," + CsvField(entry.adapter) +
           (columns == JournalColumns::ToAdapter
                ? std::string()
                : "," + CsvField(entry.database) + "," + CsvField(entry.pool) + "," + CsvField(entry.station)) +
           (columns == JournalColumns::ToJob ? "," + CsvField(entry.job) : std::string());
}

namespace {

const char* HeaderOf(JournalColumns columns) {
    switch (columns) {
    case JournalColumns::ToAdapter:
        return kOlderJournalHeader;
    case JournalColumns::ToStation:
        return kJournalHeaderWithoutJob;
    case JournalColumns::ToJob:
        break;
    }
    return kJournalHeader;
}

// Appends `text` and, when the file is new or empty, `header` first, in one write; then waits until
// the disk holds it.
std::error_code AppendLine(const std::string& path, const std::string& header, const std::string& line) {
    const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        return LastError();
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return LastError();
    }
    std::string text;
    // The size decides on the header: only an empty file gets one, and a file that open has just
    // created is empty.
    if (status.st_size == 0) {
        text = header + "\n";
    }
    text += line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(file.get(), text.data() + written, text.size() - written);
        if (n < 0) {
            // A signal interrupted the write before any byte went out, so the same part is tried
            // again.
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        // write may take fewer bytes than asked; the loop carries on from the first byte not yet
        // written.
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(file.get()) != 0) {
        return LastError();
    }
    return {};
}

constexpr const char* kLotStartsHeader = "time,user,job,journal_offset";

} // namespace

std::error_code AppendJournal(const std::string& path, const JournalEntry& entry, JournalColumns columns) {
    return AppendLine(path, HeaderOf(columns), JournalLine(entry, columns));
}

std::string LotStartsPath(const std::string& journal) {
    return journal + ".lots";
}

std::error_code RecordJournalLotStart(const std::string& journal, const std::string& job, const std::string& user,
                                      const std::string& time) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(journal, error);
    if (error) {
        // The journal is there but its size cannot be read. Recording 0 would count the chips of
        // earlier lots into the new one, so the lot start is refused.
        if (std::filesystem::exists(journal, error)) {
            return std::make_error_code(std::errc::io_error);
        }
        size = 0; // no journal yet: the lot starts with its first line
    }
    return AppendLine(LotStartsPath(journal), kLotStartsHeader,
                      CsvField(time) + "," + CsvField(user) + "," + CsvField(job) + "," + std::to_string(size));
}

// Without a lot start for this job the offset stays 0 and the whole journal counts. A journal that
// cannot be opened reads as empty and gives 0.
long GoodChipsInJournalLot(const std::string& journal, const std::string& job) {
    std::uintmax_t from = 0;
    {
        std::ifstream starts(LotStartsPath(journal), std::ios::binary);
        for (std::string line; std::getline(starts, line);) {
            const auto fields = CsvFields(line);
            // The last matching line wins, since each one overwrites the offset. Up to 18 digits
            // always fit stoull, and the header of this file is passed over because its fourth
            // field is not a number.
            if (fields && fields->size() == 4 && (*fields)[2] == job && !(*fields)[3].empty() &&
                (*fields)[3].size() <= 18 && (*fields)[3].find_first_not_of("0123456789") == std::string::npos) {
                from = std::stoull((*fields)[3]);
            }
        }
    }
    std::ifstream file(journal, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A journal begun anew since (shorter than the mark) is the new lot's as a whole; a mark inside
    // a line counts from the next one.
    std::size_t at = from <= text.size() ? static_cast<std::size_t>(from) : 0;
    // A mark taken after a complete line has a line end just before it and is used as it is. With
    // "ab\ncd\n" a mark of 3 stays, while 4 falls inside "cd" and moves to 6, the end of the text.
    if (at > 0 && text[at - 1] != '\n') {
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    std::istringstream lines(text.substr(at));
    long good = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto fields = CsvFields(line);
        // Only the 12-column layout names a job, so lines of the older layouts never count towards
        // a lot.
        if (fields && fields->size() == 12 && (*fields)[4] == "pass" && (*fields)[11] == job) {
            ++good;
        }
    }
    return good;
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
    // Both conditions matter: a file that opens with a blank line also gives an empty first line,
    // but without reaching the end, and it is refused below.
    if (first.empty() && file.eof()) {
        return {}; // empty: the header comes with the first line
    }
    if (first == kJournalHeader) {
        return {};
    }
    if (first == kJournalHeaderWithoutJob) {
        columns_ = JournalColumns::ToStation;
        return {};
    }
    if (first == kOlderJournalHeader) {
        columns_ = JournalColumns::ToAdapter;
        return {};
    }
    return "журнал " + path_ + " начинается не с заголовка «" + kJournalHeader +
           "»: его столбцы другие, строки в него не дописываются; укажите новый файл журнала";
}

// Takes the same lock as append, so no line can carry the new database with the old pool or
// station.
void JournalFile::tag(std::string database, std::string pool, std::string station) {
    const std::lock_guard lock(mutex_);
    database_ = std::move(database);
    pool_ = std::move(pool);
    station_ = std::move(station);
}

void JournalFile::tagJob(std::string job) {
    const std::lock_guard lock(mutex_);
    job_ = std::move(job);
}

// The lock is held until the line is on the disk, so adapters sharing the journal write one after
// another. The run's tags replace whatever the caller put in those four fields; the entry itself
// is left unchanged because a copy is tagged.
std::error_code JournalFile::append(const JournalEntry& entry) {
    const std::lock_guard lock(mutex_);
    JournalEntry tagged = entry;
    tagged.database = database_;
    tagged.pool = pool_;
    tagged.station = station_;
    tagged.job = job_;
    return AppendJournal(path_, tagged, columns_);
}

std::string IsoTimestamp(std::chrono::system_clock::time_point when) {
    return production::IsoTime(when);
}

} // namespace strizh::line
