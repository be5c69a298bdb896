/*
 * Decides whether a job may start on this station, before a chip is taken. FindStationDatabase
 * settles which database is the station's own, and SameDatabase holds the one the job names
 * against it. PassJobGate then takes the job with its database already resolved, checks the
 * release, records a new lot when asked and counts the lot's good chips. Failures come back as
 * Russian text for the operator, with database targets redacted before they enter a message.
 */
#include "line/JobGate.h"

#include "line/DatabaseOpen.h"
#include "line/JobFile.h"
#include "line/Journal.h"
#include "line/StationConfig.h"
#include "line/SystemUser.h"
#include "production/DatabaseTarget.h"
#include "production/Releases.h"
#include "production/Schema.h"

#include <chrono>
#include <filesystem>

namespace strizh::line {
namespace {

// The identity stands beside the name because two versions of a job can share a name but differ in
// their bytes.
std::string Identified(const JobToRun& job) {
    return "«" + job.name + "» (" + job.identity + ")";
}

} // namespace

// The settings are read even when a database is given, since the given one has to be checked
// against them. Settings that give an error therefore stop the station whatever --db says.
StationDatabase FindStationDatabase(const std::string& given, const LineEnvironment& environment) {
    StationDatabase found;
    const StationConfigRead settings =
        ReadStationConfig(environment.stationConfig.empty() ? kStationConfigPath : environment.stationConfig);
    if (!settings.error.empty()) {
        found.error = settings.error;
        return found;
    }
    if (settings.config) {
        found.target = settings.config->database;
        found.station = settings.config->station;
    }
    // The given target must have the same identity as the one in the settings, but once accepted
    // its own spelling is used from here on. When the settings name no database, the given one is
    // taken without a comparison, and the station name from the settings stays.
    if (!given.empty()) {
        if (!found.target.empty() &&
            production::TargetIdentity(given) != production::TargetIdentity(found.target)) {
            found.error =
                "--db " + production::RedactedTarget(given) + " — не база этой станции (" +
                production::RedactedTarget(found.target) + " в " +
                (environment.stationConfig.empty() ? kStationConfigPath : environment.stationConfig) + ")";
            return found;
        }
        found.target = given;
    }
    return found;
}

std::string SameDatabase(const std::string& station, const std::string& jobDatabase,
                         const LineEnvironment& environment) {
    // The cheap comparison comes first and opens nothing. An empty side means there is nothing to
    // contradict: a bench, or a job that names no database.
    if (jobDatabase.empty() || station.empty() ||
        production::TargetIdentity(station) == production::TargetIdentity(jobDatabase)) {
        return {};
    }
    // Two ways of writing one server (another user, say): the database's own identity tells.
    try {
        // Both databases are opened just to compare the identities they hold. An error from either
        // proves nothing about sameness, so the handlers below are empty and control falls through
        // to the refusal.
        auto ours = OpenWithSchema(station, environment);
        auto theirs = OpenWithSchema(jobDatabase, environment);
        if (production::DatabaseIdentity(*ours) == production::DatabaseIdentity(*theirs)) {
            return {};
        }
    } catch (const production::DatabaseError&) {
    } catch (const production::NewerSchemaError&) {
    }
    return "задание называет базу данных " + production::RedactedTarget(jobDatabase) +
           ", а у станции своя — " + production::RedactedTarget(station) + ": задание не для этой станции";
}

std::string LotText(long good, long size) {
    return "Партия " + std::to_string(good) + " из " + std::to_string(size);
}

// The status starts as Refused, so each early return below needs to set no more than a message.
// Open and LotComplete are set explicitly, after the checks that lead to them.
GateResult PassJobGate(const JobToRun& job, const LineEnvironment& environment) {
    GateResult result;
    const std::string shown = production::RedactedTarget(job.database);
    std::unique_ptr<production::Database> database;
    try {
        // The database is opened for two purposes: to look up a release or to keep a lot. A job
        // with neither need passes without touching the database it names, and the pointer stays
        // null, which later sends lot counting to the journal.
        if (job.requireRelease || (!job.database.empty() && (job.lot || job.newLot))) {
            if (const std::string problem = production::TargetProblem(job.database); !problem.empty()) {
                result.message = problem;
                return result;
            }
            if (job.requireRelease && !production::IsPostgresTarget(job.database) &&
                !std::filesystem::exists(job.database)) {
                // Opening it would make an empty one, which releases nothing.
                result.message = "задание " + Identified(job) + " не выпущено: базы данных " + shown + " нет";
                return result;
            }
            database = OpenWithSchema(job.database, environment);
        }
        // The pointer is set whenever a release is required, because the block above either opened
        // the database or returned. The lookup goes by identity, so an edited job file does not
        // inherit the release of its earlier bytes.
        if (job.requireRelease && !production::FindRelease(*database, job.identity)) {
            result.message = "задание " + Identified(job) + " не выпущено в базе данных " + shown +
                             ": станция выполняет только выпущенные задания; изменённое задание — другое "
                             "задание, его выпускает инженер (strizh-cli --release-job)";
            return result;
        }
        if (job.newLot && !job.lot) {
            result.message = "--new-lot: у задания " + Identified(job) + " нет партии (поле «lot»)";
            return result;
        }
        if (!job.lot) {
            result.status = GateStatus::Open;
            return result;
        }
        const std::string user = SystemUserName();
        if (database) {
            // The start is recorded before the count is taken, so that the number returned belongs
            // to the lot just begun and not to the one before it.
            if (job.newLot) {
                production::RecordLotStart(*database, job.identity, user, "");
                result.lotStarted = true;
            }
            result.lotGood = static_cast<long>(production::GoodChipsInLot(*database, job.identity));
        } else {
            // This branch is reached when the job names no database, so the journal is the one
            // place left to count from. Without it the lot would have no known position, and the
            // job is refused rather than started from zero.
            if (job.journal.empty()) {
                result.message = "у задания " + Identified(job) +
                                 " партия, но нет ни базы данных, ни журнала: партию не по чему считать";
                return result;
            }
            JournalFile journal(job.journal);
            if (const std::string refused = journal.check(); !refused.empty()) {
                result.message = refused;
                return result;
            }
            // Good chips are matched to a lot by the job's identity, which a journal with other
            // columns does not carry in its rows.
            if (journal.columns() != JournalColumns::ToJob) {
                result.message =
                    "журнал " + job.journal +
                    " начат прежней версией программы, его строки не называют задание: партию по "
                    "нему не счесть; укажите новый файл журнала";
                return result;
            }
            if (job.newLot) {
                const std::string time = IsoTimestamp(
                    environment.wallClock ? environment.wallClock() : std::chrono::system_clock::now());
                // A start that could not be written refuses the job: going on would count the new
                // chips into the previous lot.
                if (const std::error_code error =
                        RecordJournalLotStart(job.journal, job.identity, user, time)) {
                    result.message =
                        "новая партия не записана в " + LotStartsPath(job.journal) + ": " + error.message();
                    return result;
                }
                result.lotStarted = true;
            }
            result.lotGood = GoodChipsInJournalLot(job.journal, job.identity);
        }
    } catch (const production::NewerSchemaError& error) {
        result.message = "база данных " + shown + ": " + error.what();
        return result;
    } catch (const production::DatabaseError& error) {
        result.message =
            "база данных " + shown + ": " + production::WithoutPassword(error.what(), job.database);
        return result;
    }
    // Reaching the size is enough. With a lot of 10, a count of 10 or 11 is complete, while 7
    // opens the line with "Партия 7 из 10". A fresh lot counted at 0 gives "Новая партия. Партия 0
    // из 10".
    if (result.lotGood >= *job.lot) {
        result.status = GateStatus::LotComplete;
        result.message = "Партия завершена: " + std::to_string(result.lotGood) + " из " +
                         std::to_string(*job.lot) + " годных; новую партию начинает инженер (--new-lot)";
        return result;
    }
    result.status = GateStatus::Open;
    result.message =
        (result.lotStarted ? "Новая партия. " : std::string()) + LotText(result.lotGood, *job.lot);
    return result;
}

} // namespace strizh::line
