#pragma once

#include "line/ChipQuota.h"
#include "line/DatabaseLine.h"
#include "line/FileSerialSequence.h"
#include "line/Journal.h"
#include "line/LotCount.h"
#include "line/LineEnvironment.h"
#include "line/LineOutput.h"
#include "line/LinePlan.h"
#include "line/Production.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a run keeps of its chips, opened before the first chip and shared by its adapters: the
// journal, the serial numbers (from their file, or the database's pool), the quota of --count
// and the production database.
namespace strizh::line {

class LineRecords {
  public:
    // Opens everything the plan names. A journal that cannot be written, a serial-number file that
    // cannot be read or a database that cannot be used is said on `output` and gives none: nothing
    // may be programmed without its record. `arguments`: the command line the run record keeps
    // (a database URI in it loses its password).
    static std::unique_ptr<LineRecords> Open(const LinePlan& plan, const std::vector<std::string>& arguments,
                                             LineOutput& output, const LineEnvironment& environment);

    [[nodiscard]] RunShared shared() { return shared_; }
    [[nodiscard]] DatabaseLine* database() { return database_.get(); }

    // Once every adapter has ended: records left in the spool, spool lines set aside, the station's
    // name taken over. Says each on `output`; false when the run cannot end well because of them.
    bool close(LineOutput& output);

  private:
    LineRecords(const LinePlan& plan) : quota_(plan.count) {}

    std::optional<JournalFile> journal_;
    std::unique_ptr<FileSerialSequence> serials_;
    std::unique_ptr<DatabaseLine> database_;
    ChipQuota quota_;
    std::optional<LotCount> lot_;
    RunShared shared_;
};

// The records opened only when the first chip is about to start, so that a run that finds no
// adapter, or is refused before its first chip, leaves no journal, database, spool or run record.
class DeferredRecords {
  public:
    DeferredRecords(const LinePlan& plan, std::vector<std::string> arguments, LineOutput& output,
                    const LineEnvironment& environment)
        : plan_(plan), arguments_(std::move(arguments)), output_(output), environment_(environment) {}

    // The records, opened at the first call; null when they could not be (said on the output).
    // Called by one thread, before the adapters' threads start.
    const RunShared* open();
    [[nodiscard]] OpenRecords opener() {
        return [this] { return open(); };
    }
    [[nodiscard]] bool refused() const { return refused_; }
    // LineRecords::close when they were opened; true otherwise.
    bool close(LineOutput& output) { return !records_ || records_->close(output); }

  private:
    const LinePlan& plan_;
    std::vector<std::string> arguments_;
    LineOutput& output_;
    const LineEnvironment& environment_;
    std::unique_ptr<LineRecords> records_;
    RunShared shared_;
    bool refused_ = false;
};

} // namespace strizh::line
