// What strizh and strizh-demo answer before any window: --help and --version in Russian, a word
// they do not take, and a start without a display (one line and exit 1, not the toolkit's abort).
#include "TestRegistry.h"
#include "app/DemoOptions.h"
#include "app/DisplayCheck.h"
#include "app/ProgramOptions.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <map>

using namespace strizh;

namespace {

// An exit code of -1 remains when the program had to be killed. No test expects that value, so
// such a run cannot pass for a normal end.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end in the environment given; a program that does not end in time is
// a failure (a window that opened).
Run RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    // The limit is 20 seconds. After kill() the second wait lets the process really end before the
    // QProcess object is destroyed. A binary that could not be started comes here too, since
    // waitForFinished() also returns false when nothing is running.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not end");
        return run;
    }
    // For a process ended by a signal, Qt on Unix gives the signal number as the exit code. Adding
    // 128 follows the shell's convention: an abort, signal 6, becomes 134 and cannot be mistaken
    // for an ordinary exit with 1.
    run.exitCode =
        process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The environment of a text console: no display and no platform chosen.
QProcessEnvironment WithoutDisplay() {
    // Starts from the real environment so that library paths and the locale still reach the
    // program, then takes out the variables from which Qt could pick a display or a platform.
    // Callers insert their own values on top.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

// A program that should open its window: its error output after it ran `milliseconds`, or "ended"
// with its exit code when it did not keep running.
QString ErrorsWhileRunning(const QString& program, const QProcessEnvironment& environment, int milliseconds) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {});
    // Here running into the time limit is the good outcome. The callers search the returned text
    // for "ended", so the wording of this prefix must stay in step with their checks.
    if (process.waitForFinished(milliseconds)) {
        return QStringLiteral("ended with %1: ").arg(process.exitCode()) +
               QString::fromUtf8(process.readAllStandardError());
    }
    process.kill();
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardError());
}

// The order matters: tests address the window program as index 0 and the demo as index 1. Both
// paths come from macros that must expand to string literals.
const QStringList kPrograms = {QStringLiteral(STRIZH_WINDOW_BINARY), QStringLiteral(STRIZH_DEMO_BINARY)};

QString NameOf(const QString& program) {
    // Index -1 takes the part after the last slash, so "/build/strizh-demo" gives "strizh-demo".
    // The programs begin their messages with this name.
    return program.section(QLatin1Char('/'), -1);
}

} // namespace

// The tests work at two levels. Some run the built programs as child processes and compare exit
// code, output and error text; the others call the option parsers and the display check directly,
// where a table of cases costs no process start.
class ProgramStartTest : public QObject {
    Q_OBJECT
  private slots:
    void withoutADisplayEachProgramSaysSoInOneLineAndEndsWithOne() {
        for (const QString& program : kPrograms) {
            // A valid adapter option must not change the answer, so each program runs with and
            // without one. The error text is compared whole, which means that any additional line
            // from the toolkit fails the test.
            for (const QStringList& arguments : {QStringList{}, QStringList{"--adapter", "001:001"}}) {
                const Run run = RunProgram(program, arguments, WithoutDisplay());
                QCOMPARE(run.exitCode, 1);
                QCOMPARE(run.out, QString());
                QCOMPARE(run.err,
                         NameOf(program) +
                             ": нет графического дисплея: не заданы DISPLAY и WAYLAND_DISPLAY, окну негде "
                             "открыться (без окна работает strizh-cli)\n");
            }
        }
    }

    // A display that is named but not there: the same one line, naming what was given, and exit 1;
    // none of the toolkit's English lines, no abort.
    void aDisplayThatIsNotThereIsOneLineAndExitOne_data() {
        // Qt Test runs the slot of the same name without "_data" once per row. The first column
        // holds what is set, separated by semicolons; the second holds what the message must name,
        // separated by a comma and a space. QT_QPA_PLATFORM is set in two rows but is not expected
        // in the message.
        QTest::addColumn<QString>("variables"); // NAME=value;NAME=value
        QTest::addColumn<QString>("named");
        QTest::newRow("DISPLAY") << "DISPLAY=:55" << "DISPLAY=:55";
        QTest::newRow("WAYLAND_DISPLAY") << "WAYLAND_DISPLAY=strizh-no-such-socket"
                                         << "WAYLAND_DISPLAY=strizh-no-such-socket";
        QTest::newRow("both") << "DISPLAY=:55;WAYLAND_DISPLAY=/nonexistent/wayland-0"
                              << "DISPLAY=:55, WAYLAND_DISPLAY=/nonexistent/wayland-0";
        QTest::newRow("xcb asked for") << "DISPLAY=:55;QT_QPA_PLATFORM=xcb" << "DISPLAY=:55";
        QTest::newRow("wayland asked for") << "WAYLAND_DISPLAY=strizh-no-such-socket;QT_QPA_PLATFORM=wayland"
                                           << "WAYLAND_DISPLAY=strizh-no-such-socket";
    }

    void aDisplayThatIsNotThereIsOneLineAndExitOne() {
        QFETCH(QString, variables);
        QFETCH(QString, named);
        QProcessEnvironment environment = WithoutDisplay();
        for (const QString& variable : variables.split(QLatin1Char(';'))) {
            // Cuts at the first equals sign: section 0 is the name, and everything from section 1
            // on is the value, so a value may contain further equals signs. "DISPLAY=:55" becomes
            // DISPLAY and ":55".
            environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        }
        for (const QString& program : kPrograms) {
            const Run run = RunProgram(program, {}, environment);
            // Compared before the exit code, so that a failure shows the text the program actually
            // printed.
            QCOMPARE(run.err, NameOf(program) + ": нет графического дисплея: заданный дисплей не отвечает (" + named +
                                  "), окну негде открыться (без окна работает strizh-cli)\n");
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.out, QString());
        }
    }

    // QT_QPA_PLATFORM=offscreen needs no display server: the window opens, the missing display
    // notwithstanding. libusb stays quiet unless STRIZH_USB_DEBUG asks it to speak.
    void anExplicitPlatformIsHonouredAndLibusbIsQuiet() {
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":55"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Removed because the environment is copied from the one the tests run in, where the
        // variable may be set.
        environment.remove(QStringLiteral("STRIZH_USB_DEBUG"));
        for (const QString& program : kPrograms) {
            const QString errors = ErrorsWhileRunning(program, environment, 3000);
            // Three things are ruled out: that the program ended within three seconds, that it
            // complained about the display, and that libusb wrote its debug line.
            QVERIFY2(!errors.contains(QStringLiteral("ended")) && !errors.contains(QStringLiteral("дисплея")) &&
                         !errors.contains(QStringLiteral("usb_set_debug")),
                     qPrintable(NameOf(program) + ": " + errors));
        }
        environment.insert(QStringLiteral("STRIZH_USB_DEBUG"), QStringLiteral("1"));
        const QString errors = ErrorsWhileRunning(kPrograms[0], environment, 3000);
        QVERIFY2(errors.contains(QStringLiteral("usb_set_debug: Setting debugging level to 1")), qPrintable(errors));
    }

    void helpIsRussianAndNamesEveryOptionWithoutADisplay() {
        // The keys are the names NameOf() gives, and at() below throws if one is absent. The test
        // checks presence alone, so an option added to a program has to be added here as well to
        // be covered.
        const std::map<QString, QStringList> options = {
            {NameOf(kPrograms[0]),
             {"--adapter ИДЕНТИФИКАТОР", "--job ФАЙЛ", "--new-lot", "--quiet", "--full-screen"}},
            {NameOf(kPrograms[1]),
             {"--chip ИМЯ", "--empty-socket", "--no-adapter", "--adapters N", "--adapter ИДЕНТИФИКАТОР",
              "--job ФАЙЛ", "--simulate-faulty N", "--swap-time МС", "--new-lot", "--quiet", "--full-screen"}},
        };
        for (const QString& program : kPrograms) {
            for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
                const Run run = RunProgram(program, {help}, WithoutDisplay());
                QCOMPARE(run.exitCode, 0);
                QCOMPARE(run.err, QString());
                QVERIFY2(run.out.startsWith(NameOf(program) + " — "), qPrintable(run.out));
                QVERIFY(run.out.contains("Использование:\n  " + NameOf(program) + " [параметры]\n"));
                for (const QString& option :
                     options.at(NameOf(program)) + QStringList{"-h, --help", "--version"}) {
                    // The two spaces before and the one after tie the match to an indented option
                    // entry; a longer word that begins the same way does not count.
                    QVERIFY2(run.out.contains("  " + option + " "), qPrintable(option));
                }
                // The toolkit's English parser is gone.
                QVERIFY(!run.out.contains("Usage"));
                QVERIFY(!run.out.contains("Displays"));
            }
        }
    }

    void versionIsTheProjectsWithoutADisplay() {
        for (const QString& program : kPrograms) {
            const Run run = RunProgram(program, {"--version"}, WithoutDisplay());
            QCOMPARE(run.exitCode, 0);
            // The macro is a string literal joined to its neighbours at compile time, so the
            // output must be exactly the name, a space, the version and one line end.
            QCOMPARE(run.out, NameOf(program) + " " STRIZH_PROJECT_VERSION "\n");
            QCOMPARE(run.err, QString());
        }
    }

    void aWordNotTakenEndsWithTwoBeforeTheDisplayIsLookedFor() {
        // These runs have no display either, which alone would end them with 1. Getting 2 shows
        // that the arguments are judged first. The cases cover an option the window program does
        // not have, a value left out, an unknown chip, 17 adapters where 16 is accepted, and a
        // bare word.
        const std::vector<std::pair<QString, QStringList>> cases = {
            {kPrograms[0], {"--chip", "ЛМ101"}}, {kPrograms[0], {"--adapter"}},
            {kPrograms[1], {"--chip", "ЛМ303"}}, {kPrograms[1], {"--adapters", "17"}},
            {kPrograms[1], {"001:001"}},
        };
        for (const auto& [program, arguments] : cases) {
            const Run run = RunProgram(program, arguments, WithoutDisplay());
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.startsWith(NameOf(program) + ": ") && run.err.count('\n') == 1,
                     qPrintable(run.err));
        }
    }

    void theDemoReadsItsOptionsInBothSpellings() {
        struct Case {
            std::vector<std::string> arguments;
            bool understood;
            int chip;
            int adapters;
            std::string adapter;
        };
        // The numbers in a refused row are fillers, since they are compared for understood rows
        // alone. Chips go by number, 0 to 6, or by name in either case, and "lm202" in Latin
        // letters gives 6 as well. Without options the result is chip 0 and one adapter.
        const std::vector<Case> cases = {
            {{}, true, 0, 1, ""},
            {{"--chip", "ЛМ201"}, true, 5, 1, ""},
            {{"--chip=atmega128"}, true, 3, 1, ""},
            {{"--chip", "lm202"}, true, 6, 1, ""},
            {{"--chip", "лм102"}, true, 4, 1, ""},
            {{"--chip", "6"}, true, 6, 1, ""},
            {{"--chip", "7"}, false, 0, 0, ""},
            {{"--chip", "-1"}, false, 0, 0, ""},
            {{"--chip"}, false, 0, 0, ""},
            {{"--adapters", "16", "--adapter=001:016"}, true, 0, 16, "001:016"},
            {{"--adapters", "0"}, false, 0, 0, ""},
            {{"--adapters", "2x"}, false, 0, 0, ""},
            {{"--adapter="}, false, 0, 0, ""},
            {{"--empty-socket=yes"}, false, 0, 0, ""},
            {{"-chip", "ЛМ201"}, false, 0, 0, ""},
            // The toolkit's own options, with and without their value, are left for it.
            {{"-platform", "offscreen", "-style=fusion", "--reverse", "--chip", "1"}, true, 1, 1, ""},
        };
        for (const Case& c : cases) {
            const app::DemoOptions options = app::ParseDemoOptions(c.arguments);
            // An empty error text is the mark of success. The first case that fails ends the slot,
            // so the cases after it are not tried.
            QVERIFY2(options.error.empty() == c.understood,
                     qPrintable(QString::fromStdString(options.error)));
            if (c.understood) {
                QCOMPARE(options.chip, c.chip);
                QCOMPARE(options.adapters, c.adapters);
                QCOMPARE(options.adapter, c.adapter);
            }
        }
        const app::DemoOptions flags = app::ParseDemoOptions({"--empty-socket", "--no-adapter"});
        QVERIFY(flags.emptySocket && flags.noAdapter && flags.error.empty());
        const app::DemoOptions platform = app::ParseDemoOptions({"--platform", "vnc", "-display", ":7"});
        QCOMPARE(platform.toolkitPlatform, std::string("vnc"));
        QCOMPARE(platform.toolkitDisplay, std::string(":7"));

        // The simulator's options: the configuration bytes are read for the chip's family, which
        // --chip may give after them.
        const app::DemoOptions avr = app::ParseDemoOptions(
            {"--simulate-config", "low=0xE4,high=0xD9", "--simulate-board-clock", "none", "--simulate-latency=20"});
        QVERIFY2(avr.error.empty(), qPrintable(QString::fromStdString(avr.error)));
        QCOMPARE(avr.simulated.low, std::optional<std::uint8_t>(0xE4));
        QCOMPARE(avr.simulated.high, std::optional<std::uint8_t>(0xD9));
        // "none" is stored as 0 Hz inside the optional, which keeps it distinct from an option
        // that was not given.
        QCOMPARE(avr.simulated.boardClockHz, std::optional<std::uint32_t>(0));
        QCOMPARE(avr.latency, std::chrono::milliseconds(20));
        // This chip takes a single bare byte, and it is named after the byte, so the value can be
        // judged only once all arguments have been read. The same chip with a low and high pair is
        // among the refused cases below.
        const app::DemoOptions mcs51 = app::ParseDemoOptions({"--simulate-config", "0x1E", "--chip", "ЛМ201"});
        QVERIFY2(mcs51.error.empty(), qPrintable(QString::fromStdString(mcs51.error)));
        QCOMPARE(mcs51.simulated.low, std::optional<std::uint8_t>(0x1E));
        for (const std::vector<std::string>& wrong :
             std::vector<std::vector<std::string>>{{"--simulate-config", "high=0xZZ"},
                                                   {"--simulate-config", "low=0xE4,high=0xD9", "--chip", "ЛМ201"},
                                                   {"--simulate-board-clock", "fast"},
                                                   {"--simulate-latency", "10001"}}) {
            QVERIFY(!app::ParseDemoOptions(wrong).error.empty());
        }
    }

    // --job opens the production window with its simulated operator; the operator's options mean
    // nothing without a job, and the programmer window's choices of chip and adapter nothing with one.
    void theDemoReadsTheProductionOptions() {
        using namespace std::chrono_literals;
        using std::chrono::milliseconds;
        struct Case {
            std::vector<std::string> arguments;
            bool understood;
            std::string job;
            int faultyEvery;
            milliseconds swapTime;
        };
        // Without options there is no job, no faulty chip and a swap time of 1500 ms. The rows
        // probe the edges: a swap time of 0 or 60000 passes and 60001 does not, and a faulty count
        // of 0 passes while -1 and 10001 do not.
        const std::vector<Case> cases = {
            {{}, true, "", 0, 1500ms},
            {{"--job", "line.json", "--adapters", "4"}, true, "line.json", 0, 1500ms},
            {{"--job=j", "--simulate-faulty=3", "--swap-time=0", "--simulate-latency=20"}, true, "j", 3, 0ms},
            {{"--job", "j", "--simulate-faulty", "0", "--swap-time", "60000"}, true, "j", 0, 60000ms},
            {{"--job", "j", "--simulate-faulty", "10001"}, false, "", 0, {}},
            {{"--job", "j", "--simulate-faulty", "-1"}, false, "", 0, {}},
            {{"--job", "j", "--swap-time", "60001"}, false, "", 0, {}},
            {{"--job", "j", "--swap-time", "1.5"}, false, "", 0, {}},
            {{"--job="}, false, "", 0, {}},
            // The simulated operator only with a job, given before it or after.
            {{"--simulate-faulty", "2"}, false, "", 0, {}},
            {{"--swap-time", "100"}, false, "", 0, {}},
            {{"--swap-time", "100", "--job", "j"}, true, "j", 0, 100ms},
            // The job names the chip, and every simulated adapter has its tile and its chips.
            {{"--job", "j", "--chip", "ЛМ201"}, false, "", 0, {}},
            {{"--adapter", "001:002", "--job", "j"}, false, "", 0, {}},
            {{"--job", "j", "--empty-socket"}, false, "", 0, {}},
            {{"--job", "j", "--no-adapter"}, false, "", 0, {}},
        };
        for (const Case& c : cases) {
            const app::DemoOptions options = app::ParseDemoOptions(c.arguments);
            QVERIFY2(options.error.empty() == c.understood,
                     qPrintable(QString::fromStdString(options.error)));
            if (c.understood) {
                QCOMPARE(options.job, c.job);
                QCOMPARE(options.faultyEvery, c.faultyEvery);
                QCOMPARE(options.swapTime, c.swapTime);
            }
        }
    }

    // The production window's own options go with --job, before it or after, in both programs.
    void theStationOptionsGoWithTheJob() {
        struct Case {
            std::vector<std::string> arguments;
            bool understood;
            app::StationWindowChoices station;
        };
        const std::vector<Case> cases = {
            {{"--job", "j"}, true, {}},
            {{"--job", "j", "--new-lot"}, true, {.newLot = true, .quiet = false, .fullScreen = false}},
            {{"--quiet", "--job", "j", "--full-screen"}, true, {.newLot = false, .quiet = true, .fullScreen = true}},
            {{"--job=j", "--new-lot", "--quiet", "--full-screen"}, true, {.newLot = true, .quiet = true, .fullScreen = true}},
            {{"--new-lot"}, false, {}},
            {{"--quiet"}, false, {}},
            {{"--full-screen"}, false, {}},
            {{"--job", "j", "--quiet=1"}, false, {}},
            {{"--job", "j", "--full-screen=yes"}, false, {}},
        };
        for (const Case& c : cases) {
            const app::ProgramOptions window = app::ParseProgramOptions(c.arguments);
            const app::DemoOptions demo = app::ParseDemoOptions(c.arguments);
            // Both parsers get the same arguments and must agree, so each case is checked twice,
            // once for either program.
            for (const auto& [error, station] : {std::pair{window.error, window.station}, std::pair{demo.error, demo.station}}) {
                QVERIFY2(error.empty() == c.understood, qPrintable(QString::fromStdString(error)));
                if (c.understood) {
                    QCOMPARE(station.newLot, c.station.newLot);
                    QCOMPARE(station.quiet, c.station.quiet);
                    QCOMPARE(station.fullScreen, c.station.fullScreen);
                } else if (c.arguments.size() == 1) {
                    // A refused case with one argument is an option given without --job, and its
                    // message is fixed word for word. The refused cases that do have a job fail
                    // because a switch was given a value; for them the refusal is enough.
                    QCOMPARE(error, c.arguments[0] + " действует только с --job: это параметр окна производства");
                }
            }
        }
    }

    void theDisplayIsMissingOnlyWhereTheToolkitWouldAbort() {
        struct Case {
            std::string platformArgument;
            std::string displayArgument;
            // The transparent comparator std::less<> lets find() take the string_view below
            // without building a std::string first.
            std::map<std::string, std::string, std::less<>> environment;
            bool missing;
        };
        // The rows fix the order of precedence: a platform argument beats QT_QPA_PLATFORM, so
        // "vnc" over xcb needs no display while "xcb" over offscreen does. An empty DISPLAY counts
        // as unset, one platform in a list that needs no display is enough, and what follows a
        // colon is ignored, as in "xcb:nograb".
        const std::vector<Case> cases = {
            {"", "", {}, true},
            {"", "", {{"DISPLAY", ":0"}}, false},
            {"", "", {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
            {"", "", {{"DISPLAY", ""}}, true},
            {"", ":3", {}, false},
            {"", "", {{"QT_QPA_PLATFORM", "xcb"}}, true},
            {"", "", {{"QT_QPA_PLATFORM", "wayland;xcb"}}, true},
            {"", "", {{"QT_QPA_PLATFORM", "offscreen"}}, false},
            {"", "", {{"QT_QPA_PLATFORM", "offscreen:configfile=/tmp/screens.json"}}, false},
            {"", "", {{"QT_QPA_PLATFORM", "wayland;offscreen"}}, false},
            {"vnc", "", {{"QT_QPA_PLATFORM", "xcb"}}, false},
            {"xcb", "", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
            {"xcb:nograb", "", {{"DISPLAY", ":1"}}, false},
        };
        for (const Case& c : cases) {
            // Stands in for the real environment, so the result does not depend on where the tests
            // run. An absent name gives an empty string, the same answer as a variable set to
            // nothing.
            const app::EnvironmentLookup environment = [&c](std::string_view name) {
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? std::string() : found->second;
            };
            QVERIFY2(app::DisplayMissing(c.platformArgument, c.displayArgument, environment) == c.missing,
                     qPrintable(QString::fromStdString(c.platformArgument + " " + c.displayArgument)));
        }
    }
};

WINDOW_TEST(ProgramStartTest);
#include "ProgramStartTest.moc"
