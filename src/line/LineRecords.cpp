/*
 * Opens the journal, serial numbers, database and lot count that a run needs, then hands its
 * adapters one RunShared of pointers to them. Open builds these parts in order and gives null as
 * soon as one refuses; DeferredRecords delays that work until first asked and remembers the
 * outcome. Once the adapters have ended, close turns leftover database trouble into messages and
 * the run's final verdict.
 */
#include "line/LineRecords.h"

#include "production/Spool.h"

#include <filesystem>
#include <fstream>

namespace strizh::line {
namespace {

// Joins numbers for a message or event: 7 and 8 give "7, 8", and an empty list gives an empty
// string.
std::string NumbersText(const std::vector<std::uint64_t>& numbers) {
    std::string text;
    for (const std::uint64_t number : numbers) {
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    }
    return text;
}

} // namespace

std::unique_ptr<LineRecords> LineRecords::Open(const LinePlan& plan,
                                               const std::vector<std::string>& arguments, LineOutput& output,
                                               const LineEnvironment& environment) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<LineRecords> records(new LineRecords(plan));
    // A journal this attempt created goes again when a later part refuses the run: nothing was
    // programmed, and an empty journal would say a run took place.
    struct NewJournal {
        std::string path; // empty: none, or one that was there before
        bool opened = false;
        ~NewJournal() {
            std::error_code ignored;
            // If the size cannot be read, file_size returns the largest value rather than 0, so
            // the file is kept. A journal that already holds any bytes is kept too.
            if (!opened && !path.empty() && std::filesystem::file_size(path, ignored) == 0) {
                std::filesystem::remove(path, ignored);
            }
        }
    } newJournal;
    std::error_code unknown;
    // A failed existence check does not count as a new file, so a journal that may have been there
    // before is not removed. With no journal the empty path is stored, which the destructor skips.
    if (!std::filesystem::exists(plan.journal, unknown) && !unknown) {
        newJournal.path = plan.journal;
    }
    if (!plan.journal.empty()) {
        // Append mode creates a missing file and leaves existing lines intact. The temporary
        // stream closes before JournalFile is made for the same path.
        if (!std::ofstream(plan.journal, std::ios::app).is_open()) {
            // Found out now, not after the first chip has been programmed without a record.
            output.error("не удаётся открыть журнал " + plan.journal);
            return nullptr;
        }
        records->journal_.emplace(plan.journal);
        if (const std::string refused = records->journal_->check(); !refused.empty()) {
            output.error(refused);
            return nullptr;
        }
        if (records->journal_->olderColumns()) {
            output.notice("Журнал " + plan.journal +
                          " начат прежней версией программы и дописывается в его столбцах, без базы данных, "
                          "пула и станции; его строки не подтверждают номера после сбоя — для этого начните "
                          "новый журнал");
        }
    }
    // The state file gives numbers only when there is no database; otherwise serials_ stays null
    // and the pool is the sole source.
    if (plan.serial && plan.db.empty()) {
        std::string error;
        records->serials_ = std::make_unique<FileSerialSequence>(plan.stateFile, *plan.serial, error);
        if (!error.empty()) {
            output.error(error);
            return nullptr;
        }
        // Numbers left in work by an interrupted run are burned before any new one is given, so a
        // number that may already sit in a chip is not issued twice. Reporting them does not stop
        // this run.
        const std::vector<std::uint64_t> burned = records->serials_->burnUnknown(error);
        if (!error.empty()) {
            output.error(error);
            return nullptr;
        }
        if (!burned.empty()) {
            output.error("серийные номера " + NumbersText(burned) +
                         " были в работе, когда программа прервалась: судьба их микросхем неизвестна, "
                         "номера сожжены и больше не выдаются (см. " +
                         plan.stateFile + ")");
            JsonLine event;
            event.add("event", "burned").add("serials", NumbersText(burned));
            output.event(event);
        }
        if (records->serials_->fromFile()) {
            output.notice("Следующий серийный номер " + std::to_string(records->serials_->upcoming()) +
                          " (из файла " + plan.stateFile + ")");
        }
    }
    // With a database, its pool gives the numbers, and each chip's record goes there with its number.
    if (!plan.db.empty()) {
        // The database comes last among the parts that can refuse, so a bad journal or serial file
        // ends the attempt before it is opened.
        records->database_ = DatabaseLine::Open(plan, arguments, output, environment);
        if (!records->database_) {
            return nullptr;
        }
    }
    if (records->journal_) {
        // Whose numbers its lines carry: evidence after a crash only for the same database, pool and
        // station.
        records->journal_->tag(records->database_ ? records->database_->identity() : std::string(),
                               plan.serial ? PoolName(*plan.serial) : std::string(),
                               records->database_ ? records->database_->station() : std::string());
        records->journal_->tagJob(plan.jobId);
    }
    // The count starts from the good chips the lot already had: a lot of 100 with 40 good leaves
    // room for 60 more.
    if (plan.lot) {
        records->lot_.emplace(*plan.lot, plan.lotGoodAtStart);
    }
    // Set after the last refusal, so the guard now leaves even an empty journal in place.
    newJournal.opened = true;
    // These pointers aim into the heap object that records owns, so they stay valid when the
    // unique_ptr is returned, but only while that object lives. Null marks a part the plan did not
    // ask for; the quota is present in every run.
    records->shared_ = RunShared{.serials = records->serials_.get(),
                                 .journal = records->journal_ ? &*records->journal_ : nullptr,
                                 .quota = &records->quota_,
                                 .lot = records->lot_ ? &*records->lot_ : nullptr,
                                 .database = records->database_.get()};
    return records;
}

const RunShared* DeferredRecords::open() {
    // A refusal is remembered as well as a success, so later calls neither try again nor repeat
    // the error messages. The pointer returned refers to this object's own copy, so the object
    // must outlive its users.
    if (!records_ && !refused_) {
        records_ = LineRecords::Open(plan_, arguments_, output_, environment_);
        refused_ = !records_;
        if (records_) {
            shared_ = records_->shared();
        }
    }
    return records_ ? &shared_ : nullptr;
}

// Each check runs even after an earlier one has failed, so the operator gets every message in one
// go. Without a database there is nothing to settle and the result is true.
bool LineRecords::close(LineOutput& output) {
    if (!database_) {
        return true;
    }
    // A superseded station makes the result false without a message here.
    bool well = !database_->superseded();
    if (database_->spooled() > 0) {
        output.error("в буфере " + database_->spoolPath() +
                     " остались записи микросхем: " + std::to_string(database_->spooled()) +
                     "; они будут записаны в базу данных при следующем запуске станции");
        well = false;
    }
    // The text itself is the flag: an empty string means there is nothing to report.
    if (const std::string noRoom = database_->noRoom(); !noRoom.empty()) {
        output.error(noRoom);
        well = false;
    }
    if (database_->conflicts() > 0) {
        output.error("записей микросхем с номером, который уже носит другая микросхема: " +
                     std::to_string(database_->conflicts()) + "; они отложены в " +
                     production::ConflictsPath(database_->spoolPath()) + " — проверьте эти микросхемы");
        well = false;
    }
    if (database_->setAside() > 0) {
        output.error("строки буфера, которые не прочитать, отложены в " +
                     production::SetAsidePath(database_->spoolPath()) + ": " +
                     std::to_string(database_->setAside()) + "; их микросхемы не записаны в базу данных");
        well = false;
    }
    return well;
}

} // namespace strizh::line
