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
constexpr std::array<std::string_view, 17> kStationOptions = {
    "job",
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

// One file however its path was written: "./rel/fw.hex" and "rel/fw.hex" are the same.
bool SameFile(const std::string& a, const std::string& b) {
    return std::filesystem::absolute(a).lexically_normal() == std::filesystem::absolute(b).lexically_normal();
}

bool TakesInputFile(ActionKind kind) {
    if (kind == ActionKind::Program) {
        return true;
    }
    return MemoryOf(kind).has_value() && !IsRead(kind);
}

std::optional<ActionKind> ActionByName(std::string_view name) {
    for (int kind = 0; kind <= static_cast<int>(ActionKind::Program); ++kind) {
        if (ActionName(static_cast<ActionKind>(kind)) == name) {
            return static_cast<ActionKind>(kind);
        }
    }
    return std::nullopt;
}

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

std::string OpenedDatabase(const std::string& jobFile, const std::string& stored) {
    return production::IsPostgresTarget(stored) ? stored : line::JobPath(jobFile, stored);
}

// The target, the chip's clock permission and the verify mode of a job, onto the options of its run.
// Until the command line sets them, a job that names one is refused rather than run without it.
std::string MapStationChoices(const line::Job& job, CliOptions& options) {
    // The job file's reader has already refused any other target or verify mode.
    options.target = job.target;
    options.boardClock = job.boardClock;
    options.allowClockChange = job.allowClockChange;
    if (job.verifyMode == "ranges") {
        options.verifyMode = VerifyMode::Ranges;
    } else if (job.verifyMode == "whole") {
        options.verifyMode = VerifyMode::Whole;
    }
    return {};
}

} // namespace

line::Job JobFromOptions(const CliOptions& options, const std::string& jobFile, std::string& error) {
    for (const std::string& name : options.given) {
        if (std::find(kNotInJob.begin(), kNotInJob.end(), name) != kNotInJob.end()) {
            error = "--save-job: --" + name + " задаётся при запуске задания, а не в нём";
            return {};
        }
    }
    if (!options.job.empty()) {
        error = "--save-job и --job вместе не задаются";
        return {};
    }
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
    if (options.verifyMode) {
        job.verifyMode = *options.verifyMode == VerifyMode::Ranges ? "ranges" : "whole";
    }
    job.expectSignature = options.expectSignature;
    job.force = options.force;
    job.keepGoing = options.keepGoing;
    for (const ActionRequest& request : options.actions) {
        line::JobAction action;
        action.action = std::string(ActionName(request.kind));
        if (TakesInputFile(request.kind) && !request.argument.empty()) {
            action.file = line::StoredJobPath(jobFile, request.argument);
        } else {
            action.values = request.argument;
        }
        job.actions.push_back(std::move(action));
    }
    if (options.serial) {
        job.serial = line::JobSerial{
            options.serial->address, options.serial->length, options.serial->start, options.serial->step,
            options.serialIn ? std::string(SerialMemoryName(*options.serialIn)) : ""};
    }
    job.journal = line::StoredJobPath(jobFile, options.journal);
    job.spool = line::StoredJobPath(jobFile, options.spool);
    job.database = StoredDatabase(jobFile, options.db);
    job.station = options.station;
    job.count = options.count;
    return job;
}

std::string FillJobSums(line::Job& job, const std::string& jobFile, const std::vector<FileRead>& reads) {
    for (line::JobAction& action : job.actions) {
        if (action.file.empty()) {
            continue;
        }
        const std::string path = line::JobPath(jobFile, action.file);
        for (const FileRead& read : reads) {
            if (!SameFile(read.path, path)) {
                continue;
            }
            if (!action.sha256.empty() && read.sha256 != action.sha256) {
                return "файл " + path + " изменился, пока его читали; задание не записано";
            }
            action.sha256 = read.sha256;
        }
        if (action.sha256.empty()) {
            return "файл " + path + " не прочитан целиком; задание не записано";
        }
    }
    return {};
}

JobOptions OptionsFromJob(const CliOptions& given) {
    JobOptions result;
    for (const std::string& name : given.given) {
        if (std::find(kStationOptions.begin(), kStationOptions.end(), name) == kStationOptions.end()) {
            result.error = "--" + name + " не задаётся вместе с --job: задание менять нельзя";
            return result;
        }
    }
    const std::string& jobFile = given.job;
    line::JobRead read = line::ReadJobFile(jobFile);
    if (!read.job) {
        result.error = read.error;
        return result;
    }
    const line::Job& job = *read.job;
    CliOptions& options = result.options;
    options.chip = job.chip;
    options.isp = job.isp;
    options.clk = job.clk;
    options.expectSignature = job.expectSignature;
    options.force = job.force;
    options.keepGoing = job.keepGoing;
    for (const line::JobAction& action : job.actions) {
        const std::optional<ActionKind> kind = ActionByName(action.action);
        if (!kind) {
            result.error = "файл задания " + jobFile + ": неизвестное действие «" + action.action + "»";
            return result;
        }
        if (!action.file.empty() && !TakesInputFile(*kind)) {
            result.error = "файл задания " + jobFile + ": действие «" + action.action + "» не читает файл";
            return result;
        }
        options.actions.push_back(
            {*kind, action.file.empty() ? action.values : line::JobPath(jobFile, action.file)});
    }
    if (job.serial) {
        options.serial =
            line::SerialSpec{job.serial->address, job.serial->length, job.serial->start, job.serial->step};
        if (job.serial->memory == "eeprom") {
            options.serialIn = SerialMemory::Eeprom;
        } else if (job.serial->memory == "userpage") {
            options.serialIn = SerialMemory::UserPage;
        } else if (job.serial->memory == "flash") {
            options.serialIn = SerialMemory::Flash;
        }
    }
    options.journal = line::JobPath(jobFile, job.journal);
    options.spool = given.spool.empty() ? line::JobPath(jobFile, job.spool) : given.spool;
    options.db = OpenedDatabase(jobFile, job.database);
    options.station = given.station.empty() ? job.station : given.station;
    options.count = job.count;
    if (given.count) {
        if (job.count && *given.count > *job.count) {
            result.error = "--count не может быть больше, чем в задании (" + std::to_string(*job.count) + ")";
            return result;
        }
        options.count = given.count;
    }
    if (std::string error = MapStationChoices(job, options); !error.empty()) {
        result.error = "файл задания " + jobFile + ": " + error;
        return result;
    }
    // A job is a production line: chip after chip until its count or a stop.
    options.repeat = true;
    options.job = given.job;
    options.adapters = given.adapters;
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
    result.name = line::JobDisplayName(job, jobFile);
    result.job = std::move(read.job);
    return result;
}

std::string CheckJobSums(const line::Job& job, const std::string& jobFile,
                         const std::vector<FileRead>& reads) {
    for (const line::JobAction& action : job.actions) {
        if (action.file.empty()) {
            continue;
        }
        const std::string path = line::JobPath(jobFile, action.file);
        bool read = false;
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
        if (!read) {
            return "файл " + path + " не прочитан целиком; ничего не запрограммировано";
        }
    }
    return {};
}

} // namespace strizh::cli
