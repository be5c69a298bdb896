#pragma once

#include "line/LineEnvironment.h"
#include "line/LineOutput.h"
#include "line/LinePlan.h"
#include "production/ProductionRecord.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Production mode with --db: the station's record, its run, its serial pool and the lease keeper,
// and what the line shows while the database is away. Shared by every adapter of a gang: the calls
// take the output of the adapter's line and may come from several threads.
namespace strizh::line {

// The name the station records its chips under: the job's station, else this computer's name.
[[nodiscard]] std::string StationName(const LinePlan& plan);

class DatabaseLine {
  public:
    // Opens the database and registers the station and its run. On failure says why and returns
    // none; the exit code is then "usage" (2).
    static std::unique_ptr<DatabaseLine> Open(const LinePlan& plan, const std::vector<std::string>& arguments,
                                              LineOutput& output, const LineEnvironment& environment);
    ~DatabaseLine();
    DatabaseLine(const DatabaseLine&) = delete;
    DatabaseLine& operator=(const DatabaseLine&) = delete;

    // Returns once the database answers, trying again every few seconds; no chip starts meanwhile.
    // False when asked to stop first.
    bool waitOnline(LineOutput& output, const std::string& adapter);

    enum class Reserve { Reserved, Lost, Exhausted, Fatal };
    // A number for the chip in the socket. Lost: the database went away just now, and the line
    // waits for it and for a chip again before it starts one.
    Reserve reserve(LineOutput& output, production::SerialNumber& number);

    // The chip's record with its number committed or returned; false when it could be kept neither
    // in the database nor in the spool.
    bool finish(LineOutput& output, production::ChipRecord record);

    [[nodiscard]] bool online() const { return record_->online(); }
    // The good chips of the job's current lot on every station; none while the database is away.
    [[nodiscard]] std::optional<long> goodInLot();

    // Everything went in? Records still in the spool are said once more at the end.
    [[nodiscard]] int spooled() const { return record_->spooled(); }
    [[nodiscard]] const std::string& spoolPath() const { return record_->spoolPath(); }
    // Spool lines that could not be read, set aside in this run: the run does not end well.
    [[nodiscard]] int setAside() const { return record_->setAside(); }
    // Another start of the station took its name while it was cut off: the run does not end well.
    [[nodiscard]] bool superseded() const { return record_->superseded(); }
    // Spooled records whose number another chip carries, set aside in this run: the run does not
    // end well.
    [[nodiscard]] int conflicts() const { return record_->conflicts(); }
    // Why no further chip starts: no room for the spool on the disk. Empty while there is.
    [[nodiscard]] std::string noRoom() const { return record_->noRoom(); }
    // The database's own identity, the pool's spec and the station: what the journal tags its
    // lines with.
    [[nodiscard]] std::string identity() const { return record_->identity(); }
    [[nodiscard]] const std::string& station() const { return station_; }

  private:
    DatabaseLine(const LinePlan& plan, const LineEnvironment& environment,
                 std::unique_ptr<production::ProductionRecord> record);

    void saySuperseded(LineOutput& output);
    void sayConflicts(LineOutput& output, const std::vector<std::string>& conflicts);

    const LinePlan& plan_;
    const LineEnvironment& environment_;
    std::unique_ptr<production::ProductionRecord> record_;
    std::unique_ptr<production::LeaseKeeper> keeper_;
    std::int64_t run_ = 0;
    std::int64_t pool_ = 0;
    std::string station_;
    std::atomic<int> chips_{0};
    std::atomic<bool> supersededSaid_{false}; // of this run, over every adapter: the records' keys
};

// The command line as it may be stored: a database URI without its password.
[[nodiscard]] std::string StoredCommandLine(const std::vector<std::string>& arguments,
                                            const std::string& target);

// The default spool: beside a SQLite file, or for a server in the user's state folder
// ($XDG_STATE_HOME/strizh, else ~/.local/state/strizh), named by the station and by the identity
// the database keeps in itself, so that every way of reaching one database finds one spool.
[[nodiscard]] std::string DefaultSpoolPath(const std::string& target, const std::string& station,
                                           const std::string& identity);
// The name an older program gave a server's spool: by the digest of the address as written.
[[nodiscard]] std::string OlderDefaultSpoolPath(const std::string& target, const std::string& station);

// The pool's spec as the database and the journal name it: "0x3FF0:4:1:1".
[[nodiscard]] std::string PoolName(const SerialSpec& spec);

} // namespace strizh::line
