/*
 * Turns the figures of a shift into one JSON object, for a caller that already holds a filled
 * ShiftFigures. FiguresJson copies three of the query's fields, then walks the vectors in turn,
 * each becoming an array under its own key. Nothing is queried, sorted or filtered here, so the
 * arrays keep the order the figures came in. RangesText shortens the pools' number lists, and
 * FailureWords supplies the readable form of a failure.
 */
#include "shiftreport/FiguresJson.h"

#include "production/ProductionReport.h"
#include "shiftreport/ActionWords.h"

namespace strizh::shiftreport {

std::string RangesText(const std::vector<std::int64_t>& numbers) {
    return production::NumberRanges(numbers);
}

nlohmann::ordered_json FiguresJson(const ShiftFigures& figures) {
    using Json = nlohmann::ordered_json;
    // An ordered_json keeps its keys in the order they are added, so the order of the assignments
    // below is the order of the output.
    Json json = Json::object();
    json["until"] = figures.query.until;
    json["station"] = figures.query.station;
    json["jobId"] = figures.query.jobId;
    // ordered_json holds its members in a vector, so adding a key may move the earlier ones. Each
    // array reference here is finished with before the next key is added; writing through hours
    // once "stations" exists could touch freed memory.
    Json& hours = json["hours"] = Json::array();
    for (const HourCount& hour : figures.hours) {
        hours.push_back({{"station", hour.station},
                         {"hour", hour.hour},
                         {"passed", hour.passed},
                         {"failed", hour.failed}});
    }
    Json& stations = json["stations"] = Json::array();
    for (const YieldCount& station : figures.stations) {
        stations.push_back(
            {{"station", station.station}, {"passed", station.passed}, {"failed", station.failed}});
    }
    Json& adapters = json["adapters"] = Json::array();
    for (const YieldCount& adapter : figures.adapters) {
        adapters.push_back({{"station", adapter.station},
                            {"adapter", adapter.adapter},
                            {"passed", adapter.passed},
                            {"failed", adapter.failed}});
    }
    Json& failures = json["failures"] = Json::array();
    for (const FailureCount& failure : figures.failures) {
        failures.push_back({{"station", failure.station},
                            {"action", failure.action},
                            {"cause", failure.cause},
                            {"words", FailureWords(failure)},
                            {"chips", failure.chips}});
    }
    Json& serials = json["serials"] = Json::array();
    for (const PoolFigures& pool : figures.pools) {
        // For the issued numbers 1, 2, 3 and 5 this gives the count 4 beside the ranges "1–3, 5".
        serials.push_back({{"spec", pool.spec},
                           {"address", pool.address},
                           {"issued", pool.issued.size()},
                           {"issuedRanges", RangesText(pool.issued)},
                           {"used", pool.used.size()},
                           {"usedRanges", RangesText(pool.used)},
                           {"burned", pool.burned.size()},
                           {"burnedRanges", RangesText(pool.burned)}});
    }
    Json& duplicates = json["duplicates"] = Json::array();
    for (const DuplicateNumber& duplicate : figures.duplicates) {
        // The kind also tells how to read "other": who held the number for a conflict, the second
        // pool's spec for pools.
        duplicates.push_back({{"kind", duplicate.setAside ? "conflict" : "pools"},
                              {"pool", duplicate.pool},
                              {"serial", duplicate.value},
                              {"other", duplicate.other},
                              {"station", duplicate.station},
                              {"time", duplicate.time}});
    }
    Json& lots = json["lots"] = Json::array();
    for (const Lot& lot : figures.lots) {
        lots.push_back({{"identity", lot.identity},
                        {"name", lot.name},
                        {"released", lot.released},
                        {"releasedBy", lot.releasedBy},
                        {"good", lot.good}});
    }
    Json& outages = json["outages"] = Json::array();
    for (const Outage& outage : figures.outages) {
        outages.push_back({{"station", outage.station}, {"from", outage.from}, {"to", outage.to}});
    }
    Json& replays = json["replays"] = Json::array();
    for (const Replay& replay : figures.replays) {
        replays.push_back({{"station", replay.station}, {"time", replay.time}, {"records", replay.records}});
    }
    return json;
}

} // namespace strizh::shiftreport
