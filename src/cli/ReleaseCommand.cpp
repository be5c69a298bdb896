/*
 * Records a job file as released in the production database. The job is read first, then the
 * target is chosen and checked, and only then is the database opened and the release written under
 * the identity of the job file. Refusals and database errors are printed and end in kExitUsage.
 */
#include "cli/ReleaseCommand.h"

#include "line/DatabaseOpen.h"
#include "line/JobFile.h"
#include "line/StationConfig.h"
#include "line/SystemUser.h"
#include "production/DatabaseTarget.h"
#include "production/Releases.h"
#include "production/Schema.h"

#include <filesystem>

namespace strizh::cli {

int RunRelease(const CliOptions& options, Console& console, const CliEnvironment& environment) {
    const line::JobRead read = line::ReadJobFile(options.releaseJob);
    if (!read.job) {
        console.error(read.error + "; такое задание не выпускается");
        return kExitUsage;
    }
    // A database given in the options wins, and the station's configuration is then not read at
    // all, so an error in it cannot stop the release.
    std::string target = options.db;
    if (target.empty()) {
        // The station's own database, where the administrator named one.
        const line::StationConfigRead station = line::ReadStationConfig(
            environment.stationConfig.empty() ? line::kStationConfigPath : environment.stationConfig);
        if (!station.error.empty()) {
            console.error(station.error);
            return kExitUsage;
        }
        // A configuration that is absent, or names no database, is no error here; the empty target
        // is caught by the next check.
        if (station.config && !station.config->database.empty()) {
            target = station.config->database;
        }
    }
    if (target.empty()) {
        console.error("--release-job записывает выпуск в базу данных производства: укажите --db БАЗА");
        return kExitUsage;
    }
    // Messages use this text, because the target itself may hold a password.
    const std::string shown = production::RedactedTarget(target);
    if (const std::string problem = production::TargetProblem(target); !problem.empty()) {
        console.error(problem);
        return kExitUsage;
    }
    // A server target is not a path, so only a file is looked for. An empty file passes, which is
    // how a new database is begun.
    if (!production::IsPostgresTarget(target) && !std::filesystem::exists(target)) {
        // A release goes into the database the stations use; a mistyped file name would make a new one.
        console.error("нет базы данных " + shown +
                      ": выпуск пишется в базу, с которой работают станции; новую базу SQLite начинает "
                      "пустой файл (touch " + shown + ")");
        return kExitUsage;
    }
    const std::string name = line::JobDisplayName(*read.job, options.releaseJob);
    try {
        // Opening stands inside the try together with recording, so a failure of either reaches
        // the handlers below.
        auto database = line::OpenWithSchema(target, environment);
        // `recorded` is false when the job was released before. The message then shows the name
        // kept in the release, which may differ from this file's present one, and the command
        // still succeeds, so it can be repeated.
        const production::ReleaseResult result =
            production::RecordRelease(*database, read.identity, name, line::SystemUserName());
        const production::Release& release = result.release;
        if (console.json()) {
            console.event(JsonLine()
                              .add("event", "release")
                              .add("job", release.job)
                              .add("name", release.name)
                              .add("time", release.time)
                              .add("user", release.user)
                              .add("new", result.recorded));
        } else {
            console.data((result.recorded ? "Задание «" + name + "» выпущено: "
                                          : "Задание «" + release.name + "» уже выпущено: ") +
                         release.job + " (" + release.time + ", " + release.user + ")");
        }
        return kExitOk;
    } catch (const production::NewerSchemaError& error) {
        // This handler must stay ahead of the one for DatabaseError, which would take the error
        // first if it is the base type.
        console.error("база данных " + shown + ": " + error.what());
    } catch (const production::DatabaseError& error) {
        // The database's own message may repeat the connection target, so the password is taken
        // out before printing.
        console.error("база данных " + shown + ": " + production::WithoutPassword(error.what(), target));
    }
    return kExitUsage;
}

} // namespace strizh::cli
