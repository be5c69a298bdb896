/*
 * Produces the report in one pass: check the query, read the figures, render the HTML, write the
 * file. The overload that takes an address checks it, opens the database, prepares its tables and
 * passes on to the overload that takes an open one. Problems with the query, the database or the
 * file come back as text in result.error, and an empty error is what marks the report as written.
 */
#include "shiftreport/ShiftReportFile.h"

#include "production/DatabaseTarget.h"
#include "production/Schema.h"
#include "shiftreport/ShiftReportHtml.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace strizh::shiftreport {
namespace {

std::string LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> text{};
    // The result, such as 2026-12-15T10:23:45+0300, has 24 characters and fits the 32 with its
    // closing zero.
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &local);
    return text.data();
}

// Why a file could not be written, in the words of the person who will read it.
std::string Reason(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "нет такой папки";
    case EACCES:
    case EPERM:
        return "нет права записи в эту папку";
    case ENOSPC:
    case EDQUOT:
        return "на диске нет места";
    case EROFS:
        return "диск только для чтения";
    case EISDIR:
        return "это папка, а не файл";
    default:
        return std::strerror(error);
    }
}

} // namespace

std::string WriteWhole(const std::string& path, const std::string& text) {
    // The temporary file lies in the same folder, so that the rename need not cross file systems.
    // The process id keeps two programs writing the same report from sharing it.
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file.is_open()) {
            return "не удаётся записать отчёт " + path + ": " + Reason(errno);
        }
        file << text;
        // Flushing brings a failed write to light before the check; otherwise it might show only
        // when the stream closes. The block's end closes the file ahead of the rename.
        file.flush();
        if (!file.good()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return "не удаётся записать отчёт " + path + ": " + Reason(ENOSPC);
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return "не удаётся записать отчёт " + path + ": " + Reason(error.value());
    }
    return {};
}

ShiftReportResult WriteShiftReport(production::Database& database, const ShiftQuery& query,
                                   const std::string& path, const std::string& target) {
    ShiftReportResult result;
    if (const std::string problem = QueryProblem(query); !problem.empty()) {
        result.error = problem;
        return result;
    }
    try {
        result.figures = ReadShiftFigures(database, query);
    } catch (const production::DatabaseError& error) {
        result.error = "база данных " + target + " не читается: " + error.what();
        return result;
    }
    const std::string html = ShiftReportHtml(result.figures, target, LocalNow());
    // The figures are already in the result, so they reach the caller even when the file cannot be
    // written.
    result.error = WriteWhole(path, html);
    result.written = result.error.empty();
    result.bytes = result.written ? html.size() : 0;
    return result;
}

ShiftReportResult WriteShiftReport(const std::string& database, const ShiftQuery& query,
                                   const std::string& path) {
    const std::string shown = production::RedactedTarget(database);
    ShiftReportResult result;
    if (const std::string problem = production::TargetProblem(database); !problem.empty()) {
        result.error = problem;
        return result;
    }
    // A mistyped SQLite path ends here, before OpenDatabase and PrepareSchema are reached.
    if (!production::IsPostgresTarget(database) && !std::filesystem::exists(database)) {
        result.error = "нет базы данных " + shown;
        return result;
    }
    try {
        auto opened = production::OpenDatabase(database);
        production::PrepareSchema(*opened);
        result = WriteShiftReport(*opened, query, path, shown);
        // The inner call catches read errors itself and puts the database's own words into error,
        // so the password has to be taken out here as well as in the handler below.
        result.error = production::WithoutPassword(result.error, database);
    } catch (const production::NewerSchemaError& error) {
        // Handlers are tried in order; standing ahead of DatabaseError, this one keeps its own
        // wording.
        result.error = "база данных " + shown + ": " + error.what();
    } catch (const production::DatabaseError& error) {
        result.error =
            "база данных " + shown + " не читается: " + production::WithoutPassword(error.what(), database);
    }
    return result;
}

} // namespace strizh::shiftreport
