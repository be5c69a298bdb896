#include "app/StationReport.h"

#include "shiftreport/ShiftReportFile.h"

#include <algorithm>
#include <filesystem>

namespace strizh::app {

std::string StationReportPath(const StationRunPlace& place, const std::string& date) {
    // A station's name may hold a slash; in the file name it must not open a folder.
    std::string station = place.station;
    std::replace_if(
        station.begin(), station.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
    // Absolute, so that the window says where it is whatever folder the program was started in.
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::absolute(place.jobFile, ignored).parent_path();
    return (folder / ("отчёт-" + station + "-" + date + ".html")).string();
}

StationReportOutcome WriteStationReport(const StationRunPlace& place, const std::string& date) {
    StationReportOutcome outcome;
    outcome.path = StationReportPath(place, date);
    if (place.database.empty()) {
        outcome.said = "Отчёт не записан: у задания нет базы данных, а отчёт строится по её записям";
        return outcome;
    }
    shiftreport::ShiftQuery query;
    query.station = place.station;
    // The record's times to the minute, "2026-12-18T09:58": the report's finest period.
    query.since = place.runStart.substr(0, 16);
    const shiftreport::ShiftReportResult result =
        shiftreport::WriteShiftReport(place.database, query, outcome.path);
    outcome.written = result.written;
    outcome.said =
        result.written ? "Отчёт за смену записан: " + outcome.path : "Отчёт не записан: " + result.error;
    return outcome;
}

} // namespace strizh::app
