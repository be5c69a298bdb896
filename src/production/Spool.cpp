/*
 * Keeps chip records in a local text file, one line per record with tab-separated fields, and
 * reads them back. AppendToSpool formats a record with SpoolLine and returns after fsync;
 * ReadSpool passes each line to ParseSpoolLine and collects those it cannot parse. Such lines can
 * go to a side file through SetAside, and conflicting records to another through KeepConflict.
 * ClearSpool discards the whole content, so anything worth keeping must be stored elsewhere before
 * it. SpoolLock keeps a second process from holding the same lock file.
 */
#include "production/Spool.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <linux/falloc.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strizh::production {
namespace {

constexpr std::string_view kTag = "strizh-chip-1";
constexpr std::string_view kOwnerTag = "strizh-spool-1";

// Afterwards the text holds no raw tab or line break, so a tab in a line always separates fields
// and a newline always ends a record.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            // A character other than t, n or r stands for itself, which also turns a doubled
            // backslash back into one.
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            // A lone backslash at the very end lands here too and is kept as it is.
            out += text[i];
        }
    }
    return out;
}

// The whole text must be the number: "12" passes, while "12x", an empty text or a value too large
// for the type fails.
template <typename Number> bool ToNumber(const std::string& text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// Call it straight after the failing call, before anything else can change errno.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

} // namespace

// The order of fields is the file format: ParseSpoolLine reads them back by index, so a change
// here needs the same change there. A full line has 14 fields, counting the tag and the closing
// "end".
std::string SpoolLine(const ChipRecord& record) {
    std::string line(kTag);
    auto field = [&line](std::string_view text) { line += "\t" + Escaped(text); };
    field(record.key);
    field(std::to_string(record.run));
    field(record.time);
    field(record.chip);
    field(record.adapter);
    field(record.signature);
    field(record.actions);
    field(record.passed ? "1" : "0");
    // Empty means no value, which keeps a missing checksum apart from a checksum of 0, written as
    // "0".
    field(record.flashCrc ? std::to_string(*record.flashCrc) : "");
    field(record.serial ? std::to_string(record.serial->pool) : "");
    field(record.serial ? std::to_string(record.serial->value) : "");
    field(std::to_string(record.generation));
    // The closing mark shows that the line is complete: a line cut short lacks it and is refused
    // when read.
    field("end");
    return line;
}

// Fills `record` only when the whole line parses; on failure the caller's record stays untouched.
bool ParseSpoolLine(const std::string& line, ChipRecord& record) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    while (true) {
        const std::size_t tab = line.find('\t', from);
        // Splitting comes before unescaping; the other way round, a tab inside a field would be
        // taken for a separator.
        fields.push_back(Unescaped(
            std::string_view(line).substr(from, tab == std::string::npos ? std::string::npos : tab - from)));
        if (tab == std::string::npos) {
            break;
        }
        from = tab + 1;
    }
    // A line of an older program has no generation.
    if (fields.size() == 13 && fields[0] == kTag && fields[12] == "end") {
        // Goes in before "end", giving the old line the 14 fields of the current layout with
        // generation 0. A current line that lost its "end" also has 13 fields, but fails the check
        // because its last one is the generation.
        fields.insert(fields.begin() + 12, "0");
    }
    if (fields.size() != 14 || fields[0] != kTag || fields[13] != "end") {
        return false;
    }
    ChipRecord parsed;
    parsed.key = fields[1];
    if (!ToNumber(fields[2], parsed.run)) {
        return false;
    }
    parsed.time = fields[3];
    parsed.chip = fields[4];
    parsed.adapter = fields[5];
    parsed.signature = fields[6];
    parsed.actions = fields[7];
    parsed.passed = fields[8] == "1";
    if (!fields[9].empty()) {
        std::uint32_t crc = 0;
        if (!ToNumber(fields[9], crc)) {
            return false;
        }
        parsed.flashCrc = crc;
    }
    // Pool and value belong together: once a pool is given, a value that is missing or not a
    // number spoils the line.
    if (!fields[10].empty()) {
        SerialNumber serial;
        if (!ToNumber(fields[10], serial.pool) || !ToNumber(fields[11], serial.value)) {
            return false;
        }
        parsed.serial = serial;
    }
    if (!ToNumber(fields[12], parsed.generation)) {
        return false;
    }
    record = std::move(parsed);
    return true;
}

namespace {

// Writes the whole text, survives a signal mid-write, and is on the disk before it returns: a
// record is only counted as kept once fsync has said so.
std::error_code WriteAllAndClose(int fd, std::string_view text) {
    std::size_t written = 0;
    std::error_code error;
    while (written < text.size() && !error) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // An interrupted write is no error: the loop tries again from the same offset, and after a
        // partial write it goes on with the rest.
        if (n < 0 && errno != EINTR) {
            error = LastError();
        } else if (n > 0) {
            written += static_cast<std::size_t>(n);
        }
    }
    if (!error && ::fsync(fd) != 0) {
        error = LastError();
    }
    ::close(fd);
    // The error was captured before close, which may change errno.
    return error;
}

} // namespace

std::error_code AppendToSpool(const std::string& path, const ChipRecord& record, const SpoolOwner* owner) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return LastError();
    }
    std::string text = SpoolLine(record) + "\n";
    struct stat status {};
    // Only an empty file gets the owner line, so it comes back with the first record after
    // ClearSpool. It goes out in the same text as the record, ahead of it.
    if (owner != nullptr && ::fstat(fd, &status) == 0 && status.st_size == 0) {
        text = std::string(kOwnerTag) + "\t" + Escaped(owner->database) + "\t" + Escaped(owner->station) +
               "\n" + text;
    }
    return WriteAllAndClose(fd, text);
}

SpoolContents ReadSpool(const std::string& path) {
    SpoolContents contents;
    // A missing file needs no special case: the loop reads nothing and the contents stay empty.
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        if (line.empty()) {
            continue;
        }
        // An owner line counts only once and only before the first readable record. It must have
        // exactly two fields after the tag; otherwise it falls through to the record parser, which
        // refuses its tag and counts it as unreadable.
        if (line.starts_with(std::string(kOwnerTag) + "\t") && !contents.owner && contents.records.empty()) {
            const std::size_t tab = line.find('\t', kOwnerTag.size() + 1);
            if (tab != std::string::npos && line.find('\t', tab + 1) == std::string::npos) {
                contents.owner = SpoolOwner{Unescaped(std::string_view(line).substr(
                                                kOwnerTag.size() + 1, tab - kOwnerTag.size() - 1)),
                                            Unescaped(std::string_view(line).substr(tab + 1))};
                continue;
            }
        }
        ChipRecord record;
        if (ParseSpoolLine(line, record)) {
            contents.records.push_back(std::move(record));
        } else {
            ++contents.unreadable;
            // The raw line is kept, still escaped, so that SetAside can write it out unchanged.
            contents.unreadableLines.push_back(line);
        }
    }
    return contents;
}

std::error_code ClearSpool(const std::string& path) {
    // A spool that does not exist is already clear. Truncating rather than deleting leaves the
    // same file in place for whoever has it open.
    if (::truncate(path.c_str(), 0) != 0 && errno != ENOENT) {
        return LastError();
    }
    return {};
}

std::string SetAsidePath(const std::string& spoolPath) {
    return spoolPath + ".unreadable";
}

std::error_code SetAside(const std::string& spoolPath, const std::vector<std::string>& lines) {
    const int fd = ::open(SetAsidePath(spoolPath).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return LastError();
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return WriteAllAndClose(fd, text);
}

// Claims disk blocks beyond the present end so that later appends have room; `bytes` must be above
// zero, as fallocate refuses an empty range. With 300 bytes in the file and 4096 asked for, the
// range runs from 300 to 4396. KEEP_SIZE leaves the file length alone: otherwise ReadSpool would
// meet zero bytes, and AppendToSpool would not see a new file as empty. A file system or kernel
// without this call is not treated as an error.
std::error_code ReserveSpoolRoom(const std::string& path, std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return LastError();
    }
    struct stat status {};
    std::error_code error;
    if (::fstat(fd, &status) != 0) {
        error = LastError();
    } else if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, status.st_size, static_cast<off_t>(bytes)) != 0 &&
               errno != EOPNOTSUPP && errno != ENOSYS) {
        error = LastError();
    }
    ::close(fd);
    return error;
}

std::string ConflictsPath(const std::string& spoolPath) {
    return spoolPath + ".conflicts";
}

// Uses the spool's own line format, so ParseSpoolLine can read these records too.
std::error_code KeepConflict(const std::string& spoolPath, const ChipRecord& record) {
    const int fd = ::open(ConflictsPath(spoolPath).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return LastError();
    }
    return WriteAllAndClose(fd, SpoolLine(record) + "\n");
}

SpoolLock::SpoolLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        problem_ = "буфер " + path + " не создаётся: " + LastError().message();
        return;
    }
    // LOCK_NB makes a second holder fail at once instead of waiting. The failure text is built
    // from errno before the descriptor is closed.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        problem_ = errno == EWOULDBLOCK ? "буфер " + path +
                                              " занят другим процессом: эта станция с этой базой данных уже "
                                              "работает на этом компьютере"
                                        : "буфер " + path + " не блокируется: " + LastError().message();
        ::close(fd_);
        // A negative descriptor marks the lock as not held, and keeps the destructor from closing
        // the same number twice.
        fd_ = -1;
    }
}

// Closing the descriptor releases the flock; the system does the same when the process dies, so a
// leftover file does not block the next start.
SpoolLock::~SpoolLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace strizh::production
