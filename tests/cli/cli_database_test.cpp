// Production mode with a SQLite production database: the pool across runs, the refusals at the
// start, the spool while the database is away, and the report.
#include "ChipTouched.h"
#include "CliHarness.h"
#include "line/DatabaseLine.h"
#include "line/Journal.h"
#include "production/DatabaseTarget.h"
#include "production/ProductionRecord.h"
#include "production/ProductionReport.h"
#include "production/ProductionRig.h"

#include <map>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

namespace strizh::clitest {
namespace {

// The address in the serial specs of these tests, such as "0x3FF0:4:1". It lies 16 bytes before
// the end of the 16 KiB Flash, and the two have to be changed together.
constexpr std::uint32_t kSerialAddress = 0x3FF0;

// Puts the four bytes together with the lowest first: 64 00 00 00 gives 100. The last byte is cast
// before its shift because a plain byte becomes a signed int, and a value from 0x80 up would land
// in the sign bit. A chip still blank at this place reads as 0xFFFFFFFF, so it can't pass for a
// numbered one.
std::uint32_t SerialIn(std::span<const std::uint8_t> flash) {
    return flash[kSerialAddress] | flash[kSerialAddress + 1] << 8 | flash[kSerialAddress + 2] << 16 |
           static_cast<std::uint32_t>(flash[kSerialAddress + 3]) << 24;
}

// At each wait: a chip in the socket goes out (its serial number noted), a fresh one goes in,
// until `chips` have been put in; then the line is asked to stop.
struct Hand {
    // Puts in the first chip itself and counts it, so the run finds a chip at once. The callback
    // keeps a pointer to this object, so a Hand must stay where it is and outlive the run. It also
    // replaces whatever onSleep held before; a test that wants its own callback has to set it
    // after making the Hand.
    Hand(CliHarness& harness, int count) : cli(harness), chips(count) {
        cli.onSleep = [this] { step(); };
        cli.adapter->insertChip(1);
        --chips;
    }
    // One move for each wait, so the line sees the empty socket between two chips. For a count of
    // 2: first chip out, second in, second out, stop.
    void step() {
        if (cli.adapter->hasChip()) {
            // The number has to be read before the chip is removed, because its Flash goes with
            // it.
            serials.push_back(SerialIn(cli.adapter->chip().flash()));
            cli.adapter->removeChip();
        } else if (chips > 0) {
            cli.adapter->insertChip(1);
            --chips;
        } else {
            cli.stop = true;
        }
    }
    CliHarness& cli;
    // Chips still to be put in, not counting the one in the socket.
    int chips;
    // Numbers in the order the chips came out, which with one adapter is the order they were
    // programmed in.
    std::vector<std::uint32_t> serials;
};

// The usual arguments of a database run. Tests change them by position: element 2 is --repeat, 4
// the database and 6 the station's name. A new argument placed before those shifts them and breaks
// such tests. The firmware file must be written by the test before the run.
std::vector<std::string> Line(const TempDir& dir, const std::string& spec = "0x3FF0:4:1") {
    return {"-c",   "Atmega16", "--repeat", "--db",          dir.file("line.db"), "--station",
            "st-1", "--serial", spec,       "--write-flash", dir.file("fw.hex"),  "--verify-flash"};
}

// Reads the numbers over a connection of its own, so it shows what was really stored and not what
// a run believed. Each element is the pool, the number and its state, as in "0x3FF0:4:1:1 1
// committed", sorted so that tests can compare whole lists.
std::vector<std::string> States(const std::string& target) {
    auto database = production::OpenDatabase(target);
    std::vector<std::string> states;
    for (const production::Row& row : database->query(
             "SELECT p.spec, n.value, n.state FROM serial_numbers n JOIN serial_pools p ON p.id = n.pool_id"
             " ORDER BY p.spec, n.value")) {
        states.push_back(row.text(0) + " " + row.text(1) + " " + row.text(2));
    }
    return states;
}

TEST(CliDatabase, ThePoolCarriesTheNumberOverRunsAndAnotherSpecDrawsFromAnotherPool) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    // The three runs share one database file but nothing else, since each has a new harness. The
    // second goes on at 3 because the pool remembers, not the program; the third has another start
    // in its spec, so it gets another pool and begins at 100.
    for (const auto& [spec, expected] : std::vector<std::pair<std::string, std::vector<std::uint32_t>>>{
             {"0x3FF0:4:1", {1, 2}}, {"0x3FF0:4:1", {3, 4}}, {"0x3FF0:4:100", {100, 101}}}) {
        CliHarness cli;
        Hand hand(cli, 2);
        EXPECT_EQ(cli.run(Line(dir, spec)), cli::kExitOk) << cli.err.str();
        EXPECT_EQ(hand.serials, expected) << spec;
    }
    // Three runs of two chips make six numbers, four in the first pool and two in the second.
    EXPECT_EQ(States(dir.file("line.db")).size(), 6U);
    auto database = production::OpenDatabase(dir.file("line.db"));
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM runs").at(0).integer(0), 3);
    const production::Row file = database->query("SELECT action, path, crc32 FROM run_files").at(0);
    EXPECT_EQ(file.text(0), "write-flash");
    EXPECT_EQ(file.text(1), dir.file("fw.hex"));
    // The checksum is stored as text of eight characters, so its leading zeros are kept.
    EXPECT_EQ(file.text(2).size(), 8U);
}

// Three reasons not to start: a database that can't be opened, one with a schema newer than the
// program knows, and a station name already in use. Each has to stop the run with the usage code
// before a chip is touched, as a chip programmed without its record could not be accounted for
// later.
TEST(CliDatabase, TheLineDoesNotStartWithoutItsDatabase) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    {
        // A newer program's database.
        auto database = production::OpenDatabase(dir.file("newer.db"));
        // The schema's version is all the program needs to see here, so a table with the one
        // number 99 stands for a whole newer database. The connection closes with this block,
        // before the run opens the file.
        database->query("CREATE TABLE strizh_schema (version INTEGER NOT NULL)");
        database->query("INSERT INTO strizh_schema (version) VALUES (99)");
    }
    // Another live process holds the station's name.
    production::ProductionRecord live([&] { return production::OpenDatabase(dir.file("busy.db")); },
                                      {"st-1", "other-host", 1}, dir.file("busy.spool"));
    // The record stays open until the test ends, which is what keeps the station's name taken
    // during the third case. If it didn't open, that case would check nothing.
    ASSERT_EQ(live.open().status, production::OpenStatus::Open);

    struct Case {
        std::string target;
        std::string says;
    };
    const std::vector<Case> cases = {
        {dir.file("no-such-folder/line.db"), "недоступна, производство не начато"},
        {dir.file("newer.db"), "более новой версией программы (схема 99"},
        {dir.file("busy.db"), "станция «st-1» уже работает (компьютер other-host"},
    };
    for (const Case& c : cases) {
        CliHarness cli;
        cli.adapter->insertChip(1);
        std::vector<std::string> arguments = Line(dir);
        // Element 4 is the value of --db in the list made by Line.
        arguments[4] = c.target;
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << c.target;
        EXPECT_TRUE(cli.errHas(c.says)) << cli.err.str();
        EXPECT_FALSE(ChipTouched(cli.bus)) << "no chip is touched: " << c.target;
    }
}

TEST(CliDatabase, WhileTheDatabaseIsAwayTheChipInHandIsSpooledAndNoNewChipStarts) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    CliHarness cli;
    // Shared by the three parts of this test: the wrapped connection sets it, the opening function
    // refuses while it is set, and the operator's callback clears it. The wrapper holds it by
    // reference, so it must outlive the connections.
    bool away = false;
    // Kept outside the wrapper so that the count goes on when the program opens a new connection.
    // Starting again from zero would make the server go away a second time.
    int chipRecords = 0;
    // The server goes away just as the second chip's record is sent.
    class Dropping final : public production::Database {
      public:
        Dropping(std::unique_ptr<production::Database> inner, bool& away, int& records)
            : inner_(std::move(inner)), away_(away), records_(records) {}
        [[nodiscard]] production::Engine engine() const override { return inner_->engine(); }
        // Checked separately because a transaction starts here without going through run, and on a
        // lost server it has to fail just as a query does.
        void beginWrite() override {
            check("BEGIN");
            inner_->beginWrite();
        }

      protected:
        std::vector<production::Row> run(std::string_view sql,
                                         std::span<const production::SqlValue> values) override {
            check(sql);
            // The inner connection's run is protected, so the statement goes through its public
            // query.
            return inner_->query(sql, values);
        }

      private:
        void check(std::string_view sql) {
            // The count moves on chip records alone, because the right side isn't evaluated for
            // other statements. At the second record the flag is set and the same call throws, so
            // that record never reaches the database. Later records count 3 and more, so the
            // comparison doesn't match again after the connection is restored.
            if (sql.starts_with("INSERT INTO chips") && ++records_ == 2) {
                away_ = true;
            }
            if (away_) {
                throw production::DatabaseError("сервер недоступен", true);
            }
        }
        std::unique_ptr<production::Database> inner_;
        bool& away_;
        int& records_;
    };
    // Replaces the way the program opens its database. While the server is away a new connection
    // fails as well; otherwise the program could simply reconnect and the spool would hardly be
    // needed.
    cli.openDatabase = [&](const std::string& target) -> std::unique_ptr<production::Database> {
        if (away) {
            throw production::DatabaseError("сервер недоступен", true);
        }
        return std::make_unique<Dropping>(production::OpenDatabase(target), away, chipRecords);
    };
    // Made before onSleep is set below, since its constructor installs a callback of its own that
    // would overwrite the one of this test.
    Hand hand(cli, 3);
    int waitsAway = 0;
    std::string spoolSeen;
    bool untouchedWhileAway = false;
    // While the database answers, this is the plain Hand. Once it is away, the first wait takes
    // out chip 2, the second puts in chip 3, and the third and fourth leave it there. The fourth
    // then brings the server back, so the line has had time to start chip 3 wrongly if it were
    // going to.
    cli.onSleep = [&] {
        if (!away) {
            hand.step();
            return;
        }
        // The operator takes the second chip out and puts the third in; it waits there unprogrammed.
        const auto fresh = [&] { return cli.adapter->hasChip() && cli.adapter->chip().flash()[0] == 0xFF; };
        if (!fresh()) {
            hand.step();
        }
        if (++waitsAway == 4) {
            // The spool has to be read now: after the connection is restored it is written to the
            // database and emptied, as checked below.
            spoolSeen = ReadText(dir.file("line.db.st-1.spool"));
            untouchedWhileAway = fresh();
            away = false;
        }
    };
    EXPECT_EQ(cli.run(Line(dir)), cli::kExitOk) << cli.err.str();
    EXPECT_EQ(hand.serials, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_TRUE(untouchedWhileAway) << "no new chip is programmed while the database is away";
    EXPECT_NE(spoolSeen.find("strizh-chip-1\t"), std::string::npos) << spoolSeen;
    EXPECT_EQ(std::count(spoolSeen.begin(), spoolSeen.end(), '\n'), 2) << "whose it is, and the record";
    // The identity is made with the database, so the test asks the database for it instead of
    // expecting a fixed value.
    const std::string identity = production::OpenDatabase(dir.file("line.db"))
                                     ->query("SELECT database_id FROM strizh_schema")
                                     .at(0)
                                     .text(0);
    EXPECT_TRUE(spoolSeen.starts_with("strizh-spool-1\t" + identity + "\tst-1\n"))
        << "the database by the identity it keeps: " << spoolSeen;
    EXPECT_EQ(ReadText(dir.file("line.db.st-1.spool")), "") << "written to the database and emptied";
    EXPECT_TRUE(cli.errHas("база данных недоступна: запись микросхемы 2 сохранена в буфер")) << cli.err.str();
    EXPECT_TRUE(cli.errHas("Ожидание базы данных: новая микросхема не начнётся")) << cli.err.str();
    EXPECT_TRUE(cli.errHas("Связь с базой данных восстановлена, из буфера записано: 1")) << cli.err.str();
    // Number 2 was spooled and ends up committed like the others; it is neither burned nor given
    // to another chip.
    EXPECT_EQ(States(dir.file("line.db")),
              (std::vector<std::string>{"0x3FF0:4:1:1 1 committed", "0x3FF0:4:1:1 2 committed",
                                        "0x3FF0:4:1:1 3 committed"}));
}

// Fills one database with three different fates of a number, used, given back and burned, and then
// checks the exact report. The order of the steps matters, because each expects the number at
// which the previous one left the pool.
TEST(CliDatabase, ReportInTextAndJson) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    {
        CliHarness cli;
        Hand hand(cli, 2);
        ASSERT_EQ(cli.run(Line(dir)), cli::kExitOk) << cli.err.str();
    }
    {
        CliHarness cli; // a chip that refuses to be written: a failure, and its number goes back
        // The lock byte makes the chip refuse the Flash write, so the run fails after its number
        // was drawn.
        cli.adapter->insertChip(1).setLockByte(0xFC);
        std::vector<std::string> arguments = Line(dir);
        // Removing --repeat moves the later elements down by one, which is why the station's name
        // is at 5 here and not at 6.
        arguments.erase(arguments.begin() + 2); // one chip, no --repeat
        arguments[5] = "st-2";
        ASSERT_EQ(cli.run(arguments), cli::kExitFailed) << cli.err.str();
    }
    // A station that died with a number in hand, and started again.
    {
        production::ProductionRecord died([&] { return production::OpenDatabase(dir.file("line.db")); },
                                          {"st-3", "bench", 0}, dir.file("st-3.spool"));
        ASSERT_EQ(died.open().status, production::OpenStatus::Open);
        // The number is 3 because the failed chip gave it back; had it been kept, this would be 4.
        // The record then goes out of scope without close, which leaves the number in hand as a
        // dead station would.
        ASSERT_EQ(died.reserve(died.pool({0x3FF0, 4, 1, 1})).number.value, 3);
    }
    production::ProductionRecord again([&] { return production::OpenDatabase(dir.file("line.db")); },
                                       {"st-3", "bench", 0}, dir.file("st-3.spool"));
    // Opening under the same station name finds the number left behind and burns it: nobody can
    // say whether it is already in a chip, so it is never to be given out again.
    ASSERT_EQ(again.open().burned.size(), 1U);
    again.close();

    // The first ten characters of the time stamp are the date. The moment is 20440 days after the
    // start of 1970 and has to agree with the clock under which the harness recorded the chips
    // above.
    const std::string day =
        line::IsoTimestamp(std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 56)))
            .substr(0, 10);
    CliHarness cli;
    EXPECT_EQ(cli.run({"--report", "--db", dir.file("line.db")}), cli::kExitOk) << cli.err.str();
    // The whole text is compared, spaces included, so a change of column width shows up here. The
    // failed chip counts as a reject of st-2 but has no number in the last line, and st-3 appears
    // just there, since it finished no chip.
    EXPECT_EQ(cli.out.str(), "Отчёт производства: " + dir.file("line.db") +
                                 "\n"
                                 "День        Станция           Микросхема  Годных  Брак\n" +
                                 day + "  st-1              Atmega16    2       0\n" + day +
                                 "  st-2              Atmega16    0       1\n"
                                 "Итого: годных 2, брак 1\n"
                                 "Серийные номера 0x3FF0:4:1:1: использовано 2 (1–2); сожжено 1: 3 (st-3)\n");

    // The day given to --since is itself included: the same two lines come back.
    EXPECT_EQ(cli.run({"--report", "--db", dir.file("line.db"), "--since", day, "--json"}), cli::kExitOk);
    // The parse needs the output of this run alone, without the text report printed before it.
    const auto json = nlohmann::json::parse(cli.out.str());
    EXPECT_EQ(json["event"], "report");
    EXPECT_EQ(json["since"], day);
    // One entry for each station on a day, so a single date gives two.
    ASSERT_EQ(json["days"].size(), 2U);
    EXPECT_EQ(json["days"][0]["station"], "st-1");
    EXPECT_EQ(json["days"][0]["passed"], 2);
    EXPECT_EQ(json["days"][1]["failed"], 1);
    EXPECT_EQ(json["pools"][0]["used"], nlohmann::json::array({1, 2}));
    EXPECT_EQ(json["pools"][0]["burned"][0]["serial"], 3);
    EXPECT_EQ(json["pools"][0]["burned"][0]["station"], "st-3");

    // A period without chips is no error: the report says so and the exit code stays 0.
    EXPECT_EQ(cli.run({"--report", "--db", dir.file("line.db"), "--since", "2999-01-01"}), cli::kExitOk);
    EXPECT_NE(cli.out.str().find("Микросхем нет"), std::string::npos) << cli.out.str();
}

// Two adapters in a gang share the station's record: one pool, one record per chip with its adapter.
TEST(CliDatabase, TheAdaptersOfAGangDrawFromOnePool) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    sim::VirtualBus bus;
    bus.setRecording(false);
    // Each adapter's socket is moved only by the thread that drives it.
    struct Socket {
        sim::SimAdapter* adapter = nullptr;
        bool lockNext = false; // the next chip brought here is write-protected
        // Takes the chip out or puts the next one in, with no limit of its own; --count ends the
        // run, not this callback.
        void step() {
            if (adapter->hasChip()) {
                adapter->removeChip();
            } else {
                // With 0xFC the chip refuses to be written. The flag is cleared at once, so one
                // chip is locked and the ones after it are normal.
                adapter->insertChip(1).setLockByte(lockNext ? 0xFC : 0xFF);
                lockNext = false;
            }
        }
    };
    // The keys are the names under which the program reports its adapters, in the order they are
    // attached. The list is filled from left to right, so the first call gets 001:001.
    std::map<std::string, Socket> sockets = {{"001:001", {&bus.attachAdapter()}}, {"001:002", {&bus.attachAdapter()}}};
    sockets["001:002"].lockNext = true;
    // The first chips go in before the run starts. From then on the map itself isn't changed, so
    // the adapters' threads can look up their sockets at the same time, and each one moves just
    // its own.
    for (auto& [identity, socket] : sockets) {
        socket.step();
    }
    std::ostringstream out;
    std::ostringstream err;
    cli::CliEnvironment environment;
    environment.out = &out;
    environment.err = &err;
    environment.usb = [&bus](const cli::CliPlan&) -> link::UsbApi& { return bus; };
    // The name passed in says which adapter is waiting; without it one thread could pull a chip
    // out from under another.
    environment.sleep = [&sockets](std::chrono::milliseconds, const std::string& adapter) {
        sockets.at(adapter).step();
    };
    environment.wallClock = [] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 56)); };
    // Eight chips are counted, the locked one among them, so seven pass and the run ends with the
    // failure code.
    EXPECT_EQ(cli::RunCli({"-c", "Atmega16", "--gang", "--repeat", "--count", "8", "--db", dir.file("line.db"),
                           "--station", "st-1", "--serial", "0x3FF0:4:1", "--write-flash", dir.file("fw.hex"),
                           "--verify-flash"},
                          environment),
              cli::kExitFailed)
        << err.str();

    auto database = production::OpenDatabase(dir.file("line.db"));
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM chips").at(0).integer(0), 8);
    // The failed chip keeps its record but holds no number.
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM chips WHERE passed = 0 AND serial IS NULL").at(0).integer(0), 1);
    EXPECT_EQ(database->query("SELECT COUNT(DISTINCT adapter) FROM chips").at(0).integer(0), 2);
    std::vector<std::int64_t> serials;
    for (const production::Row& row : database->query("SELECT serial FROM chips WHERE passed = 1 ORDER BY serial")) {
        serials.push_back(row.integer(0));
    }
    // Numbers 1 to 7 without a gap or a repeat show that the number of the failed chip was given
    // to another one. The query sorts them because the two adapters may finish in any order.
    EXPECT_EQ(serials, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7})) << "the failed chip's number went on";
}

// Running out of numbers stops both adapters, and the message has to give that reason. An operator
// told of a lost record would go looking for a chip that doesn't exist.
TEST(CliDatabase, AGangWhosePoolRunsOutSaysSoNotThatARecordWasLost) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    sim::VirtualBus bus;
    bus.setRecording(false);
    std::map<std::string, sim::SimAdapter*> sockets = {{"001:001", &bus.attachAdapter()},
                                                        {"001:002", &bus.attachAdapter()}};
    for (auto& [identity, adapter] : sockets) {
        adapter->insertChip(1);
    }
    std::ostringstream out;
    std::ostringstream err;
    cli::CliEnvironment environment;
    environment.out = &out;
    environment.err = &err;
    environment.usb = [&bus](const cli::CliPlan&) -> link::UsbApi& { return bus; };
    // The chips never run out here, so it is the pool that ends the run: the spec allows 254 and
    // 255, and 256 no longer fits in one byte. The six of --count are not reached.
    environment.sleep = [&sockets](std::chrono::milliseconds, const std::string& adapter) {
        sim::SimAdapter* socket = sockets.at(adapter);
        if (socket->hasChip()) {
            socket->removeChip();
        } else {
            socket->insertChip(1);
        }
    };
    // One byte from 254: two numbers, then none.
    EXPECT_EQ(cli::RunCli({"-c", "Atmega16", "--gang", "--repeat", "--count", "6", "--db", dir.file("line.db"),
                           "--station", "st-1", "--serial", "0x3FF0:1:254", "--write-flash", dir.file("fw.hex")},
                          environment),
              cli::kExitFailed)
        << err.str();
    EXPECT_NE(err.str().find("серийные номера пула исчерпаны: 256 не помещается в 1 байт"), std::string::npos)
        << err.str();
    // The notice for a stopped adapter must name the pool too, not just the first message.
    EXPECT_NE(err.str().find("остановлен: серийные номера пула исчерпаны"), std::string::npos) << err.str();
    // Looks for the wrong explanation, which must not appear anywhere in the output.
    EXPECT_EQ(err.str().find("запись не сохранена"), std::string::npos) << err.str();
}

TEST(CliDatabase, AMistypedDatabaseIsRefusedAndAConnectionStringIsAServer) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    // A file with the right ending but 4096 letters inside: the ending alone must not make it a
    // database, and its content must not be written over.
    std::ofstream(dir.file("not-a-database.db")) << std::string(4096, 'x');
    const std::filesystem::path before = std::filesystem::current_path();
    // Two of the targets are bare names, which are looked up in the current folder. Moving into
    // the temporary folder lets the test see whether a mistyped name left a file behind. The
    // setting belongs to the whole process, so it is put back below.
    std::filesystem::current_path(std::filesystem::path(dir.file("fw.hex")).parent_path());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"host=" + dir.file("no-server") + " dbname=line user=strizh",
         "недоступна, производство не начато: PostgreSQL: сервер не запущен: нет его сокета"},
        {"service=strizh-no-such-service",
         "недоступна, производство не начато: PostgreSQL: нет такой службы"},
        {"not-a-database.db", "SQLite: файл не является базой данных SQLite"},
        {"line", "новый файл SQLite создаётся только с окончанием .db, .sqlite или .sqlite3"},
        {"postgresql://strizh@/line?nosuchparameter=1", "неверный адрес базы данных"},
    };
    for (const auto& [target, says] : cases) {
        CliHarness cli;
        cli.adapter->insertChip(1);
        std::vector<std::string> arguments = Line(dir);
        arguments[4] = target;
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << target;
        EXPECT_TRUE(cli.errHas(says)) << target << ": " << cli.err.str();
        // The operator's words first; a library's own English only after them.
        for (const char* english : {"invalid", "file is not", "No such file", "definition of service"}) {
            const std::string text = cli.err.str();
            const std::size_t at = text.find(english);
            // Passes if the English text is missing or stands after the expected words. An English
            // phrase placed first would fail the check.
            EXPECT_TRUE(at == std::string::npos || text.find(says) < at) << text;
        }
        EXPECT_FALSE(ChipTouched(cli.bus)) << "no chip is touched: " << target;
    }
    std::vector<std::string> made;
    // The listing has to be made before the folder is changed back, as it reads the current one.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        made.push_back(entry.path().filename().string());
    }
    std::filesystem::current_path(before);
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"fw.hex", "not-a-database.db"}))
        << "no database file for a mistyped target";

    // A new file with a database's ending is made, as before.
    CliHarness cli;
    // The counterpart of the refusals above: a file that doesn't exist yet is created when its
    // ending says what it is, and its new pool begins at 1.
    Hand hand(cli, 1);
    std::vector<std::string> arguments = Line(dir);
    arguments[4] = dir.file("new.sqlite3");
    EXPECT_EQ(cli.run(arguments), cli::kExitOk) << cli.err.str();
    EXPECT_EQ(hand.serials, std::vector<std::uint32_t>{1});
}

// Two stations or databases sharing one spool file would mix up their chip records, so the names
// must differ wherever the station or the database does.
TEST(CliDatabase, DefaultSpoolNamesKeepDatabasesAndStationsApart) {
    TempDir dir;
    const std::string server = "postgresql://strizh@/line?host=/run/pg";
    const std::string id = "0123456789abcdef0123456789abcdef";
    // Longer than the 200 characters allowed for a file name below. The pairs that use it differ
    // in one last letter, so cutting the name short would make them equal; the difference has to
    // survive the shortening.
    const std::string longName(245, 'x');
    // The first two pairs are about the slash, which can't stand in a file name. Replacing it with
    // "_" would make "a/b" equal to "a_b", and writing it as "%2F" would make it equal to a
    // station really named "a%2Fb", unless the percent sign is treated as well.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {line::DefaultSpoolPath(dir.file("line.db"), "a/b", {}),
         line::DefaultSpoolPath(dir.file("line.db"), "a_b", {})},
        {line::DefaultSpoolPath(dir.file("line.db"), "a/b", {}),
         line::DefaultSpoolPath(dir.file("line.db"), "a%2Fb", {})},
        {line::DefaultSpoolPath(server, "st-1", id), line::DefaultSpoolPath(server, "st-1", "fedcba9876543210")},
        {line::DefaultSpoolPath(server, longName, id), line::DefaultSpoolPath(server, longName + "y", id)},
        {line::DefaultSpoolPath(dir.file("line.db"), longName, {}),
         line::DefaultSpoolPath(dir.file("line.db"), longName + "y", {})},
        {line::OlderDefaultSpoolPath(server, "st-1"),
         line::OlderDefaultSpoolPath("postgresql://strizh@/other?host=/run/pg", "st-1")},
    };
    for (const auto& [one, other] : pairs) {
        EXPECT_NE(one, other);
        for (const std::string& path : {one, other}) {
            EXPECT_LE(std::filesystem::path(path).filename().string().size(), 200U) << path;
        }
    }
    // For a file the spool lies beside the database and its name leaves out the identity, since
    // the path already tells databases apart. For a server the identity is part of the name,
    // because one server can be addressed in several ways.
    EXPECT_EQ(line::DefaultSpoolPath(dir.file("line.db"), "st-1", id), dir.file("line.db.st-1.spool"));
    EXPECT_EQ(line::DefaultSpoolPath(server, "st-1", id),
              line::DefaultSpoolPath("host=127.0.0.1 dbname=line user=strizh", "st-1", id))
        << "one database, however it is reached: the name it keeps in itself";
    EXPECT_TRUE(line::DefaultSpoolPath(server, "st-1", id).ends_with("/strizh/st-1." + id + ".spool"));
}

TEST(CliDatabase, ATornSpoolLineIsSetAsideAndTheRunEndsWithAFailure) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    // A record that breaks off in the middle of its date, without a line end and without the
    // heading line that a spool normally starts with.
    std::ofstream(dir.file("line.db.st-1.spool")) << "strizh-chip-1\t5/1/1\t1\t2026-12-";
    CliHarness cli;
    Hand hand(cli, 1);
    // The new chip is good, yet the run ends with a failure: a record of an earlier chip can't be
    // read, and somebody has to look at it. The line isn't held up by this.
    EXPECT_EQ(cli.run(Line(dir)), cli::kExitFailed) << cli.err.str();
    EXPECT_EQ(hand.serials, std::vector<std::uint32_t>{1}) << "the line works meanwhile";
    EXPECT_TRUE(cli.errHas("отложены в " + dir.file("line.db.st-1.spool.unreadable"))) << cli.err.str();
    // The torn text is kept as it was, with a line end added, so nothing is lost and the next line
    // set aside won't run into it.
    EXPECT_EQ(ReadText(dir.file("line.db.st-1.spool.unreadable")), "strizh-chip-1\t5/1/1\t1\t2026-12-\n");
    EXPECT_EQ(ReadText(dir.file("line.db.st-1.spool")), "");
    // The closing lines count what is still missing: the torn line, and no record left in the spool.
    EXPECT_TRUE(cli.errHas("строки буфера, которые не прочитать, отложены в " +
                           dir.file("line.db.st-1.spool.unreadable") + ": 1"))
        << cli.err.str();
    // The two counts are separate: a line set aside is reported as such and isn't counted again as
    // a record waiting in the spool.
    EXPECT_FALSE(cli.errHas("остались записи микросхем")) << cli.err.str();
}

TEST(CliDatabase, AChipTheJournalShowsPassedKeepsItsNumberAfterAKillBeforeTheDatabase) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    // Filled with zeros and read one byte short, so the name ends with a zero even if it is cut.
    std::array<char, 256> host{};
    ::gethostname(host.data(), host.size() - 1);
    const pid_t child = ::fork();
    // The child leaves at once with _exit, which skips the cleanup of the test program it was
    // copied from. Waiting for it releases its pid.
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0); // a pid no process has: the station was killed
    std::string identity;
    {
        // The station is registered under this machine's name with the pid of the ended child.
        // That is why the run below may take st-1 over, while a station held on another computer
        // is refused as still working.
        production::ProductionRecord killed([&] { return production::OpenDatabase(dir.file("line.db")); },
                                            {"st-1", host.data(), child}, dir.file("line.db.st-1.spool"));
        ASSERT_EQ(killed.open().status, production::OpenStatus::Open);
        // Kept for the journal lines below, since a line is evidence for this database only if it
        // names the same one.
        identity = killed.identity();
        const std::int64_t pool = killed.pool({0x3FF0, 4, 1, 1});
        (void)killed.startRun({"оператор", "strizh-cli", "Atmega16", {}, {}});
        ASSERT_EQ(killed.reserve(pool).number.value, 1); // its chip passed; the journal has it
        ASSERT_EQ(killed.reserve(pool).number.value, 2); // the other adapter's chip: no trace of it
    }
    line::JournalEntry entry;
    entry.time = "2026-12-15T10:00:00+03:00";
    entry.chip = "Atmega16";
    entry.signature = "1E 94 03";
    entry.actions = "write-flash=ok;verify-flash=ok";
    entry.passed = true;
    entry.flashCrc = 0x1234abcdU;
    entry.serial = 1;
    // Quotes and a comma inside the name: it must come through the journal's columns unchanged and
    // reach the database as it is.
    entry.adapter = "sim:\"1\",a";
    entry.database = identity;
    entry.pool = "0x3FF0:4:1:1";
    entry.station = "st-1";
    // The same number of another pool, another database and another station: no evidence of it.
    for (auto other : {&line::JournalEntry::database, &line::JournalEntry::pool, &line::JournalEntry::station}) {
        line::JournalEntry elsewhere = entry;
        // The pointer to a member changes one field in each pass, so each line differs from the
        // real one in just the database, the pool or the station. A search that ignored any of the
        // three would accept one of these lines.
        elsewhere.*other = "other";
        elsewhere.time = "2026-12-15T09:00:00+03:00";
        ASSERT_FALSE(line::AppendJournal(dir.file("line.csv"), elsewhere));
    }
    // The real line stands between the foreign ones, at 10:00 with others at 09:00 and 11:00.
    // Taking simply the first or the last line with number 1 would therefore give the wrong time.
    ASSERT_FALSE(line::AppendJournal(dir.file("line.csv"), entry));
    for (auto other : {&line::JournalEntry::database, &line::JournalEntry::pool, &line::JournalEntry::station}) {
        line::JournalEntry elsewhere = entry;
        elsewhere.*other = "other";
        elsewhere.time = "2026-12-15T11:00:00+03:00";
        ASSERT_FALSE(line::AppendJournal(dir.file("line.csv"), elsewhere));
    }

    CliHarness cli;
    Hand hand(cli, 1);
    std::vector<std::string> arguments = Line(dir);
    arguments.insert(arguments.end(), {"--journal", dir.file("line.csv")});
    EXPECT_EQ(cli.run(arguments), cli::kExitOk) << cli.err.str();
    EXPECT_TRUE(cli.errHas("серийный номер 1 записан в базу данных за микросхемой, которую журнал"))
        << cli.err.str();
    EXPECT_TRUE(cli.errHas("серийный номер 2 сожжён")) << cli.err.str();
    EXPECT_FALSE(cli.errHas("серийный номер 1 сожжён")) << cli.err.str();
    // The new chip gets 3: number 1 belongs to the chip in the journal, and 2 is burned because
    // nothing tells what became of it.
    EXPECT_EQ(hand.serials, std::vector<std::uint32_t>{3});
    EXPECT_EQ(States(dir.file("line.db")),
              (std::vector<std::string>{"0x3FF0:4:1:1 1 committed", "0x3FF0:4:1:1 2 burned",
                                        "0x3FF0:4:1:1 3 committed"}));
    auto database = production::OpenDatabase(dir.file("line.db"));
    // The record rebuilt from the journal has to carry the line's data and not just the number:
    // the result, the adapter, the checksum and the actions.
    const production::Row chip =
        database->query("SELECT passed, adapter, flash_crc32, actions FROM chips WHERE serial = 1").at(0);
    EXPECT_EQ(chip.integer(0), 1);
    EXPECT_EQ(chip.text(1), "sim:\"1\",a");
    EXPECT_EQ(chip.text(2), "1234abcd");
    EXPECT_EQ(chip.text(3), "write-flash=ok;verify-flash=ok");
    EXPECT_EQ(database->query("SELECT time FROM chips WHERE serial = 1").at(0).text(0), entry.time)
        << "the line of this database, pool and station, not a later one of another";
}

// An empty file may be a new database or one that lost its content. Starting a new pool in the
// second case would give out numbers already in chips, so a journal or spool tied to the database
// is reason enough to refuse.
TEST(CliDatabase, AnEmptyFileIsANewDatabaseOnlyWithItsEndingAndNothingOfTheStationTiedToIt) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    {
        // A journal that already went with a database, whose file was then truncated.
        CliHarness cli;
        Hand hand(cli, 2);
        std::vector<std::string> arguments = Line(dir);
        arguments.insert(arguments.end(), {"--journal", dir.file("line.csv")});
        ASSERT_EQ(cli.run(arguments), cli::kExitOk) << cli.err.str();
        ASSERT_EQ(hand.serials, (std::vector<std::uint32_t>{1, 2}));
    }
    // The file is emptied but stays in place. The two SQLite side files are removed as well, so
    // that nothing of the old content is left next to it; removing one that isn't there does no
    // harm.
    std::filesystem::resize_file(dir.file("line.db"), 0);
    std::filesystem::remove(dir.file("line.db-wal"));
    std::filesystem::remove(dir.file("line.db-shm"));
    std::ofstream(dir.file("emptyfile")) << "";
    std::ofstream(dir.file("empty.db")) << "";
    std::ofstream(dir.file("spooled.db")) << "";
    // One broken-off record is enough: the spool isn't empty, so the station still has something
    // that belongs to a database.
    std::ofstream(dir.file("spooled.db.st-1.spool")) << "strizh-chip-1\t5/1/1\n";
    struct Case {
        std::string db;
        // Whether the run gets the journal of the first block, which names the database that was
        // emptied.
        bool journal;
        std::string says; // empty: a new database
    };
    const std::vector<Case> cases = {
        {"line.db", true, "пуст, а журнал " + dir.file("line.csv") + " уже ведётся с базой данных"},
        {"emptyfile", false, "пуст: база данных SQLite в нём создаётся только при окончании .db"},
        {"spooled.db", false, "пуст, а буфер " + dir.file("spooled.db.st-1.spool") + " хранит записи"},
        {"empty.db", true, "пуст, а журнал"},
        {"empty.db", false, ""},
    };
    // The order of the cases matters for empty.db: it is refused first with the journal and then
    // accepted without it. The accepted run writes tables into the file, so it has to come last.
    for (const Case& c : cases) {
        CliHarness cli;
        Hand hand(cli, 1);
        std::vector<std::string> arguments = Line(dir);
        arguments[4] = dir.file(c.db);
        if (c.journal) {
            arguments.insert(arguments.end(), {"--journal", dir.file("line.csv")});
        }
        // The accepted case ends here; the checks after it are for refusals.
        if (c.says.empty()) {
            EXPECT_EQ(cli.run(arguments), cli::kExitOk) << c.db << ": " << cli.err.str();
            EXPECT_EQ(hand.serials, std::vector<std::uint32_t>{1}) << "a new database, a new pool";
            continue;
        }
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << c.db;
        EXPECT_TRUE(cli.errHas(c.says)) << c.db << ": " << cli.err.str();
        EXPECT_FALSE(ChipTouched(cli.bus)) << "no chip, no number: " << c.db;
        // A size of 0 shows that the refusal came before any table was made. Otherwise the next
        // start would find a database there and no longer ask.
        EXPECT_EQ(std::filesystem::file_size(dir.file(c.db)), 0U) << "no tables in it: " << c.db;
    }
}

// Options that don't fit together or have a wrong value end the run before any work. A report must
// not create the database it is asked to read, so a missing file is an error there, and control
// characters are refused in a station's name.
TEST(CliDatabase, UsageErrors) {
    TempDir dir;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--report"}, "--report читает базу данных"},
        {{"--report", "--db", dir.file("none.db")}, "нет базы данных"},
        {{"--report", "--db", dir.file("x.db"), "--since", "15.12.2026"}, "--since ждёт дату"},
        {{"-c", "Atmega16", "--station", "st-1", "--erase"}, "--station действует только с --db"},
        {{"-c", "Atmega16", "--since", "2026-12-01", "--erase"}, "--since действует только с --report"},
        {{"-c", "Atmega16", "--db", "", "--erase"}, "--db: пустое значение"},
        {{"-c", "Atmega16", "--db", dir.file("x.db"), "--station", "st\n1", "--erase"},
         "управляющие символы"},
        {{"-c", "Atmega16", "--db", dir.file("x.db"), "--station", "st\x1b[31m", "--erase"},
         "управляющие символы"},
    };
    // No chip is put in and no database is prepared, so the message must come from the arguments
    // or from the missing file.
    for (const auto& [arguments, says] : cases) {
        CliHarness cli;
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << arguments.front();
        EXPECT_TRUE(cli.errHas(says)) << cli.err.str();
    }
}

} // namespace
} // namespace strizh::clitest
