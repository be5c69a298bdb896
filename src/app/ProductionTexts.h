#pragma once

#include "app/ProductionBoard.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The production window's texts, as the operator reads them from the station's state.
namespace strizh::app {

// A line action by its option name, in a few Russian words: "verify-flash" is "сравнение Flash".
// An action this table does not know keeps its option name.
[[nodiscard]] QString ActionText(std::string_view action);

// "3,2 с"; "—" when there is none yet.
[[nodiscard]] QString ChipTimeText(const std::optional<StationClock::duration>& time);
// "№ 1005"; "—" when the chip kept none.
[[nodiscard]] QString SerialText(const std::optional<std::uint64_t>& serial);
// Passed chips out of those finished, "92,3 %"; "—" before the first.
[[nodiscard]] QString YieldText(int passed, int failed);
// The lot's good chips of its size: "37 из 500".
[[nodiscard]] QString LotText(const line::LotProgress& lot);
// The job as the operator compares it with the paper traveller: "Блок питания БП-12 · 1a2b3c4d".
[[nodiscard]] QString JobLineText(const std::string& name, const std::string& identity);
inline const QString kLotFinished = QStringLiteral("Партия завершена");
// "1 250"; "—" when there is no figure yet.
[[nodiscard]] QString RateText(const std::optional<double>& chipsPerHour);
// What failed a chip, as the tile's "БРАК: …" and the station's list say it: the cause the line
// names ("другая микросхема"), else the failed action; empty when the line names neither.
[[nodiscard]] QString FailureText(const TileState::Outcome& outcome);
// The station's failures by what failed them, "сравнение Flash: 2, другая микросхема: 1"; empty
// before the first. Reasons of one wording are counted together.
[[nodiscard]] QString FailuresText(const std::vector<std::pair<TileState::Outcome, int>>& failures);
// This socket's chips, "годные: 12, брак: 1".
[[nodiscard]] QString SocketCountsText(const TileState& tile);
// The line under a tile: its last trouble; else, while its line waits for the database, that.
[[nodiscard]] QString TroubleText(const TileState& tile);
// Empty when the station has no database.
[[nodiscard]] QString DatabaseText(const std::optional<station::DatabaseState>& state);

// "Задание не открыть: …": the box's text for a job the window cannot run, before the window opens
// or before its first chip.
[[nodiscard]] QString JobRefusalText(const std::string& reason);
inline const QString kStationBoxTitle = QStringLiteral("СТРИЖ — производство");

enum class TileLook { Neutral, Running, Passed, Failed, Off };

// What a tile shows: a large state, a line under it, and how it is coloured.
struct TileView {
    QString state;
    QString prompt;
    TileLook look = TileLook::Neutral;
};

[[nodiscard]] TileView ViewOf(const TileState& tile);

} // namespace strizh::app
