/*
 * Translates between command-line options and a job, in both directions. JobFromOptions copies the
 * options into a job, and FillJobSums then gives its input files their SHA-256, which needs the
 * reads of those files. OptionsFromJob goes the other way and lays the station's own choices over
 * the request that the job yields. Both directions first hold the given option names against a
 * table: one refuses the names listed, the other refuses the names not listed. Refusals come back
 * as text for the operator.
 */
#include "cli/JobOptions.h"

#include "cli/NamesAndValues.h"
#include "line/JobFile.h"
#include "production/DatabaseTarget.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace strizh::cli {
namespace {

// Options that belong to the station running a job rather than to the job.
constexpr std::array<std::string_view, 19> kStationOptions = {
    "job",
    "db",
    "new-lot",
    "station",
    "adapter",
    "gang",
    "count",
    "spool",
    "simulate",
    "simulate-latency",
    "simulate-faulty",
    "simulate-seed",
    "simulate-erase-fails",
    "simulate-adapters",
    "simulate-real-time",
    "simulate-config",
    "simulate-board-clock",
    "quiet",
    "json",
};

// Options a job cannot hold, so --save-job refuses them rather than lose them.
constexpr std::array<std::string_view, 17> kNotInJob = {
    "list-adapters",
    "report",
    "since",
    "until",
    "html",
    "job-id",
    "adapter",
    "gang",
    "simulate",
    "simulate-latency",
    "simulate-faulty",
    "simulate-seed",
    "simulate-erase-fails",
    "simulate-adapters",
    "simulate-real-time",
    "simulate-config",
    "simulate-board-clock",
};

// A value other than Eeprom or UserPage, a newly added one included, comes out as "flash".
std::string_view SerialMemoryName(SerialMemory memory) {
    switch (memory) {
    case SerialMemory::Eeprom:
        return "eeprom";
    case SerialMemory::UserPage:
        return "userpage";
    default:
        return "flash";
    }
}

// A SQLite file moves with the job's folder; a server stays where it is.
std::string StoredDatabase(const std::string& jobFile, const std::string& target) {
    return production::IsPostgresTarget(target) ? target : line::StoredJobPath(jobFile, target);
}

} // namespace

// `error` is written only on a refusal and is not cleared here, so pass it in empty. The job
// returned along with an error is a blank one.
line::Job JobFromOptions(const CliOptions& options, const std::string& jobFile, std::string& error) {
    for (const std::string& name : options.given) {
        if (std::find(kNotInJob.begin(), kNotInJob.end(), name) != kNotInJob.end()) {
            error = "--save-job: --" + name + " задаётся при запуске задания, а не в нём";
            return {};
        }
    }
    // "job" is not in kNotInJob, so the loop above lets it through and it needs this check of its
    // own.
    if (!options.job.empty()) {
        error = "--save-job и --job вместе не задаются";
        return {};
    }
    // Redaction changes the text only when it holds a password, so comparing the two finds one
    // without parsing the target here.
    if (production::RedactedTarget(options.db) != options.db) {
        error = "--save-job: пароль базы данных в задание не записывается; уберите его из --db "
                "(сервер возьмёт его из ~/.pgpass или PGPASSWORD)";
        return {};
    }
    line::Job job;
    job.name = options.jobName;
    job.chip = options.chip;
    job.isp = options.isp; // a clock as typed, "auto" included
    job.clk = options.clk;
    job.target = options.target.empty() ? "" : FoldCase(options.target);
    job.boardClock = options.boardClock;
    job.allowClockChange = options.allowClockChange;
    // Without a given mode the field keeps its default instead of being stored as a choice.
    if (options.verifyMode) {
        job.verifyMode = *options.verifyMode == VerifyMode::Ranges ? "ranges" : "whole";
    }
    job.expectSignature = options.expectSignature;
    job.force = options.force;
    job.keepGoing = options.keepGoing;
    for (const ActionRequest& request : options.actions) {
        line::JobAction action;
        action.action = std::string(ActionName(request.kind));
        // One argument has two meanings: for an action that takes an input file it is a path,
        // stored relative to the job file's place; otherwise it is the values themselves. An empty
        // argument lands in `values` and leaves `file` empty, which is how FillJobSums knows to
        // pass the action over.
        if (line::TakesInputFile(request.kind) && !request.argument.empty()) {
            action.file = line::StoredJobPath(jobFile, request.argument);
        } else {
            action.values = request.argument;
        }
        job.actions.push_back(std::move(action));
    }
    if (options.serial) {
        // The braces fill JobSerial by position, so this order must follow the order of its
        // fields. An empty last field means that no memory was named for the number.
        job.serial = line::JobSerial{
            options.serial->address, options.serial->length, options.serial->start, options.serial->step,
            options.serialIn ? std::string(SerialMemoryName(*options.serialIn)) : ""};
    }
    job.journal = line::StoredJobPath(jobFile, options.journal);
    job.spool = line::StoredJobPath(jobFile, options.spool);
    job.database = StoredDatabase(jobFile, options.db);
    job.station = options.station;
    job.count = options.count;
    job.lot = options.lot;
    return job;
}

// Expects the job as JobFromOptions left it, with stored paths. On an error some actions may
// already have their sums, so a job that was refused must not be saved.
std::string FillJobSums(line::Job& job, const std::string& jobFile, const std::vector<FileRead>& reads) {
    for (line::JobAction& action : job.actions) {
        if (action.file.empty()) {
            continue;
        }
        // JobPath turns the stored path back into one that can be compared with the paths the
        // files were read by.
        const std::string path = line::JobPath(jobFile, action.file);
        for (const FileRead& read : reads) {
            // The loop goes on after a match on purpose, because a file may have been read more
            // than once. With two reads giving sums A and B, the first sets A and the second ends
            // in the error below.
            if (!line::SameFile(read.path, path)) {
                continue;
            }
            if (!action.sha256.empty() && read.sha256 != action.sha256) {
                return "файл " + path + " изменился, пока его читали; задание не записано";
            }
            action.sha256 = read.sha256;
        }
        // Still empty after all reads means that no matching read brought a sum; saving the job
        // now would leave this file without one.
        if (action.sha256.empty()) {
            return "файл " + path + " не прочитан целиком; задание не записано";
        }
    }
    return {};
}

JobOptions OptionsFromJob(const CliOptions& given, const line::LineEnvironment& environment) {
    JobOptions result;
    // Names are refused rather than ignored, so the operator learns that the option would have had
    // no effect on the job.
    for (const std::string& name : given.given) {
        if (std::find(kStationOptions.begin(), kStationOptions.end(), name) == kStationOptions.end()) {
            result.error = "--" + name + " не задаётся вместе с --job: задание менять нельзя";
            return result;
        }
    }
    const line::StationChoices choices{.adapters = given.adapters,
                                       .station = given.station,
                                       .count = given.count,
                                       .spool = given.spool,
                                       .database = given.db,
                                       .newLot = given.newLot};
    line::JobRequest fromJob = line::RequestFromJob(given.job, choices);
    // Runs only on a job that was read, and puts its error in the same field, so the one check
    // below covers both steps.
    if (fromJob.error.empty()) {
        fromJob.error = line::StationDatabaseFor(fromJob, choices, environment);
    }
    if (!fromJob.error.empty()) {
        result.error = fromJob.error;
        return result;
    }
    CliOptions& options = result.options;
    // Replaces just the PlanRequest part of the options. The command line's other fields stay at
    // their defaults until copied below, so a new station option needs both an entry in
    // kStationOptions and a line here. The copying comes second so that this assignment cannot
    // overwrite it.
    static_cast<line::PlanRequest&>(options) = std::move(fromJob.request);
    options.job = given.job;
    options.gang = given.gang;
    options.quiet = given.quiet;
    options.json = given.json;
    options.simulate = given.simulate;
    options.simulateChip = given.simulateChip;
    options.simulateLatencyMs = given.simulateLatencyMs;
    options.simulateFaultyEvery = given.simulateFaultyEvery;
    options.simulateSeed = given.simulateSeed;
    options.simulateEraseFailsEvery = given.simulateEraseFailsEvery;
    options.simulateAdapters = given.simulateAdapters;
    options.simulateRealTime = given.simulateRealTime;
    options.simulateConfig = given.simulateConfig;
    options.simulateBoardClock = given.simulateBoardClock;
    result.name = std::move(fromJob.name);
    result.identity = std::move(fromJob.identity);
    result.requireRelease = fromJob.requireRelease;
    result.job = std::move(fromJob.job);
    return result;
}

} // namespace strizh::cli
