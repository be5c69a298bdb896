/*
 * Connects a production run to its database: checks the target and the station, picks the spool
 * file, registers the run and then reserves a serial number and stores a record chip by chip. Open
 * has to succeed first; it sets the run and pool ids that the later calls use and starts the lease
 * keeper last. For a chip, waitOnline holds the line until the database answers, reserve draws a
 * number and finish hands over the record, which may land in the spool instead. Results go back as
 * return values, while the operator's text and the JSON events go to the LineOutput passed in.
 * Adapters share one object, so the chip counter and the flag for the superseded message are
 * atomic.
 */
#include "line/DatabaseLine.h"

#include "line/Crc32.h"
#include "line/Journal.h"
#include "line/SystemUser.h"
#include "production/DatabaseTarget.h"
#include "production/Spool.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace strizh::line {
namespace {

// The pause before each reconnect attempt in waitOnline.
constexpr std::chrono::milliseconds kDatabaseRetry{2000};

std::string HostName() {
    // The array starts zeroed and gethostname is told it is one byte shorter, so a name cut at 255
    // bytes still ends in a zero.
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') {
        return "station";
    }
    return name.data();
}

// The longest wait on the server: STRIZH_DB_TIMEOUT in seconds (for a line that would rather spool
// sooner, and for tests), else the default.
std::chrono::milliseconds ServerWait() {
    const char* text = std::getenv("STRIZH_DB_TIMEOUT");
    if (text == nullptr || *text == '\0') {
        return production::kDefaultServerWait;
    }
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // The text must be a number to its last character: "2.5" gives 2500 ms, "5s" falls back to the
    // default. Writing the test as !(seconds > 0) also turns away NaN, and the upper limit turns
    // away infinity before the cast to an integer.
    if (*end != '\0' || !(seconds > 0) || seconds > 3600) {
        return production::kDefaultServerWait;
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// FNV-1a, 64 bits, as 16 hex digits: a short, stable name for a long text.
std::string Digest(std::string_view text) {
    // The result becomes part of spool file names, so changing the constants or the format would
    // make the program look for existing spools under other names. The cast to unsigned char keeps
    // bytes above 0x7F from being sign-extended into the upper bits of the hash.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    // Sixteen digits and the terminator. The zero-padded format keeps the width fixed, which
    // FileNamePart counts on when it shortens a name.
    std::array<char, 17> digits{};
    std::snprintf(digits.data(), digits.size(), "%016llx", static_cast<unsigned long long>(hash));
    return digits.data();
}

// How long the station and its numbers stay its own without a renewal: STRIZH_DB_LEASE in whole
// seconds (for tests of a station cut off past its lease), else the environment's.
std::chrono::seconds Lease(std::chrono::seconds fallback) {
    const char* text = std::getenv("STRIZH_DB_LEASE");
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    // Text after the number, or a value outside 3 to 86400, gives the fallback: "30" is taken,
    // "30s" and "2" are not. The lower limit also keeps the renewal interval in Open, a third of
    // the lease, at one second or more.
    return *end == '\0' && seconds >= 3 && seconds <= 86400 ? std::chrono::seconds(seconds) : fallback;
}

// A station name as a part of a file name, one name to one part: "%", "~", "/", "\\" and control
// characters are written as %XX. A long name keeps its first bytes and, after "~", the digest of
// the whole, so that the file name stays within the system's limit.
std::string FileNamePart(const std::string& name) {
    // Measured in bytes after escaping, so a name full of escaped characters reaches the limit
    // sooner.
    constexpr std::size_t kLongest = 64;
    std::string part;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Escaping "%" itself keeps two names from meeting in one file: "a/b" becomes "a%2Fb",
        // while a station really called "a%2Fb" becomes "a%252Fb". "~" is escaped because it marks
        // the start of a digest below.
        if (c == '%' || c == '~' || c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) {
            std::array<char, 4> code{};
            std::snprintf(code.data(), code.size(), "%%%02X", byte);
            part += code.data();
        } else {
            part += c;
        }
    }
    if (part.size() <= kLongest) {
        return part;
    }
    // The 17 bytes are "~" and the 16 digits of the digest, so 47 bytes of the name remain and the
    // result is at most 64.
    std::size_t keep = kLongest - 17;
    // part[keep] is the first byte to be dropped. If it is a UTF-8 continuation byte, the cut
    // would split a character, so it moves back to where that character starts. With two-byte
    // Cyrillic letters from the beginning, byte 47 is the second half of a letter and keep becomes
    // 46.
    while (keep > 0 && (static_cast<unsigned char>(part[keep]) & 0xC0) == 0x80) {
        --keep; // not inside a character of several bytes
    }
    return part.substr(0, keep) + "~" + Digest(name);
}

// Lists the files the run's actions load, for startRun. The CRC is taken from the file as read
// again here, while the SHA-256 comes from the plan; a file that does not open yields no bytes and
// a CRC of 0, without an error.
std::vector<production::RunFile> RunFiles(const LinePlan& plan) {
    std::vector<production::RunFile> files;
    for (const PlannedAction& action : plan.actions) {
        if (!action.loadsFile()) {
            continue;
        }
        std::ifstream file(action.path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // The sum of the bytes the run loaded, not of the file as it is now.
        std::string sha256;
        // The search goes on to the end, so with several reads of one path the last one counts; a
        // path without a read leaves the sum empty.
        for (const FileRead& read : plan.fileReads) {
            if (read.path == action.path) {
                sha256 = read.sha256;
            }
        }
        files.push_back({std::string(ActionName(action.kind)), action.path,
                         line::Crc32({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
                         sha256});
    }
    return files;
}

} // namespace

std::string StationName(const LinePlan& plan) {
    return plan.station.empty() ? HostName() : plan.station;
}

// Redacts each argument by itself first, then passes the joined line through WithoutPassword with
// the real target. Arguments are joined by plain spaces without quoting, so the text is for
// reading and cannot be split back reliably.
std::string StoredCommandLine(const std::vector<std::string>& arguments, const std::string& target) {
    std::string line = "strizh-cli";
    for (const std::string& argument : arguments) {
        std::string shown = argument;
        if (production::IsPostgresTarget(argument)) {
            shown = production::RedactedTarget(argument);
        } else if (argument.starts_with("--db=")) {
            // The five characters of "--db=" are cut off so that RedactedTarget gets the bare
            // address. An address given as an argument of its own is caught by the branch above.
            shown = "--db=" + production::RedactedTarget(argument.substr(5));
        }
        line += " " + shown;
    }
    return production::WithoutPassword(line, target);
}

// The fields go in the same order as in the pool call in Open: address, length, start, step.
std::string PoolName(const SerialSpec& spec) {
    return production::PoolSpec{spec.address, spec.length, spec.start, spec.step}.name();
}

namespace {

// A variable that is set but empty counts as unset, and without both variables the system's
// temporary folder is used. A failure to create the folder is not reported here; the path is
// returned either way.
std::filesystem::path StateFolder() {
    std::filesystem::path folder;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
        folder = state;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folder = std::filesystem::path(home) / ".local" / "state";
    } else {
        folder = std::filesystem::temp_directory_path();
    }
    folder /= "strizh";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// An empty SQLite file that this station's own files already tie to a database is that database
// lost (truncated, or put in its place), not a new one: it would hand out every number again.
std::string EmptyFileProblem(const LinePlan& plan, const std::string& station) {
    // Returns an empty text when there is nothing to object to. A missing file passes as a new
    // database, and so does one whose size cannot be read, since file_size then returns a huge
    // value and sets the error.
    std::error_code error;
    if (production::IsPostgresTarget(plan.db) || !std::filesystem::exists(plan.db, error) ||
        std::filesystem::file_size(plan.db, error) != 0 || error) {
        return {};
    }
    // For a file target the identity plays no part in the spool's name, so it can be left empty;
    // Open arrives at the same path.
    const std::string spool = plan.spool.empty() ? DefaultSpoolPath(plan.db, station, {}) : plan.spool;
    std::string refers;
    // Either sign is enough: a spool that is not empty, or a journal that names a database. The
    // spool is looked at first, and the journal is read only when the spool gives no reason.
    if (std::filesystem::exists(spool, error) && std::filesystem::file_size(spool, error) > 0 && !error) {
        refers = "буфер " + spool + " хранит записи микросхем";
    } else if (!plan.journal.empty() && JournalNamesADatabase(plan.journal)) {
        refers = "журнал " + plan.journal + " уже ведётся с базой данных";
    }
    if (refers.empty()) {
        return {};
    }
    return "файл базы данных " + plan.db + " пуст, а " + refers +
           ": это не новая база данных, а потерянная (файл усечён или подменён), и номера из неё были бы "
           "выданы повторно; восстановите файл из копии или укажите другой";
}

} // namespace

// For a file target this equals DefaultSpoolPath. For a server the name holds the digest of the
// target instead of the database's identity, so it can be worked out before connecting; Open hands
// it to the record among the older spools.
std::string OlderDefaultSpoolPath(const std::string& target, const std::string& station) {
    if (!production::IsPostgresTarget(target)) {
        return DefaultSpoolPath(target, station, {});
    }
    return (StateFolder() / (FileNamePart(station) + "." + Digest(production::TargetIdentity(target)) + ".spool"))
        .string();
}

// The identity matters only for a server. For a file, "/data/line.db" with station "A/1" gives
// "/data/line.db.A%2F1.spool".
std::string DefaultSpoolPath(const std::string& target, const std::string& station, const std::string& identity) {
    const std::string part = FileNamePart(station);
    if (!production::IsPostgresTarget(target)) {
        // Beside the file: its own name tells the database apart.
        const std::filesystem::path file(target);
        std::string base = file.filename().string();
        // A shortened name takes 100 + 1 + 16 = 117 bytes. With a dot, a station part of up to 64
        // bytes and ".spool", the whole stays within 191 bytes, below the usual limit of 255 for a
        // file name.
        if (base.size() > 120) {
            base = base.substr(0, 100) + "~" + Digest(production::TargetIdentity(target));
        }
        return (file.parent_path() / (base + "." + part + ".spool")).string();
    }
    // One server holds many databases, and station names are unique only within one.
    return (StateFolder() / (part + "." + FileNamePart(identity) + ".spool")).string();
}

// Keeps references to the plan and the environment, so both must outlive this object; only the
// record is owned.
DatabaseLine::DatabaseLine(const LinePlan& plan, const LineEnvironment& environment,
                           std::unique_ptr<production::ProductionRecord> record)
    : plan_(plan), environment_(environment), record_(std::move(record)) {}

// The keeper was given a reference to the record, so it has to be gone before the record is
// closed.
DatabaseLine::~DatabaseLine() {
    keeper_.reset();
    record_->close();
}

std::unique_ptr<DatabaseLine> DatabaseLine::Open(const LinePlan& plan,
                                                 const std::vector<std::string>& arguments,
                                                 LineOutput& output, const LineEnvironment& environment) {
    const std::string shown = production::RedactedTarget(plan.db);
    // Tells a refusal twice, as text for the operator and as an event for a program reading the
    // output; the event carries only the redacted target.
    const auto refuse = [&](const std::string& problem) {
        output.error(problem);
        output.event(JsonLine()
                         .add("event", "database")
                         .add("state", "refused")
                         .add("target", shown)
                         .add("message", problem));
    };
    if (const std::string problem = production::TargetProblem(plan.db); !problem.empty()) {
        refuse(problem);
        return nullptr;
    }
    const std::string station = StationName(plan);
    // A line end or an escape sequence in the name would go raw into the log and the report.
    if (std::any_of(station.begin(), station.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        // A default RecordSettings is made just to borrow its standard advice on renaming. The
        // message leaves out the name itself, whose control characters would otherwise reach the
        // output.
        const production::RecordSettings defaults;
        output.error("имя станции содержит управляющие символы (перевод строки, табуляцию, ESC): " +
                     (environment.stationRenameAdvice.empty() ? defaults.renameAdvice
                                                              : environment.stationRenameAdvice));
        return nullptr;
    }
    // Has to come before the record is opened: registering the station and the run writes to the
    // database, and the file would no longer show that it had been empty.
    if (const std::string problem = EmptyFileProblem(plan, station); !problem.empty()) {
        refuse(problem);
        return nullptr;
    }
    production::RecordSettings settings;
    settings.lease = Lease(environment.databaseLease);
    settings.database = production::TargetIdentity(plan.db);
    if (!environment.stationRenameAdvice.empty()) {
        settings.renameAdvice = environment.stationRenameAdvice;
    }
    // A server's spool is named by the database's identity, known once connected.
    std::string spool = plan.spool;
    if (spool.empty()) {
        // For a server this path is provisional, as the identity is still unknown; spoolFor
        // supplies the final one.
        spool = DefaultSpoolPath(plan.db, station, {});
        if (production::IsPostgresTarget(plan.db)) {
            settings.spoolFor = [target = plan.db, station](const std::string& identity) {
                return DefaultSpoolPath(target, station, identity);
            };
            settings.olderSpools = {OlderDefaultSpoolPath(plan.db, station)};
        }
    }
    // Lets the record ask the journal about a number left over from an earlier run. If the journal
    // shows a passed chip with that number in the same database, pool and station, its data is
    // returned; no value means the journal offers no proof. Without a journal the callback is not
    // set.
    if (!plan.journal.empty()) {
        settings.localEvidence = [journal = plan.journal, station](
                                     const production::SerialNumber& number, const std::string& pool,
                                     const std::string& database) -> std::optional<production::ChipRecord> {
            const std::optional<line::JournalEntry> found = line::PassedChipWithNumber(
                journal, static_cast<std::uint64_t>(number.value), database, pool, station);
            if (!found) {
                return std::nullopt;
            }
            production::ChipRecord record;
            record.time = found->time;
            record.chip = found->chip;
            record.adapter = found->adapter;
            record.signature = found->signature;
            record.actions = found->actions;
            record.flashCrc = found->flashCrc;
            return record;
        };
    }
    if (environment.wallClock) {
        settings.clock = environment.wallClock;
    }
    const std::string target = plan.db;
    const std::chrono::milliseconds serverWait = ServerWait();
    // An opener supplied by the environment replaces the standard one, and the server wait from
    // STRIZH_DB_TIMEOUT then has no effect.
    auto connect = environment.openDatabase
                       ? environment.openDatabase
                       : std::function<std::unique_ptr<production::Database>(const std::string&)>(
                             [serverWait](const std::string& where) {
                                 return production::OpenDatabase(where, serverWait);
                             });
    // The record receives a function that connects, not a finished connection, so that it can
    // connect again after a loss. The function holds its own copies of the opener and the target,
    // because reconnecting can happen long after Open has returned.
    auto record = std::make_unique<production::ProductionRecord>(
        [connect, target] { return connect(target); },
        production::StationIdentity{station, HostName(), static_cast<std::int64_t>(::getpid())}, spool,
        settings);

    const production::OpenResult opened = record->open();
    if (opened.status != production::OpenStatus::Open) {
        // The message may quote the address, so the password is taken out before it is shown or
        // put into the event.
        const std::string reason = production::WithoutPassword(opened.message, plan.db);
        switch (opened.status) {
        case production::OpenStatus::Unreachable:
            output.error("база данных " + shown + " недоступна, производство не начато: " + reason);
            break;
        case production::OpenStatus::SpoolRefused:
            output.error(reason + "; производство не начато");
            break;
        default:
            output.error("база данных " + shown + ": " + reason);
            break;
        }
        output.event(JsonLine()
                         .add("event", "database")
                         .add("state", "refused")
                         .add("target", shown)
                         .add("message", reason));
        return nullptr;
    }
    // From here on the record belongs to the line, so an early return below also closes it through
    // the destructor. The constructor is private, which is why std::make_unique cannot be used.
    std::unique_ptr<DatabaseLine> line(new DatabaseLine(plan, environment, std::move(record)));
    line->station_ = station;
    // Read back from the record, since a server's spool gets its final name only while opening.
    spool = line->record_->spoolPath();
    output.notice("База данных " + shown + ", станция «" + station + "»");
    // Unreadable lines do not stop the start; the operator is told where they were put so that
    // those chips can be checked against the journal.
    if (opened.unreadableSpoolLines > 0) {
        output.error("в буфере " + spool + " строк, которые не прочитать (оборваны при сбое): " +
                     std::to_string(opened.unreadableSpoolLines) + "; они отложены в " +
                     production::SetAsidePath(spool) + " — проверьте эти микросхемы по журналу");
    }
    if (opened.flushed > 0) {
        output.notice("Из буфера " + spool + " записано в базу данных: " + std::to_string(opened.flushed));
    }
    line->sayConflicts(output, opened.conflicts);
    // Two outcomes for numbers an earlier run left open: those the journal shows on a passed chip
    // are recorded for it, and those whose chip's fate is unknown are burned.
    for (const production::SerialNumber& number : opened.recovered) {
        output.error("серийный номер " + std::to_string(number.value) +
                     " записан в базу данных за микросхемой, которую журнал " + plan.journal +
                     " показывает успешной: прежний запуск прервался до записи в базу данных");
    }
    for (const production::SerialNumber& number : opened.burned) {
        output.error(
            "серийный номер " + std::to_string(number.value) +
            " сожжён: он был выдан прежнему запуску этой станции для микросхемы, судьба которой неизвестна");
    }
    JsonLine event;
    event.add("event", "database").add("state", "online").add("target", shown).add("station", station);
    event.add("flushed", opened.flushed).add("burned", static_cast<int>(opened.burned.size()));
    output.event(event);
    try {
        // The plan must already have its chip, as the pointer is followed without a test. A
        // DatabaseError from either call below ends Open with no line.
        line->run_ =
            line->record_->startRun({SystemUserName(), StoredCommandLine(arguments, plan.db),
                                     std::string(plan.chip->listText), RunFiles(plan), plan.jobText,
                                     plan.jobId});
        // Without a serial spec pool_ stays 0, so reserve has a pool to draw from only when the
        // plan asks for serial numbers.
        if (plan.serial) {
            line->pool_ = line->record_->pool(
                {plan.serial->address, plan.serial->length, plan.serial->start, plan.serial->step});
        }
    } catch (const production::DatabaseError& error) {
        output.error("база данных " + shown + ": " + production::WithoutPassword(error.what(), plan.db));
        return nullptr;
    }
    // Renewing at a third of the lease leaves room for a late or failed renewal: a lease of 90 s
    // is renewed every 30 s. The keeper starts last, so no failed start leaves it running.
    line->keeper_ = std::make_unique<production::LeaseKeeper>(
        *line->record_, std::chrono::duration_cast<std::chrono::milliseconds>(settings.lease) / 3);
    return line;
}

void DatabaseLine::sayConflicts(LineOutput& output, const std::vector<std::string>& conflicts) {
    for (const std::string& conflict : conflicts) {
        output.error(conflict);
        output.event(JsonLine().add("event", "database").add("state", "conflict").add("message", conflict));
    }
}

void DatabaseLine::saySuperseded(LineOutput& output) {
    // exchange returns the old value and sets the new one in a single step, so of several adapters
    // finding this out at once just one says it.
    if (!supersededSaid_.exchange(true)) {
        output.error(record_->supersededMessage());
        output.event(JsonLine().add("event", "database").add("state", "superseded"));
    }
}

// False also comes when the station has been superseded or the spool has no room; the caller can
// tell these from a stop request through superseded() and noRoom().
bool DatabaseLine::waitOnline(LineOutput& output, const std::string& adapter) {
    if (record_->superseded()) {
        saySuperseded(output);
        return false;
    }
    if (!record_->noRoom().empty()) {
        return false; // said once at the end
    }
    bool announced = false;
    // A round checks for a stop, sleeps and only then reconnects, so a stop request takes effect
    // before the next pause. The notice and the wait event are given once per call, however many
    // rounds follow.
    while (!record_->online()) {
        if (!announced) {
            announced = true;
            output.notice("Ожидание базы данных: новая микросхема не начнётся, пока нет связи (в буфере " +
                          std::to_string(record_->spooled()) + ")");
            output.event(
                JsonLine().add("event", "wait").add("for", "database").add("spooled", record_->spooled()));
        }
        if (environment_.stopRequested && environment_.stopRequested()) {
            return false;
        }
        if (environment_.sleep) {
            environment_.sleep(kDatabaseRetry, adapter);
        }
        const production::ReconnectResult back = record_->reconnect();
        // Tested before online, because a station that lost its name must not start a chip even
        // though the connection is back. What was flushed and any conflicts are still told first.
        if (back.superseded) {
            output.notice("Связь с базой данных восстановлена, из буфера записано: " +
                          std::to_string(back.flushed));
            sayConflicts(output, back.conflicts);
            saySuperseded(output);
            return false;
        }
        // There is no return here: the loop condition asks the record again, and the wait ends
        // only if it is still online.
        if (back.online) {
            output.notice("Связь с базой данных восстановлена, из буфера записано: " +
                          std::to_string(back.flushed));
            sayConflicts(output, back.conflicts);
            if (back.unreadableSpoolLines > 0) {
                output.error("в буфере " + record_->spoolPath() +
                             " строк, которые не прочитать: " + std::to_string(back.unreadableSpoolLines) +
                             "; они отложены в " + production::SetAsidePath(record_->spoolPath()));
            }
            output.event(
                JsonLine().add("event", "database").add("state", "online").add("flushed", back.flushed));
        }
    }
    return true;
}

// Sets number only when the result is Reserved; in the other cases the caller's value is left
// untouched.
DatabaseLine::Reserve DatabaseLine::reserve(LineOutput& output, production::SerialNumber& number) {
    const production::ReserveResult result = record_->reserve(pool_);
    switch (result.status) {
    case production::ReserveStatus::Reserved:
        number = result.number;
        output.event(JsonLine().add("event", "serial").add("state", "reserved").add("serial", number.value));
        return Reserve::Reserved;
    case production::ReserveStatus::Unreachable:
        output.error("база данных недоступна: " + production::WithoutPassword(result.message, plan_.db));
        output.event(
            JsonLine().add("event", "database").add("state", "unreachable").add("spooled", spooled()));
        return Reserve::Lost;
    case production::ReserveStatus::Superseded:
        saySuperseded(output);
        return Reserve::Fatal;
    case production::ReserveStatus::Exhausted:
        output.error(result.message);
        return Reserve::Exhausted;
    case production::ReserveStatus::Failed:
        output.error(production::WithoutPassword(result.message, plan_.db));
        return Reserve::Fatal;
    }
    // Reached only by a status outside the cases above, which then stops the line rather than
    // letting a chip go on without a number.
    return Reserve::Fatal;
}

bool DatabaseLine::finish(LineOutput& output, production::ChipRecord record) {
    // The atomic increment gives adapters finishing at the same moment different numbers, counted
    // from 1 within the run. A number is used up even if the record is not kept.
    const int chipNumber = ++chips_;
    record.run = run_;
    // Station 3, run 17 and the second chip give "3/17/2", so records of different stations, runs
    // and chips do not share a key.
    record.key =
        std::to_string(record_->stationId()) + "/" + std::to_string(run_) + "/" + std::to_string(chipNumber);
    const production::FinishResult result = record_->finish(record);
    switch (result.status) {
    case production::FinishStatus::Stored:
        return true;
    // Counts as success, because the record is kept on disk; the next waitOnline holds back new
    // chips until the database answers.
    case production::FinishStatus::Spooled:
        output.error("база данных недоступна: запись микросхемы " + std::to_string(chipNumber) +
                     " сохранена в буфер " + record_->spoolPath() +
                     " и будет записана при восстановлении связи (" +
                     production::WithoutPassword(result.message, plan_.db) + ")");
        output.event(JsonLine()
                         .add("event", "database")
                         .add("state", "unreachable")
                         .add("spooled", record_->spooled())
                         .add("spool", record_->spoolPath()));
        return true;
    // Refused and Lost both return false and differ only in what the operator reads.
    case production::FinishStatus::Refused:
        output.error("запись микросхемы " + std::to_string(chipNumber) + ": " +
                     production::WithoutPassword(result.message, plan_.db) + "; станция остановлена");
        return false;
    case production::FinishStatus::Lost:
        output.error("запись микросхемы " + std::to_string(chipNumber) +
                     " не сохранена: " + production::WithoutPassword(result.message, plan_.db));
        return false;
    }
    return false;
}

std::optional<long> DatabaseLine::goodInLot() {
    if (plan_.jobId.empty() || !record_->online()) {
        // No value means the count is unknown, which the caller must not take for zero good chips.
        return std::nullopt;
    }
    try {
        return static_cast<long>(record_->goodInLot(plan_.jobId));
    } catch (const production::DatabaseError&) {
        return std::nullopt; // the chip's own wait for the database finds out
    }
}

} // namespace strizh::line
