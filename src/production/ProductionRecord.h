#pragma once

#include "production/ChipRecord.h"
#include "production/Database.h"
#include "production/Releases.h"
#include "production/Spool.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The production record of one station: its place among the stations, its runs, the serial numbers
// it takes from the shared pools, and one record per chip. One object per station, shared by
// whatever drives the chips and by the lease keeper, behind its own lock.
namespace strizh::production {

struct StationIdentity {
    std::string name;
    std::string host;
    std::int64_t pid = 0;
};

struct RunFile {
    std::string action; // "write-flash"
    std::string path;
    std::uint32_t crc32 = 0;
    std::string sha256; // of the bytes the run loaded; empty: not known
};

struct RunInfo {
    std::string user;
    std::string commandLine; // without any password
    std::string chip;
    std::vector<RunFile> files;
    std::string job; // the job file's text the run follows; empty: a run from the command line
    std::string jobId{}; // its identity (SHA-256 of the file's bytes); the run counts toward its current lot
};

// A pool is named by the serial spec: stations with another spec draw from another pool.
struct PoolSpec {
    std::uint32_t address = 0;
    int length = 4;
    std::uint64_t start = 0;
    std::uint64_t step = 1;

    [[nodiscard]] std::string name() const; // "0x3FF0:4:1:1"
};

struct RecordSettings {
    // How long a number stays with a station that stops renewing it, and how long a station counts
    // as alive after its last sign.
    std::chrono::seconds lease{60};
    std::function<std::chrono::system_clock::time_point()> clock = [] {
        return std::chrono::system_clock::now();
    };
    // The older name of the database, as TargetIdentity writes its address: a spool whose first
    // line names it was written for this database by an older program. A spool now names its
    // database by the identity stored in the database itself.
    std::string database;
    // The spool's path once the database's identity is known; unset: the path the record was made
    // with.
    std::function<std::string(const std::string& identity)> spoolFor;
    // Spools an older program kept for this database under another name: written at the start.
    std::vector<std::string> olderSpools;
    // Added to the server's clock, which a PostgreSQL line's leases are judged by: tests move the
    // server's time with it.
    std::function<std::chrono::seconds()> serverShift;
    // The disk set aside beyond the spool's end for the records of the chips in hand, and how
    // (tests fill the disk through it).
    std::size_t spoolRoom = 256 * 1024;
    std::function<std::error_code(const std::string& path, std::size_t bytes)> reserveRoom = ReserveSpoolRoom;
    // What the station's own files (its journal) know of the chip a number of its previous life was
    // held for: the chip's record when they show it passed with this number of this pool (its spec,
    // "0x3FF0:4:1:1") on this database (its identity). A number is burned only without it.
    std::function<std::optional<ChipRecord>(const SerialNumber&, const std::string& pool,
                                            const std::string& database)>
        localEvidence;
    // What a station whose name is taken is told to do; the window, which takes no --station,
    // says its own words.
    std::string renameAdvice = "выберите другое имя (--station)";
};

enum class OpenStatus {
    Open,
    Unreachable,  // no connection: the line does not start
    StationBusy,  // another live station has the name
    NewerSchema,  // made by a newer program
    SpoolRefused, // the spool is another process's, or another database's or station's
    Failed,       // anything else the database refused
};

struct OpenResult {
    OpenStatus status = OpenStatus::Failed;
    std::string message;
    std::vector<SerialNumber> burned; // numbers the station's previous life held for chips of unknown fate
    std::vector<SerialNumber> recovered; // held, and on chips the station's own files show as passed
    int flushed = 0;                  // records written from the spool
    int unreadableSpoolLines = 0;     // set aside beside the spool (SetAsidePath)
    std::vector<std::string> conflicts; // spooled records whose number another chip carries
};

enum class ReserveStatus { Reserved, Unreachable, Exhausted, Superseded, Failed };

struct ReserveResult {
    ReserveStatus status = ReserveStatus::Failed;
    SerialNumber number;
    std::string message;
};

enum class FinishStatus {
    Stored,  // in the database
    Spooled, // the database was away: in the spool file, written on reconnection
    Refused, // the database refused it for good: kept in the spool or beside it, the line must stop
    Lost,    // neither: the line must stop
};

struct FinishResult {
    FinishStatus status = FinishStatus::Lost;
    std::string message;
};

struct ReconnectResult {
    bool online = false;
    bool superseded = false; // another start of the station took its name meanwhile
    int flushed = 0;
    int unreadableSpoolLines = 0;
    std::vector<std::string> conflicts;
    std::string message;
};

class ProductionRecord {
  public:
    using Connector = std::function<std::unique_ptr<Database>()>;

    ProductionRecord(Connector connect, StationIdentity station, std::string spoolPath,
                     RecordSettings settings = {});
    ProductionRecord(const ProductionRecord&) = delete;
    ProductionRecord& operator=(const ProductionRecord&) = delete;
    ~ProductionRecord();

    // Connects, creates or upgrades the tables, registers the station (burning what its previous
    // life held) and writes what the spool holds.
    OpenResult open();

    // Throws DatabaseError.
    std::int64_t startRun(const RunInfo& run);
    std::int64_t pool(const PoolSpec& spec);

    // A number for the next chip, in a short transaction: a returned number first, else a new one.
    // Numbers whose lease ran out are burned on the way.
    ReserveResult reserve(std::int64_t pool);

    // The chip's record, with its number committed (passed) or returned (failed), in one
    // transaction; into the spool when the database is away.
    FinishResult finish(const ChipRecord& record);

    // The job's release, its current lot's good chips on every station, and a new lot started by
    // `user` at this station. Throw DatabaseError (offline when the database went away).
    [[nodiscard]] std::optional<Release> release(const std::string& job);
    [[nodiscard]] std::int64_t goodInLot(const std::string& job);
    LotStart startLot(const std::string& job, const std::string& user);

    // While offline: tries to connect again and writes the spool.
    ReconnectResult reconnect();

    // Keeps the station alive and the leases of its numbers in work. Goes offline quietly when the
    // database is away; the next call of the line finds out.
    void renewLeases();

    // The station leaves: it no longer counts as alive.
    void close();

    [[nodiscard]] bool online() const;
    [[nodiscard]] int spooled() const;
    [[nodiscard]] std::int64_t stationId() const;
    // Another start of this station (a newer generation) took its name while it was cut off: it
    // writes what it has, and takes no more chips.
    [[nodiscard]] bool superseded() const;
    [[nodiscard]] std::string supersededMessage() const;
    // Spool lines that could not be read and were set aside in this run.
    [[nodiscard]] int setAside() const;
    [[nodiscard]] const std::string& spoolPath() const { return spoolPath_; }
    // Spooled records whose number another chip carries, moved to ConflictsPath in this run.
    [[nodiscard]] int conflicts() const;
    // The database's own identity, known once open.
    [[nodiscard]] std::string identity() const;
    // Why no further chip may start: the spool's room could not be set aside again after it was
    // used or emptied. Empty while there is room.
    [[nodiscard]] std::string noRoom() const;

  private:
    // Forgets the connection; the first time after it was there, notes since when it is away.
    void goOffline();
    // Notes that the spool's records went into the database just now.
    void noteReplay(int records);
    // Runs `call` on the connection under the lock; goes offline when the database went away.
    template <typename Call> auto withDatabase(Call call);
    void registerStation(OpenResult& result);
    void burnWhatThePreviousLifeHeld(OpenResult& result);
    struct Flushed {
        int records = 0;
        int unreadable = 0;
        std::vector<std::string> conflicts;
    };
    Flushed flushSpool();
    Flushed flushSpoolAt(const std::string& path);
    // The spool of an older program, with its owner line, taken and written as the own one is.
    void flushOlderSpools(Flushed& flushed);
    [[nodiscard]] bool ownsSpool(const SpoolContents& contents) const;
    // Sets the spool's room aside again; says why not in noRoom_.
    bool keepRoom();
    enum class Stored { New, Known, Conflict };
    // `heldBy`: for a conflict, which chip already carries the number.
    Stored store(const ChipRecord& record, std::string& heldBy);
    // Notes the conflict in the database and keeps the record beside the spool; the words for it.
    std::string setConflictAside(const ChipRecord& record, const std::string& heldBy);
    [[nodiscard]] std::int64_t seconds() const;
    // The time leases and generations are judged by: the server's on PostgreSQL, whatever the
    // stations' clocks say; the one computer's on SQLite.
    [[nodiscard]] std::int64_t leaseNow();
    [[nodiscard]] std::string now() const;

    mutable std::mutex mutex_;
    Connector connect_;
    StationIdentity station_;
    std::string spoolPath_;
    RecordSettings settings_;
    std::unique_ptr<Database> db_;
    [[nodiscard]] bool checkGeneration();
    std::int64_t stationId_ = 0;
    std::int64_t generation_ = 0;
    bool superseded_ = false;
    std::string supersededBy_;
    int spooled_ = 0;
    int setAside_ = 0;
    int conflicts_ = 0;
    std::string noRoom_;
    std::string identity_;
    std::optional<std::string> offlineSince_; // when the connection was lost, until it is back
    std::unique_ptr<SpoolLock> spoolLock_;
};

// Renews the station's leases every `interval` on a thread of its own until destroyed.
class LeaseKeeper {
  public:
    LeaseKeeper(ProductionRecord& record, std::chrono::milliseconds interval);
    ~LeaseKeeper();
    LeaseKeeper(const LeaseKeeper&) = delete;
    LeaseKeeper& operator=(const LeaseKeeper&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// "2026-12-15T10:23:45+03:00" in the local time zone.
[[nodiscard]] std::string IsoTime(std::chrono::system_clock::time_point when);

} // namespace strizh::production
