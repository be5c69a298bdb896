// strizh --adapter ID: the window uses the adapter named, at start-up and from the connect button.
#include "TestRegistry.h"
#include "WindowRig.h"
#include "app/ProgramOptions.h"
#include "link/Connection.h"

using namespace strizh;
using namespace strizh::windowtest;

namespace {

// The devices the bulk writes went to, in order.
std::vector<sim::DeviceId> WrittenTo(const sim::VirtualBus& bus) {
    // A device appears once for each write it received, so comparing the whole list checks both
    // where the writes went and how many there were.
    std::vector<sim::DeviceId> devices;
    for (const sim::TranscriptEntry& entry : bus.transcript()) {
        if (entry.call == sim::UsbCall::BulkWrite) {
            devices.push_back(entry.device);
        }
    }
    return devices;
}

} // namespace

// Qt Test runs each private slot as a test of its own. The two parser tests need no bus, and the
// two connection tests each build their own, so no adapter or transcript passes from one slot to
// another.
class AdapterChoiceTest : public QObject {
    Q_OBJECT
  private slots:
    void theOptionIsReadInBothSpellings() {
        struct Case {
            std::vector<std::string> arguments;
            std::string adapter;
            bool understood;
        };
        // An empty value after "=" is refused just like a missing one, and an identity without the
        // option before it is refused too. No arguments at all is valid and leaves the adapter
        // empty.
        const std::vector<Case> cases = {
            {{}, "", true},
            {{"--adapter", "001:002"}, "001:002", true},
            {{"--adapter=SN-7"}, "SN-7", true},
            {{"--adapter"}, "", false},
            {{"--adapter="}, "", false},
            {{"--chip", "x"}, "", false},
            {{"001:002"}, "", false},
        };
        for (const Case& c : cases) {
            const app::ProgramOptions options = app::ParseProgramOptions(c.arguments);
            QCOMPARE(options.error.empty(), c.understood);
            // After an error only the error counts; the adapter is not compared.
            if (c.understood) {
                QCOMPARE(options.adapter, c.adapter);
            }
        }
    }

    // --job opens the production window, on the adapters of every --adapter; the programmer's
    // window has one adapter, the last one named.
    void aJobTakesSeveralAdapters() {
        struct Case {
            std::vector<std::string> arguments;
            bool understood;
            std::string job;
            std::vector<std::string> adapters;
        };
        // Both spellings may be mixed, and --job may stand between two adapters without disturbing
        // their order. Several adapters without a job are also understood; the job is then empty.
        const std::vector<Case> cases = {
            {{"--job", "line.json"}, true, "line.json", {}},
            {{"--adapter", "001:001", "--job=j", "--adapter=SN-7"}, true, "j", {"001:001", "SN-7"}},
            {{"--adapter", "001:001", "--adapter", "001:002"}, true, "", {"001:001", "001:002"}},
            {{"--job", "line.json", "--adapter="}, false, "", {}},
            {{"--job="}, false, "", {}},
            {{"--job"}, false, "", {}},
        };
        for (const Case& c : cases) {
            const app::ProgramOptions options = app::ParseProgramOptions(c.arguments);
            QVERIFY2(options.error.empty() == c.understood,
                     qPrintable(QString::fromStdString(options.error)));
            if (c.understood) {
                QCOMPARE(options.job, c.job);
                QCOMPARE(options.adapters, c.adapters);
                // For the second row this expects SN-7, the last of the two. The empty check is
                // needed because back() on an empty vector is undefined.
                QCOMPARE(options.adapter, c.adapters.empty() ? std::string() : c.adapters.back());
            }
        }
    }

    void theNamedAdapterIsTheOneConnectedAndDriven() {
        sim::VirtualBus bus;
        // The first adapter gets a chip too, so a window that ignored the identity and took the
        // first one could still connect. The device numbers checked below would give it away.
        bus.attachAdapter().insertChip(0);
        sim::SimAdapter& second = bus.attachAdapter();
        second.insertChip(0);
        bus.setSerialNumber(bus.attachAdapter(), "LINE-3");
        for (const std::string& identity : {std::string("001:002"), std::string("LINE-3")}) {
            // The bus outlives both passes, so the first pass's writes must be dropped before the
            // second pass counts its own.
            bus.clearTranscript();
            // Declared before the windows so that it is destroyed after them: they are given its
            // address.
            ScriptedDialogs dialogs;
            // Building the windows is enough to connect: the log and the writes are checked with
            // no button clicked.
            app::ProgramWindows windows(bus, &dialogs, identity);
            QCOMPARE(windows.form1.operatorLog().lines(), QStringList{kConnectedLine});
            // LINE-3 is the third adapter attached, hence device 3; 001:002 must lead to the
            // second.
            const sim::DeviceId expected = identity == "LINE-3" ? 3 : bus.idOf(second);
            // The three start-up commands went to that adapter only.
            QCOMPARE(WrittenTo(bus), (std::vector<sim::DeviceId>{expected, expected, expected}));
            QCOMPARE(windows.form1.adapterLink().identity, identity);
        }
    }

    // An adapter with a chip is present, but it is not the one named. The window must report the
    // failure and send nothing, not fall back to the adapter it can find.
    void anAdapterNotOnTheBusIsNotConnected() {
        sim::VirtualBus bus;
        bus.attachAdapter().insertChip(0);
        ScriptedDialogs dialogs;
        app::ProgramWindows windows(bus, &dialogs, "001:009");
        QCOMPARE(windows.form1.operatorLog().lines(), QStringList{kNotConnectedLine});
        QCOMPARE(dialogs.errors, QStringList{"Программатор не подключен"});
        QVERIFY(bus.writes().empty());
    }
};

WINDOW_TEST(AdapterChoiceTest);
#include "AdapterChoiceTest.moc"
