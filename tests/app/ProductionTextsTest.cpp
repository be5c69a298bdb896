// The station's state and its texts, event by event, without a window or a thread.
#include "app/ProductionTexts.h"

#include "app/ProductionBoard.h"

#include <QObject>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using strizh::app::StationBoard;
using strizh::app::StationClock;
using strizh::app::StationEvent;
using strizh::app::StationEventBody;
using strizh::app::TileLook;
using strizh::app::TileView;
namespace station = strizh::app::station;
namespace line = strizh::line;

// The events and tileFollowsItsAdapter's look column carry these types; addColumn and QFETCH pass
// values by metatype, so each type is declared to Qt here, outside any namespace.
Q_DECLARE_METATYPE(std::vector<StationEventBody>)
Q_DECLARE_METATYPE(TileLook)

namespace {

// The offset counts from the clock's zero point. The boards below are built with the same zero
// point as their start, so At(4200ms, ...) means 4.2 s into the run.
StationEvent At(std::chrono::milliseconds at, StationEventBody body, std::size_t adapter = 0) {
    return {adapter, StationClock::time_point{} + at, std::move(body)};
}

// The number stays 1 and the serial keeps its default, since the board is judged here by verdict,
// action and cause. A test that needs a serial sets it on the returned value, as stationCounts
// does.
line::ChipResult Result(bool passed, std::string failedAction = {}, std::string cause = {}) {
    line::ChipResult result;
    result.number = 1;
    result.passed = passed;
    result.failedAction = std::move(failedAction);
    result.cause = std::move(cause);
    return result;
}

} // namespace

// QTest runs each private slot as a test and takes a slot's rows from the slot of the same name
// with _data. Each test that needs a board builds its own, so no counts pass from one to the next.
class ProductionTextsTest : public QObject {
    Q_OBJECT
  private slots:
    void actionsAreNamedInRussian_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        // Two names may share a text: check-signature and expect-signature read the same to the
        // operator. The last row holds a name without a translation, which must come back
        // unchanged rather than as an empty text.
        const std::pair<const char*, const char*> rows[] = {
            {"erase", "стирание"},
            {"write-flash", "запись Flash"},
            {"verify-flash", "сравнение Flash"},
            {"read-flash", "чтение Flash"},
            {"write-eeprom", "запись EEPROM"},
            {"verify-eeprom", "сравнение EEPROM"},
            {"write-userpage", "запись массива пользователя"},
            {"verify-user-page", "сравнение массива пользователя"},
            {"write-config", "запись конфигурации"},
            {"verify-config", "сравнение конфигурации"},
            {"write-lock", "запись блокировки"},
            {"verify-lock", "сравнение блокировки"},
            {"read-lock", "чтение блокировки"},
            {"check-signature", "проверка сигнатуры"},
            {"expect-signature", "проверка сигнатуры"},
            {"signature", "чтение сигнатуры"},
            {"reset", "сброс"},
            {"program", "программирование"},
            {"check-clock", "проверка тактирования"},
            {"burn-fuses", "burn-fuses"},
        };
        for (const auto& [action, text] : rows) {
            // The literals are narrow UTF-8, decoded here to match the QString columns; the action
            // goes back to UTF-8 through toStdString() in the test.
            QTest::newRow(action) << QString::fromUtf8(action) << QString::fromUtf8(text);
        }
    }
    void actionsAreNamedInRussian() {
        QFETCH(QString, action);
        QFETCH(QString, text);
        QCOMPARE(strizh::app::ActionText(action.toStdString()), text);
    }

    // The large state and the line under it, after the adapter's events so far.
    void tileFollowsItsAdapter_data() {
        // The state is the large text, the prompt the line under it. An event either replaces the
        // state or, where a verdict must stay readable, moves only the prompt; the rows pin down
        // which.
        QTest::addColumn<std::vector<StationEventBody>>("events");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<TileLook>("look");
        using Events = std::vector<StationEventBody>;
        const auto chip = line::SocketWait::Chip;
        const auto removal = line::SocketWait::Removal;
        QTest::newRow("before any event") << Events{} << "Вставьте микросхему"
                                          << "" << TileLook::Neutral;
        QTest::newRow("a chip left in the socket at start")
            << Events{station::Waiting{removal}} << "Извлеките микросхему"
            << "" << TileLook::Neutral;
        // The prompt names the latest action, so "erase" gives way to "write-flash". The space
        // before the percent sign is a no-break one, and the compare is exact, so an ordinary
        // space would fail.
        QTest::newRow("an action running")
            << Events{station::Waiting{chip}, station::ChipStarted{1}, station::ActionStarted{"erase"},
                      station::ActionStarted{"write-flash"}, station::ActionProgress{45}}
            << "Программирование… 45\u00a0%"
            << "запись Flash" << TileLook::Running;
        // Both waits come after the verdict, so they change the prompt and leave the state and
        // look alone. The second wait replaces the first: the operator reads to insert a chip
        // while the last pass still shows.
        QTest::newRow("a pass kept while the chip is taken out and the next awaited")
            << Events{station::ChipStarted{1}, Result(true), station::Waiting{removal},
                      station::Waiting{chip}}
            << "ГОДНА"
            << "Вставьте микросхему" << TileLook::Passed;
        QTest::newRow("a failure names its first failed action")
            << Events{station::ChipStarted{1}, Result(false, "verify-flash"), station::Waiting{removal}}
            << "БРАК: сравнение Flash"
            << "Извлеките микросхему" << TileLook::Failed;
        // The result has both an action and a cause, and here the cause wins: without that rule
        // the tile would read as a failed signature check.
        QTest::newRow("a chip that is not the job's is named so, not by its check")
            << Events{station::ChipStarted{1}, Result(false, "check-signature", "другая микросхема")}
            << "БРАК: другая микросхема"
            << "" << TileLook::Failed;
        QTest::newRow("a failure without an action")
            << Events{station::ChipStarted{1}, Result(false)} << "БРАК"
            << "" << TileLook::Failed;
        // A start clears what the last chip left: the percentage begins at 0 and the prompt is
        // empty until an action is named.
        QTest::newRow("the next chip replaces the verdict")
            << Events{station::ChipStarted{1}, Result(false, "erase"), station::ChipStarted{2}}
            << "Программирование… 0\u00a0%"
            << "" << TileLook::Running;
        // The summary arrives after the dropout and must not turn the state into "Остановлено", or
        // the operator would not see that the adapter is gone.
        QTest::newRow("dropped out midway") << Events{station::ChipStarted{1}, station::ActionProgress{30},
                                                      station::DroppedOut{}, line::LineSummary{}}
                                            << "Адаптер отключён"
                                            << "" << TileLook::Off;
        // With no verdict to keep, the end of the line takes the large state. In the next row a
        // verdict holds that place, so the same words go to the prompt.
        QTest::newRow("line ended while waiting")
            << Events{station::Waiting{chip}, line::LineSummary{}} << "Остановлено"
            << "" << TileLook::Neutral;
        QTest::newRow("line ended after a pass")
            << Events{station::ChipStarted{1}, Result(true), line::LineSummary{}} << "ГОДНА"
            << "Остановлено" << TileLook::Passed;
    }
    void tileFollowsItsAdapter() {
        QFETCH(std::vector<StationEventBody>, events);
        QFETCH(QString, state);
        QFETCH(QString, prompt);
        QFETCH(TileLook, look);
        // One adapter and one moment for all events: the tile's texts must follow from the order
        // of the events, not from their times.
        StationBoard board(1, StationClock::time_point{});
        for (const StationEventBody& body : events) {
            board.apply(At(0ms, body));
        }
        const TileView view = strizh::app::ViewOf(board.tile(0));
        QCOMPARE(view.state, state);
        QCOMPARE(view.prompt, prompt);
        QCOMPARE(view.look, look);
    }

    // Counters over two adapters, the chip's time by the clock, and the figures frozen when the run ends.
    void stationCounts() {
        StationBoard board(2, StationClock::time_point{});
        // With no chip finished a yield would divide by zero, so a dash stands for it. The rate is
        // a dash too, even though 10 s have passed.
        QCOMPARE(strizh::app::YieldText(board.passed(), board.failed()), QStringLiteral("—"));
        QCOMPARE(strizh::app::RateText(board.chipsPerHour(StationClock::time_point{} + 10s)),
                 QStringLiteral("—"));
        // The two adapters' chips overlap, 1.0 to 4.2 s and 1.5 to 4.5 s, so a start time shared
        // between tiles would give wrong chip times.
        board.apply(At(1000ms, station::ChipStarted{1}, 0));
        board.apply(At(1500ms, station::ChipStarted{1}, 1));
        line::ChipResult passed = Result(true);
        passed.serial = 1005;
        board.apply(At(4200ms, passed, 0));
        board.apply(At(4500ms, Result(false, "verify-flash"), 1));
        // The second chip on adapter 0 replaces the first one's time: 6.0 − 4.6 = 1.4 s, not the
        // earlier 3.2 s.
        board.apply(At(4600ms, station::ChipStarted{2}, 0));
        board.apply(At(6000ms, Result(true), 0));
        QCOMPARE(strizh::app::ChipTimeText(board.tile(0).lastChipTime), QStringLiteral("1,4 с"));
        QCOMPARE(strizh::app::ChipTimeText(board.tile(1).lastChipTime), QStringLiteral("3,0 с"));
        // The second pass carried no serial, so the tile shows a dash: a verdict replaces the
        // serial of the chip before it, even with nothing. The next compare formats 1005 from the
        // result itself.
        QCOMPARE(strizh::app::SerialText(board.tile(0).serial), QStringLiteral("—"));
        QCOMPARE(strizh::app::SerialText(passed.serial), QStringLiteral("№ 1005"));
        QCOMPARE(board.passed(), 2);
        QCOMPARE(board.failed(), 1);
        // 2 of 3 is 66.67 percent, rounded to one decimal place with a decimal comma.
        QCOMPARE(strizh::app::YieldText(board.passed(), board.failed()), QStringLiteral("66,7 %"));
        // Three chips in 8 s: 1350 an hour, grouped as Russian figures are.
        const auto eight = StationClock::time_point{} + 8s;
        QCOMPARE(strizh::app::RateText(board.chipsPerHour(eight)), QStringLiteral("1\u00a0350"));
        board.apply(At(8000ms, station::RunEnded{0, {}, {}}));
        // Asked an hour later the rate is still 1350. Were the clock still counted, three chips in
        // 3608 s would give about 3 an hour.
        QCOMPARE(board.chipsPerHour(eight + 1h), board.chipsPerHour(eight));
    }

    void databaseLine() {
        using strizh::app::DatabaseText;
        // No report yet and a database that is up are different cases: the first gives an empty
        // text, the second says the database is available.
        QCOMPARE(DatabaseText(std::nullopt), QString());
        QCOMPARE(DatabaseText(station::DatabaseState{true, 0}), QStringLiteral("база данных доступна"));
        QCOMPARE(DatabaseText(station::DatabaseState{false, 12}),
                 QStringLiteral("база данных недоступна, записи в буфере: 12"));
        StationBoard board(1, StationClock::time_point{});
        // Both events bear the same time, so the later call must win; the count of 3 buffered
        // records goes with the old state.
        board.apply(At(0ms, station::DatabaseState{false, 3}));
        board.apply(At(0ms, station::DatabaseState{true, 0}));
        QCOMPARE(DatabaseText(board.database()), QStringLiteral("база данных доступна"));
    }

    // While a line waits for the database its tile says so, short; once the database is back, the
    // tile's database lines go, and a trouble of another kind stays.
    void databaseOnTheTiles() {
        using strizh::app::TroubleText;
        StationBoard board(2, StationClock::time_point{});
        QCOMPARE(TroubleText(board.tile(0)), QString());
        // The long text names a buffer file and a chip. Once the state of the database is known,
        // the tile must show the short line with the count instead.
        board.apply(At(0ms, station::Trouble{"база данных недоступна: запись микросхемы 4 сохранена в буфер "
                                             "/var/lib/strizh/a.spool и будет записана при восстановлении связи"}));
        board.apply(At(0ms, station::DatabaseState{false, 4}));
        // Each tile shows its own adapter's count, 4 and 1, not a sum and not the last one
        // reported.
        board.apply(At(0ms, station::DatabaseState{false, 1}, 1));
        QCOMPARE(TroubleText(board.tile(0)), QStringLiteral("база данных недоступна, записи в буфере: 4"));
        QCOMPARE(TroubleText(board.tile(1)), QStringLiteral("база данных недоступна, записи в буфере: 1"));
        // The database is still down for adapter 1, yet the other trouble takes the tile's line,
        // as the database has a line of its own for the station.
        board.apply(At(0ms, station::Trouble{"строка журнала не записана"}, 1));
        QCOMPARE(TroubleText(board.tile(1)), QStringLiteral("строка журнала не записана"));
        board.apply(At(0ms, station::DatabaseState{true, 0}));
        board.apply(At(0ms, station::DatabaseState{true, 0}, 1));
        // Neither the short line nor the long trouble text from before may come back here, so the
        // board or the text has to drop that trouble when the database returns.
        QCOMPARE(TroubleText(board.tile(0)), QString());
        QCOMPARE(TroubleText(board.tile(1)), QStringLiteral("строка журнала не записана"));
        QCOMPARE(strizh::app::DatabaseText(board.database()), QStringLiteral("база данных доступна"));
    }

    // Each socket counts its own chips; the station counts its failures by the words the tiles use.
    void countsBySocketAndFailuresByReason() {
        using strizh::app::FailuresText;
        using strizh::app::SocketCountsText;
        StationBoard board(2, StationClock::time_point{});
        QCOMPARE(FailuresText(board.failures()), QString());
        // The pairs mix spellings and causes on purpose: write-userpage and write-user-page must
        // fall under one reason, and so must the two signature checks that share a cause.
        const std::pair<std::size_t, line::ChipResult> chips[] = {
            {0, Result(true)},
            {0, Result(false, "verify-flash")},
            {1, Result(false, "check-signature", "другая микросхема")},
            {1, Result(false, "verify-flash")},
            {1, Result(false, "write-userpage")},
            {1, Result(false, "write-user-page")},
            {0, Result(false)},
            {0, Result(true)},
            {0, Result(false, "expect-signature", "другая микросхема")},
        };
        for (const auto& [adapter, result] : chips) {
            // The chip number is 1 each time. The counts follow from the results, so repeated
            // numbers must not merge chips.
            board.apply(At(0ms, station::ChipStarted{1}, adapter));
            board.apply(At(0ms, result, adapter));
            if (!result.passed) {
                const QString tile = strizh::app::ViewOf(board.tile(adapter)).state;
                // The reason is worked out from the result alone and compared with the tile, so
                // the tile and the station's list cannot drift apart in wording. It is empty when
                // neither an action nor a cause is given.
                const QString reason = strizh::app::FailureText({false, result.failedAction, result.cause});
                QCOMPARE(tile, reason.isEmpty() ? QStringLiteral("БРАК") : QStringLiteral("БРАК: ") + reason);
                // contains() holds for an empty reason, so the wording for the unnamed failure is
                // settled by the full compare after the loop.
                QVERIFY(FailuresText(board.failures()).contains(reason));
            }
        }
        QCOMPARE(SocketCountsText(board.tile(0)), QStringLiteral("годные: 2, брак: 3"));
        QCOMPARE(SocketCountsText(board.tile(1)), QStringLiteral("годные: 0, брак: 4"));
        // The figures add up to the seven failures: 2 compares, 2 wrong chips, 2 user page writes
        // and 1 without a reason, which gets words of its own here although its tile reads just
        // "БРАК".
        QCOMPARE(FailuresText(board.failures()),
                 QStringLiteral("сравнение Flash: 2, другая микросхема: 2, запись массива пользователя: 2, "
                                "причина не названа: 1"));
        QCOMPARE(board.failed(), 7);
    }

    // An event for an adapter the station does not have changes nothing.
    void strayAdapterIsIgnored() {
        // The one adapter has index 0, so index 7 lies past the end of the tiles. Both a start and
        // a verdict are tried, since each would otherwise write to a tile.
        StationBoard board(1, StationClock::time_point{});
        board.apply(At(0ms, station::ChipStarted{1}, 7));
        board.apply(At(0ms, Result(true), 7));
        QCOMPARE(board.passed(), 0);
        QVERIFY(!board.tile(0).running);
    }
};

// The class stays in this source file, so its moc output is included at the end. The caller gets a
// plain QObject, which is enough for QTest::qExec, and owns it.
std::unique_ptr<QObject> MakeProductionTextsTest() {
    return std::make_unique<ProductionTextsTest>();
}

#include "ProductionTextsTest.moc"
