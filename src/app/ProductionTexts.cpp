/*
 * Turns the station's state into the Russian strings the production window shows. Most functions
 * here are stateless formatters that the window and its tiles call again on each refresh, so the
 * same input gives the same text. ViewOf combines a tile's flags into one state, prompt and look,
 * taking failure wording from FailureText, which FailuresText also uses for the station's list. An
 * absent figure becomes a dash, while an absent line becomes an empty string, which the widgets
 * take as a sign to hide the label.
 */
#include "app/ProductionTexts.h"

#include "app/QtText.h"
#include "shiftreport/ActionWords.h"

#include <QLocale>

#include <algorithm>
#include <utility>

namespace strizh::app {

namespace {

const QString kNone = QStringLiteral("—");

// Fixed rather than the system's locale, so the decimal comma and digit grouping do not depend on
// how the computer is set up.
QLocale Russian() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

} // namespace

QString ActionText(std::string_view action) {
    // The shift report's words, so that the tile and the report name a failure alike.
    return action.empty() ? QString() : ToQString(shiftreport::ActionWords(action));
}

QString ChipTimeText(const std::optional<StationClock::duration>& time) {
    if (!time) {
        return kNone;
    }
    const double seconds = std::chrono::duration<double>(*time).count();
    return Russian().toString(seconds, 'f', 1) + QStringLiteral(" с");
}

QString SerialText(const std::optional<std::uint64_t>& serial) {
    if (!serial) {
        return kNone;
    }
    // A plain %1 does not group digits, so 1005 stays "1005", unlike the hourly rate, which goes
    // through the locale.
    return QStringLiteral("№ %1").arg(*serial);
}

QString YieldText(int passed, int failed) {
    if (passed + failed == 0) {
        return kNone;
    }
    // Starting from 100.0 keeps the division in floating point: 12 passed and 1 failed give 1200.0
    // / 13, shown as 92,3.
    return Russian().toString(100.0 * passed / (passed + failed), 'f', 1) + QStringLiteral(" %");
}

QString RateText(const std::optional<double>& chipsPerHour) {
    if (!chipsPerHour) {
        return kNone;
    }
    return Russian().toString(qRound64(*chipsPerHour));
}

QString DatabaseText(const std::optional<station::DatabaseState>& state) {
    if (!state) {
        return {};
    }
    if (state->online) {
        return QStringLiteral("база данных доступна");
    }
    return QStringLiteral("база данных недоступна, записи в буфере: %1").arg(state->spooled);
}

QString LotText(const line::LotProgress& lot) {
    return QStringLiteral("%1 из %2").arg(lot.good).arg(lot.size);
}

QString JobLineText(const std::string& name, const std::string& identity) {
    const QString shown = ToQString(name);
    return identity.empty() ? shown : shown + QStringLiteral(" · ") + ToQString(identity);
}

QString FailureText(const TileState::Outcome& outcome) {
    if (!outcome.cause.empty()) {
        return ToQString(outcome.cause);
    }
    return outcome.failedAction.empty() ? QString() : ActionText(outcome.failedAction);
}

QString FailuresText(const std::vector<std::pair<TileState::Outcome, int>>& failures) {
    std::vector<std::pair<QString, int>> byText;
    for (const auto& [outcome, count] : failures) {
        QString text = FailureText(outcome);
        // A failure with neither cause nor action still gets an entry, so the counts listed add up
        // to all the failures given.
        if (text.isEmpty()) {
            text = QStringLiteral("причина не названа");
        }
        // Outcomes that differ but read the same are merged: counts 2 and 1 under one wording
        // become 3. A linear search keeps the order of first appearance.
        const auto known = std::find_if(byText.begin(), byText.end(),
                                        [&text](const auto& entry) { return entry.first == text; });
        if (known != byText.end()) {
            known->second += count;
        } else {
            byText.emplace_back(text, count);
        }
    }
    QStringList parts;
    for (const auto& [text, count] : byText) {
        parts << QStringLiteral("%1: %2").arg(text).arg(count);
    }
    return parts.join(QStringLiteral(", "));
}

QString SocketCountsText(const TileState& tile) {
    return QStringLiteral("годные: %1, брак: %2").arg(tile.passed).arg(tile.failed);
}

QString TroubleText(const TileState& tile) {
    // Any other trouble wins over the database's state, even while the database is away.
    const bool databaseAway = tile.database && !tile.database->online;
    // The line's long words of a record gone to the buffer are the station's; the tile says it short.
    if (databaseAway && (tile.trouble.empty() || tile.trouble.starts_with(kDatabaseAwayTrouble))) {
        return DatabaseText(tile.database);
    }
    return ToQString(tile.trouble);
}

QString JobRefusalText(const std::string& reason) {
    return QStringLiteral("Задание не открыть: ") + ToQString(reason);
}

TileView ViewOf(const TileState& tile) {
    const QString insert = QStringLiteral("Вставьте микросхему");
    const QString remove = QStringLiteral("Извлеките микросхему");
    const QString stopped = QStringLiteral("Остановлено");
    // The order of the tests is the priority: a dropped adapter hides everything else, and a
    // running chip hides the previous verdict.
    if (tile.dropped) {
        return {QStringLiteral("Адаптер отключён"), {}, TileLook::Off};
    }
    if (tile.running) {
        return {QStringLiteral("Программирование… %1\u00a0%").arg(tile.percent),
                tile.action.empty() ? QString() : ActionText(tile.action), TileLook::Running};
    }
    // What the adapter waits for is the line under the verdict, which stays until the next chip.
    QString prompt;
    // Tested before the wait, so a finished line does not go on asking for a chip.
    if (tile.finished) {
        prompt = tile.lotFinished ? kLotFinished : stopped;
    } else if (tile.waiting == line::SocketWait::Removal) {
        prompt = remove;
    } else if (tile.waiting == line::SocketWait::Chip) {
        prompt = insert;
    }
    if (tile.outcome) {
        if (tile.outcome->passed) {
            return {QStringLiteral("ГОДНА"), prompt, TileLook::Passed};
        }
        const QString reason = FailureText(*tile.outcome);
        const QString failed = reason.isEmpty() ? QStringLiteral("БРАК") : QStringLiteral("БРАК: ") + reason;
        return {failed, prompt, TileLook::Failed};
    }
    // With no verdict to show, the prompt itself becomes the large state and the line under it
    // stays empty.
    return {prompt.isEmpty() ? insert : prompt, {}, TileLook::Neutral};
}

} // namespace strizh::app
