/*
 * Turns one read of the production record into a text table, a JSON event line or an HTML page.
 * RunReport checks the options first, then opens the database, reads the figures once and hands
 * the same figures to each output that was asked for, so the outputs agree with each other. The
 * HTML file is written before anything goes to the console as a report, and a failed write ends
 * the run. ReportText and ReportEvent only format what they are given and touch neither the
 * database nor the console.
 */
#include "cli/ReportCommand.h"

#include "line/DatabaseOpen.h"
#include "line/Journal.h"
#include "production/DatabaseTarget.h"
#include "production/Schema.h"
#include "shiftreport/FiguresJson.h"
#include "shiftreport/ShiftReportFile.h"
#include "shiftreport/ShiftReportHtml.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace strizh::cli {
namespace {

// Pads to a width in characters, not bytes: station and chip names may be Cyrillic.
std::string Padded(const std::string& text, std::size_t width) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
    // characters: "День" is 8 bytes but 4 characters, and a width of 12 adds 8 spaces.
    std::size_t characters = 0;
    for (const char c : text) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    // Text that fills its column or overruns it is not cut; it gets one space, so that it never
    // runs into the next column.
    return text + std::string(characters < width ? width - characters : 1, ' ');
}

// The items must already be JSON text, because they are joined as they stand, without quoting. A
// size above 1 means something follows the opening bracket, so the first item gets no comma and an
// empty list gives "[]".
std::string Array(const std::vector<std::string>& items) {
    std::string text = "[";
    for (const std::string& item : items) {
        text += (text.size() > 1 ? "," : "") + item;
    }
    return text + "]";
}

// ", с 2026-12-15T08:00, до 2026-12-15T20:00, станция st-1": only what was asked for.
std::string Scope(const shiftreport::ShiftQuery& query) {
    std::string text;
    text += query.since.empty() ? "" : ", с " + query.since;
    text += query.until.empty() ? "" : ", до " + query.until;
    text += query.station.empty() ? "" : ", станция " + query.station;
    text += query.jobId.empty() ? "" : ", задание " + query.jobId;
    return text;
}

} // namespace

// Every path through this function ends the text with a line break; RunReport relies on that when
// it drops the last character.
std::string ReportText(const shiftreport::ShiftFigures& figures, const std::string& target) {
    const production::ProductionReport& report = figures.record;
    std::string text = "Отчёт производства: " + target + Scope(figures.query) + "\n";
    if (report.days.empty()) {
        text += "Микросхем нет\n";
    } else {
        text += Padded("День", 12) + Padded("Станция", 18) + Padded("Микросхема", 12) + "Годных  Брак\n";
        // The totals are summed from the rows as they are printed, so the closing line agrees with
        // the columns above it.
        std::int64_t passed = 0;
        std::int64_t failed = 0;
        for (const production::DayCount& day : report.days) {
            // The widths must stay equal to those of the heading; there "Годных" and its two
            // spaces make up the 8 characters of the passed column.
            text += Padded(day.day, 12) + Padded(day.station, 18) + Padded(day.chip, 12) +
                    Padded(std::to_string(day.passed), 8) + std::to_string(day.failed) + "\n";
            passed += day.passed;
            failed += day.failed;
        }
        text += "Итого: годных " + std::to_string(passed) + ", брак " + std::to_string(failed) + "\n";
    }
    for (const production::PoolUse& pool : report.pools) {
        text += "Серийные номера " + pool.spec + ": использовано " + std::to_string(pool.used.size());
        if (!pool.used.empty()) {
            text += " (" + production::NumberRanges(pool.used) + ")";
        }
        text += "; сожжено " + std::to_string(pool.burned.size());
        // The first number is led by a colon and the later ones by commas: 7 with no station and 9
        // at st-1 read ": 7, 9 (st-1)". With no burned numbers the string stays empty and only the
        // count 0 is shown.
        std::string burned;
        for (const production::BurnedNumber& number : pool.burned) {
            burned += (burned.empty() ? ": " : ", ") + std::to_string(number.value) +
                      (number.station.empty() ? "" : " (" + number.station + ")");
        }
        text += burned;
        if (!pool.conflicts.empty()) {
            text += "; на двух микросхемах один номер: " + std::to_string(pool.conflicts.size()) + " (" +
                    production::NumberRanges(pool.conflicts) + ")";
        }
        text += "\n";
    }
    if (!report.releases.empty()) {
        text += "Выпущенные задания:\n";
        for (const production::Release& release : report.releases) {
            text += "  " + release.job + "  «" + release.name + "», " + release.time + ", " + release.user + "\n";
        }
    }
    return text;
}

// The object is built from the inside out: each row becomes the text of a JsonLine of its own,
// Array joins the rows, and addRaw sets the result in place unquoted.
JsonLine ReportEvent(const shiftreport::ShiftFigures& figures, const std::string& target) {
    const production::ProductionReport& report = figures.record;
    std::vector<std::string> days;
    for (const production::DayCount& day : report.days) {
        days.push_back(JsonLine()
                           .add("day", day.day)
                           .add("station", day.station)
                           .add("chip", day.chip)
                           .add("passed", day.passed)
                           .add("failed", day.failed)
                           .text());
    }
    std::vector<std::string> pools;
    for (const production::PoolUse& pool : report.pools) {
        // Each used number is listed separately here, while the text report shortens them with
        // NumberRanges.
        std::vector<std::string> used;
        for (const std::int64_t value : pool.used) {
            used.push_back(std::to_string(value));
        }
        std::vector<std::string> burned;
        for (const production::BurnedNumber& number : pool.burned) {
            burned.push_back(JsonLine()
                                 .add("serial", number.value)
                                 .add("station", number.station)
                                 .add("time", number.time)
                                 .text());
        }
        // Only the count of conflicting numbers goes into the event; the text report also names
        // them.
        pools.push_back(JsonLine()
                            .add("spec", pool.spec)
                            .addRaw("used", Array(used))
                            .addRaw("burned", Array(burned))
                            .add("conflicts", static_cast<int>(pool.conflicts.size()))
                            .text());
    }
    std::vector<std::string> releases;
    for (const production::Release& release : report.releases) {
        releases.push_back(JsonLine()
                               .add("job", release.job)
                               .add("name", release.name)
                               .add("time", release.time)
                               .add("user", release.user)
                               .text());
    }
    JsonLine line;
    line.add("event", "report").add("target", target).add("since", figures.query.since);
    line.addRaw("days", Array(days)).addRaw("pools", Array(pools)).addRaw("releases", Array(releases));
    // These figures land at the top level, beside the keys added above, so the names FiguresJson
    // uses have to stay distinct from those.
    const nlohmann::ordered_json shift = shiftreport::FiguresJson(figures);
    for (const auto& [key, value] : shift.items()) {
        // An indent of -1 keeps the value on one line. By default dump throws on text that is not
        // valid UTF-8; the replace handler substitutes a replacement character instead, so one bad
        // name does not cost the whole report.
        line.addRaw(key, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
    return line;
}

int RunReport(const CliOptions& options, Console& console, const CliEnvironment& environment) {
    if (options.db.empty()) {
        console.error("--report читает базу данных: укажите --db БАЗА");
        return kExitUsage;
    }
    // A report never drives a chip, so options that belong to programming are refused instead of
    // being silently ignored.
    if (!options.actions.empty() || !options.chip.empty() || options.repeat) {
        console.error("--report не выполняет действий с микросхемой: уберите их из командной строки");
        return kExitUsage;
    }
    // Messages and outputs show this form of the target, because the full one may hold a password.
    const std::string shown = production::RedactedTarget(options.db);
    if (const std::string problem = production::TargetProblem(options.db); !problem.empty()) {
        console.error(problem);
        return kExitUsage;
    }
    // A target that is not PostgreSQL is a path, so a mistyped name is reported here, before any
    // attempt to open it.
    if (!production::IsPostgresTarget(options.db) && !std::filesystem::exists(options.db)) {
        console.error("нет базы данных " + shown);
        return kExitUsage;
    }
    const shiftreport::ShiftQuery query{options.since, options.until, options.station, options.jobId};
    if (const std::string problem = shiftreport::QueryProblem(query); !problem.empty()) {
        console.error(problem);
        return kExitUsage;
    }
    try {
        auto database = line::OpenWithSchema(options.db, environment);
        const shiftreport::ShiftFigures figures = shiftreport::ReadShiftFigures(*database, query);
        if (!options.html.empty()) {
            const std::string page = shiftreport::ShiftReportHtml(
                figures, shown,
                line::IsoTimestamp(environment.wallClock ? environment.wallClock()
                                                         : std::chrono::system_clock::now()));
            // Returning here keeps a failed write from being followed by an event or a table that
            // looks like success.
            if (const std::string problem = shiftreport::WriteWhole(options.html, page); !problem.empty()) {
                console.error(problem);
                return kExitUsage;
            }
            console.notice("Отчёт записан в " + options.html +
                           (figures.empty() ? " (за период записей нет)" : ""));
        }
        // With --json the event is sent whether or not a page was written, and names the page if
        // there is one. Without it, the table is printed only when no page takes its place.
        if (console.json()) {
            JsonLine event = ReportEvent(figures, shown);
            if (!options.html.empty()) {
                event.add("html", options.html);
            }
            console.event(event);
        } else if (options.html.empty()) {
            std::string text = ReportText(figures, shown);
            text.pop_back(); // the console ends the line
            console.data(text);
        }
        return kExitOk;
    } catch (const production::NewerSchemaError& error) {
        console.error("база данных " + shown + ": " + error.what());
    } catch (const production::DatabaseError& error) {
        // A database error may quote the connection string, so the password is taken out of its
        // text before it is shown.
        console.error("база данных " + shown +
                      " не читается: " + production::WithoutPassword(error.what(), options.db));
    }
    // Both kinds of database failure end up here and share the exit code of a wrong command line.
    return kExitUsage;
}

} // namespace strizh::cli
