/*
 * Turns a job file into a plan the line can run. RequestFromJob reads the file and merges in the
 * station's choices, StationDatabaseFor then lets the station's own database and name override the
 * job's, and PlanJob builds the plan from the result. CheckJobSums comes last, once the input
 * files have been read, and compares their sums with those in the job. Each step reports failure
 * as text, and a caller must stop at the first one that is not empty.
 */
#include "line/JobPlan.h"

#include "line/JobFile.h"
#include "line/JobGate.h"
#include "line/PlanChecks.h"
#include "production/DatabaseTarget.h"

#include <filesystem>

namespace strizh::line {
namespace {

// Tries the enumerators from 0 up to Program, so their values must be contiguous and Program must
// stay the last. A kind added after it would be reported as unknown in a job file.
std::optional<ActionKind> ActionByName(std::string_view name) {
    for (int kind = 0; kind <= static_cast<int>(ActionKind::Program); ++kind) {
        if (ActionName(static_cast<ActionKind>(kind)) == name) {
            return static_cast<ActionKind>(kind);
        }
    }
    return std::nullopt;
}

// A SQLite file moves with the job's folder; a server stays where it is.
std::string OpenedDatabase(const std::string& jobFile, const std::string& stored) {
    return production::IsPostgresTarget(stored) ? stored : JobPath(jobFile, stored);
}

} // namespace

// The comparison works on the text of the paths alone: relative ones are taken from the current
// directory and dots are folded, so "rel/../fw.hex" equals "fw.hex". Links are not followed, and
// the files need not exist.
bool SameFile(const std::string& a, const std::string& b) {
    return std::filesystem::absolute(a).lexically_normal() == std::filesystem::absolute(b).lexically_normal();
}

bool TakesInputFile(ActionKind kind) {
    if (kind == ActionKind::Program) {
        return true;
    }
    return MemoryOf(kind).has_value() && !IsRead(kind);
}

JobRequest RequestFromJob(const std::string& jobFile, const StationChoices& choices) {
    JobRequest result;
    JobRead read = ReadJobFile(jobFile);
    if (!read.job) {
        result.error = read.error;
        return result;
    }
    // A reference into read.job, which is moved into the result at the end; everything taken from
    // the job has to be taken before that move.
    const Job& job = *read.job;
    PlanRequest& request = result.request;
    request.chip = job.chip;
    request.isp = job.isp;
    request.clk = job.clk;
    request.expectSignature = job.expectSignature;
    request.force = job.force;
    request.keepGoing = job.keepGoing;
    for (const JobAction& action : job.actions) {
        const std::optional<ActionKind> kind = ActionByName(action.action);
        if (!kind) {
            result.error = "файл задания " + jobFile + ": неизвестное действие «" + action.action + "»";
            return result;
        }
        // A file on an action that reads none is refused, not ignored, so that a job cannot appear
        // to use data that never reaches a chip.
        if (!action.file.empty() && !TakesInputFile(*kind)) {
            result.error = "файл задания " + jobFile + ": действие «" + action.action + "» не читает файл";
            return result;
        }
        // An action carries one argument: the resolved file path when there is a file, otherwise
        // the literal values.
        request.actions.push_back({*kind, action.file.empty() ? action.values : JobPath(jobFile, action.file)});
    }
    if (job.serial) {
        request.serial = SerialSpec{job.serial->address, job.serial->length, job.serial->start, job.serial->step};
        if (job.serial->memory == "eeprom") {
            request.serialIn = SerialMemory::Eeprom;
        } else if (job.serial->memory == "userpage") {
            request.serialIn = SerialMemory::UserPage;
        } else if (job.serial->memory == "flash") {
            request.serialIn = SerialMemory::Flash;
        }
    }
    request.journal = JobPath(jobFile, job.journal);
    request.spool = choices.spool.empty() ? JobPath(jobFile, job.spool) : choices.spool;
    request.db = OpenedDatabase(jobFile, job.database);
    request.station = choices.station.empty() ? job.station : choices.station;
    request.count = job.count;
    // The station may lower the count but not raise it. With 10 in the job, a choice of 5 gives 5
    // and 12 is refused; a job without a count accepts the station's number as it is.
    if (choices.count) {
        if (job.count && *choices.count > *job.count) {
            result.error = "--count не может быть больше, чем в задании (" + std::to_string(*job.count) + ")";
            return result;
        }
        request.count = choices.count;
    }
    // The job file's reader has already refused any other target or verify mode.
    request.target = job.target;
    request.boardClock = job.boardClock;
    request.allowClockChange = job.allowClockChange;
    if (job.verifyMode == "ranges") {
        request.verifyMode = VerifyMode::Ranges;
    } else if (job.verifyMode == "whole") {
        request.verifyMode = VerifyMode::Whole;
    }
    request.repeat = true;
    request.adapters = choices.adapters;
    result.name = JobDisplayName(job, jobFile);
    result.identity = read.identity;
    result.job = std::move(read.job);
    return result;
}

// Call this after RequestFromJob, since it compares and then replaces the database that function
// put in the request. The refusals leave requireRelease false, so the caller must not carry on
// with the job after one.
std::string StationDatabaseFor(JobRequest& job, const StationChoices& choices, const LineEnvironment& environment) {
    const StationDatabase own = FindStationDatabase(choices.database, environment);
    if (!own.error.empty()) {
        return own.error;
    }
    // The name given on the station wins, then the one in the settings, then the job's. This
    // stands before the bench check, so a bench with a name in its settings uses it too.
    if (!own.station.empty() && choices.station.empty()) {
        job.request.station = own.station;
    }
    if (own.target.empty()) {
        return {}; // a bench: any job, its own database or none
    }
    if (std::string other = SameDatabase(own.target, job.request.db, environment); !other.empty()) {
        return other;
    }
    // Set even when the job named no database, so the run is recorded in the station's own.
    job.request.db = own.target;
    job.requireRelease = true;
    return {};
}

std::string PlanJob(const std::string& jobFile, const JobRequest& job, LinePlan& plan) {
    plan.adapters = job.request.adapters;
    plan.gang = true;
    // Each stage runs only if the one before it succeeded, so the first error is the one reported.
    // After an error the plan may be partly filled and must not be used.
    std::string error = PlanChip(job.request, plan);
    if (error.empty()) {
        error = PlanRecords(job.request, plan);
    }
    if (error.empty()) {
        error = PlanActions(job.request, plan);
    }
    return error.empty() ? error : "файл задания " + jobFile + ": " + error;
}

std::string CheckJobSums(const Job& job, const std::string& jobFile, const std::vector<FileRead>& reads) {
    for (const JobAction& action : job.actions) {
        if (action.file.empty()) {
            continue;
        }
        const std::string path = JobPath(jobFile, action.file);
        bool read = false;
        // The loop does not stop at the first match: a file that was read more than once must have
        // the right sum each time, or bytes from a differing read could reach a chip. Reads of the
        // same file are found by SameFile, however the path was written.
        for (const FileRead& one : reads) {
            if (!SameFile(one.path, path)) {
                continue;
            }
            if (one.sha256 != action.sha256) {
                return "файл " + path + " не тот, что в задании: SHA-256 в задании " + action.sha256 +
                       ", у прочитанного файла " + (one.sha256.empty() ? "нет суммы" : one.sha256) +
                       "; ничего не запрограммировано";
            }
            read = true;
        }
        // No read of this file was recorded, so there is no sum to compare and the job is refused.
        if (!read) {
            return "файл " + path + " не прочитан целиком; ничего не запрограммировано";
        }
    }
    return {};
}

} // namespace strizh::line
