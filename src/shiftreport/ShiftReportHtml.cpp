/*
 * Turns the figures of a period into one self-contained HTML page, returned as a string.
 * ShiftReportHtml writes the head, then the sections, then the same figures as JSON, and last
 * Chart.js and the drawing script. The section builders share no state: each takes the whole
 * ShiftFigures and returns finished markup put together from the small cell, header and canvas
 * helpers. Text from the figures is escaped by HtmlText, mostly through Cell, while the JSON goes
 * through ScriptSafe, because a script element follows other rules than the body.
 */
#include "shiftreport/ShiftReportHtml.h"

#include "shiftreport/ActionWords.h"
#include "shiftreport/ChartsScript.h"
#include "shiftreport/FiguresJson.h"
#include "shiftreport/RussianFormat.h"

#include <initializer_list>

namespace strizh::shiftreport {
namespace {

// Nothing outside the file may be fetched: no address to follow, so the file opens the same anywhere.
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:">
<meta name="viewport" content="width=device-width, initial-scale=1">
)";

// Chart.js sizes a responsive canvas from its container, so .chart must keep its relative position
// and its fixed height; print gets a lower one. In print a long table may split between rows but
// not inside a row.
constexpr std::string_view kStyle = R"(<style>
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 1.5em auto; max-width: 72em; color: #222; padding: 0 1em; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { font-size: 1.25em; margin-top: 1.8em; border-bottom: 1px solid #ccc; padding-bottom: 0.2em; }
h3 { font-size: 1.05em; }
.about { color: #555; margin: 0.2em 0; }
.total { font-size: 1.15em; margin: 0.8em 0; }
.empty { font-size: 1.2em; margin: 2em 0; padding: 1em; background: #f3f3f3; }
.none { color: #555; font-style: italic; }
.chart { position: relative; height: 320px; margin: 1em 0; }
table { border-collapse: collapse; margin: 0.8em 0; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.n { text-align: right; white-space: nowrap; }
td.ranges { max-width: 36em; overflow-wrap: anywhere; }
.twice, .twice td { color: #c00000; font-weight: bold; }
pre.licence { font-size: 0.75em; color: #555; white-space: pre-wrap; }
#self-check { display: none; }
@media print {
  body { max-width: none; margin: 0; }
  .chart { height: 260px; }
  section { break-inside: avoid-page; }
  table { break-inside: auto; }
  tr { break-inside: avoid; }
}
</style>
)";

// Takes raw text and escapes it here. Text escaped beforehand would show its entities, "&" turning
// into "&amp;amp;".
std::string Cell(const std::string& text) {
    return "<td>" + HtmlText(text) + "</td>";
}

std::string Number(std::int64_t value) {
    return "<td class=\"n\">" + CountText(value) + "</td>";
}

// Leaves tbody open: the caller adds the rows and then closes both tbody and table. The names go
// in unescaped, so they must be literals free of HTML's special characters, and their number and
// order must match the cells of each row.
std::string Header(std::initializer_list<const char*> names) {
    std::string text = "<thead><tr>";
    for (const char* name : names) {
        text += "<th>" + std::string(name) + "</th>";
    }
    return text + "</tr></thead>\n<tbody>\n";
}

std::string Canvas(const char* id) {
    return "<div class=\"chart\"><canvas id=\"" + std::string(id) + "\"></canvas></div>\n";
}

// One row for both yield tables: five cells without the adapter, six with it, which must agree
// with the Header of the table. The total is added up here, so 97 passed and 3 failed show 100.
std::string YieldRow(const YieldCount& count, bool withAdapter) {
    return "<tr>" + Cell(count.station) +
           (withAdapter ? Cell(count.adapter.empty() ? "—" : count.adapter) : "") + Number(count.passed) +
           Number(count.failed) + Number(count.passed + count.failed) + "<td class=\"n\">" +
           YieldText(count.passed, count.failed) + "</td></tr>\n";
}

// The two bounds are independent: both give "с … до …", one alone gives its half, and the space
// before "до" is put in only when a start stands before it. The result is plain text, so callers
// escape it.
std::string PeriodText(const ShiftQuery& query) {
    if (query.since.empty() && query.until.empty()) {
        return "весь период записей";
    }
    std::string text;
    if (!query.since.empty()) {
        text += "с " + TimeText(query.since);
    }
    if (!query.until.empty()) {
        text += std::string(text.empty() ? "" : " ") + "до " + TimeText(query.until);
    }
    return text;
}

std::string HoursSection(const ShiftFigures& figures) {
    std::string html = "<section>\n<h2>Микросхемы по часам</h2>\n" + Canvas("chart-hours");
    html += "<table id=\"table-hours\">" + Header({"Час", "Станция", "Годных", "Брак", "Всего"});
    for (const HourCount& hour : figures.hours) {
        html += "<tr>" + Cell(TimeText(hour.hour)) + Cell(hour.station) + Number(hour.passed) +
                Number(hour.failed) + Number(hour.passed + hour.failed) + "</tr>\n";
    }
    return html + "</tbody></table>\n</section>\n";
}

std::string OutagesSection(const ShiftFigures& figures) {
    std::string html = "<section>\n<h2>Связь с базой данных</h2>\n";
    // One sentence replaces the section only when both lists are empty. With either filled, both
    // tables are written, and the empty one stays a header without rows.
    if (figures.outages.empty() && figures.replays.empty()) {
        return html +
               "<p class=\"none\">Перерывов связи с базой данных и дозаписи из буфера в записях нет.</p>\n"
               "</section>\n";
    }
    html += Canvas("chart-outages");
    html += "<h3>Перерывы связи</h3>\n";
    html += "<table id=\"table-outages\">" + Header({"Станция", "База недоступна с", "Доступна снова"});
    for (const Outage& outage : figures.outages) {
        html += "<tr>" + Cell(outage.station) + Cell(TimeText(outage.from)) +
                Cell(outage.to.empty() ? "не восстановлена" : TimeText(outage.to)) + "</tr>\n";
    }
    html += "</tbody></table>\n<h3>Дозапись из буфера</h3>\n";
    html += "<table id=\"table-replays\">" + Header({"Станция", "Когда", "Записей"});
    for (const Replay& replay : figures.replays) {
        html +=
            "<tr>" + Cell(replay.station) + Cell(TimeText(replay.time)) + Number(replay.records) + "</tr>\n";
    }
    return html + "</tbody></table>\n</section>\n";
}

std::string YieldSections(const ShiftFigures& figures) {
    std::string html = "<section>\n<h2>Выход годных по станциям</h2>\n" + Canvas("chart-stations");
    html += "<table id=\"table-stations\">" + Header({"Станция", "Годных", "Брак", "Всего", "Выход годных"});
    for (const YieldCount& station : figures.stations) {
        html += YieldRow(station, false);
    }
    html += "</tbody></table>\n</section>\n";
    html += "<section>\n<h2>Выход годных по адаптерам</h2>\n" + Canvas("chart-adapters");
    html += "<table id=\"table-adapters\">" +
            Header({"Станция", "Адаптер", "Годных", "Брак", "Всего", "Выход годных"});
    for (const YieldCount& adapter : figures.adapters) {
        html += YieldRow(adapter, true);
    }
    return html + "</tbody></table>\n</section>\n";
}

std::string FailuresSection(const ShiftFigures& figures) {
    std::string html = "<section>\n<h2>Брак по действиям</h2>\n";
    if (figures.failures.empty()) {
        return html + "<p class=\"none\">Брака нет.</p>\n</section>\n";
    }
    html += Canvas("chart-failures");
    html += "<table id=\"table-failures\">" + Header({"Станция", "Причина брака", "Микросхем"});
    for (const FailureCount& failure : figures.failures) {
        html += "<tr>" + Cell(failure.station) + Cell(FailureWords(failure)) + Number(failure.chips) +
                "</tr>\n";
    }
    return html + "</tbody></table>\n</section>\n";
}

std::string LotsSection(const ShiftFigures& figures) {
    std::string html = "<section>\n<h2>Партии</h2>\n";
    if (figures.lots.empty()) {
        return html + "<p class=\"none\">Выпущенных заданий и партий в записях нет.</p>\n</section>\n";
    }
    html += Canvas("chart-lots");
    html += "<table id=\"table-lots\">" + Header({"Задание", "Название", "Выпущено", "Кем", "Годных"});
    for (const Lot& lot : figures.lots) {
        html += "<tr>" + Cell(lot.identity.substr(0, 8)) + Cell(lot.name) + Cell(TimeText(lot.released)) +
                Cell(lot.releasedBy) + Number(lot.good) + "</tr>\n";
    }
    return html + "</tbody></table>\n</section>\n";
}

std::string SerialsSection(const ShiftFigures& figures) {
    std::string html = "<section>\n<h2>Серийные номера</h2>\n";
    if (figures.pools.empty() && figures.duplicates.empty()) {
        return html + "<p class=\"none\">Серийные номера не выдавались.</p>\n</section>\n";
    }
    if (!figures.pools.empty()) {
        html += Canvas("chart-serials");
        html += "<table id=\"table-serials\">" +
                Header({"Пул", "Выдано", "Номера", "На годных", "Номера", "Сожжено", "Номера"});
        for (const PoolFigures& pool : figures.pools) {
            html += "<tr>" + Cell(pool.spec);
            // The order issued, used, burned must follow the three pairs of columns in the header
            // above. Each list gives two cells: a list of four numbers shows 4 and then the text
            // RangesText makes of them. Pointers keep the lists from being copied.
            for (const std::vector<std::int64_t>* numbers : {&pool.issued, &pool.used, &pool.burned}) {
                html += Number(static_cast<std::int64_t>(numbers->size())) + "<td class=\"ranges\">" +
                        HtmlText(RangesText(*numbers)) + "</td>";
            }
            html += "</tr>\n";
        }
        html += "</tbody></table>\n";
    }
    if (!figures.duplicates.empty()) {
        html += "<h3 class=\"twice\">Номера на двух микросхемах</h3>\n";
        html += "<table id=\"table-duplicates\" class=\"twice\">" +
                Header({"Номер", "Пул", "Почему дважды", "Станция", "Время"});
        for (const DuplicateNumber& duplicate : figures.duplicates) {
            // The same field serves both reasons: who already has the number, or the other pool.
            // The sentence is joined raw and escaped once, in Cell.
            const std::string why = duplicate.setAside ? "запись отложена: номер уже у " + duplicate.other
                                                       : "тот же адрес в пуле " + duplicate.other;
            html += "<tr>" + Number(duplicate.value) + Cell(duplicate.pool) + Cell(why) +
                    Cell(duplicate.station) + Cell(TimeText(duplicate.time)) + "</tr>\n";
        }
        html += "</tbody></table>\n";
    }
    return html + "</section>\n";
}

// JSON inside a script element: no "<" at all, so that nothing in a station's name can end the
// element or open a comment; "\u003c" is the same character to JSON, and "<" occurs only in strings.
std::string ScriptSafe(const std::string& json) {
    std::string safe;
    safe.reserve(json.size());
    for (const char c : json) {
        safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
    }
    return safe;
}

} // namespace

std::string HtmlText(const std::string& text) {
    std::string html;
    html.reserve(text.size());
    // Each input byte is looked at once, so the "&" of an entity just written is not escaped
    // again: A<B & C gives A&lt;B &amp; C. The UTF-8 bytes of Cyrillic letters match no case and
    // pass unchanged. The apostrophe is left alone, so an attribute holding this text needs double
    // quotes.
    for (const char c : text) {
        switch (c) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        default:
            html += c;
        }
    }
    return html;
}

std::string ShiftReportHtml(const ShiftFigures& figures, const std::string& target, const std::string& made) {
    const ShiftQuery& query = figures.query;
    std::string html(kHead);
    html += "<title>Отчёт производства — " + HtmlText(PeriodText(query)) + "</title>\n";
    html += kStyle;
    // Errors of any script below are noted for the page's own check.
    html +=
        "<script>window.strizhErrors = [];"
        " window.addEventListener('error', function (e) { window.strizhErrors.push(String(e.message)); });"
        "</script>\n</head>\n<body>\n";
    html += "<h1>Отчёт производства</h1>\n";
    html += "<p class=\"about\">База данных: " + HtmlText(target) + "</p>\n";
    html += "<p class=\"about\">Период: " + HtmlText(PeriodText(query)) + " (время станций)</p>\n";
    html +=
        "<p class=\"about\">Станция: " + HtmlText(query.station.empty() ? "все" : query.station) + "</p>\n";
    if (!query.jobId.empty()) {
        html += "<p class=\"about\">Задание: " + HtmlText(query.jobId) + "</p>\n";
    }
    html += "<p class=\"about\">Отчёт составлен " + HtmlText(TimeText(made)) + "</p>\n";

    // Only the middle of the page depends on there being figures. The licence, the JSON and both
    // scripts below are written either way, so the drawing script also runs on a page without
    // canvases.
    if (figures.empty()) {
        html +=
            "<p class=\"empty\" id=\"empty\">За этот период в базе данных нет ни одной записи: микросхемы не "
            "программировались, номера не выдавались.</p>\n";
    } else {
        std::int64_t passed = 0;
        std::int64_t failed = 0;
        // Totals come from the per-station counts: stations with 40 passed and 2 failed and with
        // 58 and 0 give 100 chips, 98 good and 2 bad.
        for (const YieldCount& station : figures.stations) {
            passed += station.passed;
            failed += station.failed;
        }
        html += "<p class=\"total\" id=\"total\">Всего микросхем: " + CountText(passed + failed) +
                ", годных " + CountText(passed) + ", брак " + CountText(failed) + ", выход годных " +
                YieldText(passed, failed) + "</p>\n";
        // The hours and yield sections have no wording for an empty list, so they are left out
        // here; the outages, lots and serials builders handle emptiness themselves.
        if (!figures.hours.empty()) {
            html += HoursSection(figures);
        }
        html += OutagesSection(figures);
        if (!figures.stations.empty()) {
            html += YieldSections(figures);
            html += FailuresSection(figures);
        }
        html += LotsSection(figures);
        html += SerialsSection(figures);
    }
    html += "<section>\n<h2>Графики</h2>\n<p class=\"about\">Графики нарисованы библиотекой Chart.js, она "
            "встроена в этот файл.</p>\n<pre class=\"licence\">" +
            HtmlText(std::string(kChartJsLicence)) + "</pre>\n</section>\n";
    html += "<div id=\"self-check\"></div>\n";
    // A script element of this type is kept as data and not run. The dump is compact and leaves
    // Cyrillic as UTF-8; the replace handler puts U+FFFD for bytes that are not valid UTF-8, where
    // the default one would throw and no report would be made.
    html += "<script type=\"application/json\" id=\"figures\">" +
            ScriptSafe(
                FiguresJson(figures).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) +
            "</script>\n";
    // Inline scripts run as soon as the parser reaches them, so the library goes before the code
    // that uses it, and both go after the canvases, the data element and the self-check div. Both
    // are inserted as they are: neither text may contain a closing script tag.
    html += "<script>\n";
    html += kChartJs;
    html += "\n</script>\n<script>";
    html += kDrawCharts;
    html += "</script>\n</body>\n</html>\n";
    return html;
}

} // namespace strizh::shiftreport
