/*
 * Checks how a link to the adapter is opened, set up, replaced and closed, and how the clock list
 * items are sent over it. The connection tests plug simulated devices into an empty bus, call
 * ConnectAdapter, and compare what it leaves behind: the result, the handle and connected flag of
 * the link, the recorded log and message boxes, and the bus transcript. The clock tests start from
 * a link that already works, so they look at bulk transfers alone. Refusals, exceptions and
 * transfer faults are armed on the bus before the call they are to hit.
 */
#include "link/ClockCodes.h"
#include "link/Connection.h"
#include "link/Transactions.h"
#include "operations/Frame.h"
#include "sim/VirtualBus.h"
#include "support/StrictBus.h"
#include "support/LinkFixture.h"
#include "support/Recorders.h"

#include <algorithm>

namespace strizh::link {
namespace {

using sim::UsbCall;
using testing::Packet;
using Lines = std::vector<std::string>;

const std::string kConnected = "USB программатор подключен";
const std::string kNotConnected = "USB программатор не подключен! Проверьте подключение";

class Connection : public ::testing::Test {
protected:
    // Refused attempts count as well as successful ones, which is how a test sees that no further
    // adapter was tried.
    std::vector<sim::TranscriptEntry> opens() const {
        std::vector<sim::TranscriptEntry> result;
        for (const auto& entry : bus.transcript()) {
            if (entry.call == UsbCall::Open) {
                result.push_back(entry);
            }
        }
        return result;
    }

    testing::StrictBus bus;
    testing::RecordingLog log;
    testing::RecordingPrompt prompt;
    // Built from bus and log. Members are initialised in the order of their declaration, so this
    // one has to stay below both.
    AdapterLink link{bus, log};
};

TEST_F(Connection, StartupSequenceAndDefaults) {
    bus.attachAdapter().insertChip(0);
    const ConnectResult result = ConnectAdapter(link, prompt, false);
    EXPECT_EQ(result.outcome, ConnectOutcome::Connected);
    EXPECT_EQ(result.glyphPicture, kGlyphConnected);
    EXPECT_TRUE(link.connected);
    EXPECT_NE(link.handle, nullptr);
    EXPECT_EQ(log.lines, Lines{kConnected});
    EXPECT_EQ(log.colour, report::LogColour::Black);
    EXPECT_EQ(log.clears, 0);
    EXPECT_TRUE(prompt.messages.empty());
    // Connecting makes no bulk transfer; the settings go out with SendStartupSettings. Positions
    // in this list are the indexes used below, such as 6 for the configuration.
    EXPECT_EQ(bus.calls(), (std::vector<UsbCall>{UsbCall::Init, UsbCall::FindBusses, UsbCall::FindDevices,
                                                 UsbCall::SetDebug, UsbCall::GetBusses, UsbCall::Open,
                                                 UsbCall::SetConfiguration, UsbCall::ClaimInterface}));
    const auto& transcript = bus.transcript();
    EXPECT_EQ(transcript[3].value, 0); // debug level: quiet unless STRIZH_USB_DEBUG is set
    EXPECT_EQ(transcript[6].value, 1); // configuration
    EXPECT_EQ(transcript[7].value, 0); // interface

    bus.clearTranscript();
    // Target clock code B1 is list item 2, ISP clock code A5 is list item 4 (A1 + 4), and four EE
    // bytes select the AVR core.
    SendStartupSettings(link);
    EXPECT_EQ(bus.writes(), (std::vector<CommandPacket>{Packet({0xBB, 0xCC, 0xB1}), Packet({0xBB, 0xBB, 0xA5}),
                                                        Packet({0xEE, 0xEE, 0xEE, 0xEE})}));
}

TEST_F(Connection, FirstAdapterInBusThenDeviceOrderIsTheOnlyOneOpened) {
    // Plugged in first, but bus 1 is searched before bus 2. The device of the other product is the
    // first one there and is passed over, so the adapter after it is opened.
    sim::SimAdapter& onBusTwo = bus.attachAdapter(2);
    const sim::DeviceId otherProduct = bus.attachDevice(0x03EB, 0x2104, 1); // same vendor, another product
    sim::SimAdapter& first = bus.attachAdapter(1);
    bus.attachAdapter(1);
    ASSERT_EQ(ConnectAdapter(link, prompt, false).outcome, ConnectOutcome::Connected);
    const auto opened = opens();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].device, bus.idOf(first));
    EXPECT_NE(opened[0].device, bus.idOf(onBusTwo));
    EXPECT_NE(opened[0].device, otherProduct);
}

TEST_F(Connection, NoAdapterIsRedWithMessageBoxAndSendsNothing) {
    bus.attachDevice(0x03EB, 0x2104);
    const ConnectResult result = ConnectAdapter(link, prompt, false);
    EXPECT_EQ(result.outcome, ConnectOutcome::NotFound);
    EXPECT_EQ(result.glyphPicture, kGlyphNotConnected);
    EXPECT_FALSE(link.connected);
    EXPECT_EQ(log.lines, Lines{kNotConnected});
    EXPECT_EQ(log.colour, report::LogColour::Red);
    EXPECT_EQ(prompt.messages, Lines{"Программатор не подключен"});
    EXPECT_TRUE(opens().empty());
}

TEST_F(Connection, FailedOpenEndsTheSearchAtTheFirstMatch) {
    bus.attachAdapter();
    bus.attachAdapter();
    // Refuses one open, so a try at the second adapter would have succeeded. The single open entry
    // and NotFound show that the search does not go on.
    bus.refuseOpen();
    EXPECT_EQ(ConnectAdapter(link, prompt, false).outcome, ConnectOutcome::NotFound);
    EXPECT_EQ(opens().size(), 1u);
    EXPECT_FALSE(link.connected);
}

TEST_F(Connection, RefusedSetUpKeepsConnectedWithAClosedLink) {
    struct Case {
        void (sim::VirtualBus::*refuse)(sim::Persistence);
        ConnectOutcome outcome;
        std::string line;
    };
    for (const Case& c : {Case{&sim::VirtualBus::refuseConfiguration, ConnectOutcome::ConfigurationRefused,
                               "Ошибка конфигурации\n"},
                          Case{&sim::VirtualBus::refuseClaim, ConnectOutcome::ClaimRefused, "Ошибка установки связи\n"}}) {
        testing::StrictBus localBus;
        testing::RecordingLog localLog;
        AdapterLink localLink{localBus, localLog};
        localBus.attachAdapter().insertChip(0);
        (localBus.*c.refuse)(sim::Persistence::Once);
        const ConnectResult result = ConnectAdapter(localLink, prompt, false);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.glyphPicture, kGlyphConnected);
        // A refused set-up leaves connected true without a handle: the adapter was found, but its
        // device was closed again. Code that sends has to check the handle and cannot rely on
        // connected.
        EXPECT_TRUE(localLink.connected);
        EXPECT_EQ(localLink.handle, nullptr);
        // The connected line is logged once the device is open, before configuration and claim, so
        // the error line follows it.
        EXPECT_EQ(localLog.lines, (Lines{kConnected, c.line}));
        EXPECT_EQ(localBus.calls().back(), UsbCall::Close);

        // The follow-up still runs on the closed link: every command fails with the hint lines.
        localBus.clearTranscript();
        localLog.lines.clear();
        SendStartupSettings(localLink);
        EXPECT_TRUE(localBus.bulkSteps().empty());
        Lines expected;
        for (int i = 0; i < 3; ++i) {
            // begin and end come from two separate calls, so EnableFailureLines must hand out the
            // same container each time.
            expected.insert(expected.end(), testing::EnableFailureLines().begin(), testing::EnableFailureLines().end());
        }
        EXPECT_EQ(localLog.lines, expected);
        EXPECT_TRUE(operations::RequireConnection(localLink)); // operations pass the test, then fail per transfer
    }
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(Connection, ButtonReconnectClosesTheOldHandleAndClearsTheLog) {
    bus.attachAdapter().insertChip(0);
    ASSERT_EQ(ConnectAdapter(link, prompt, false).outcome, ConnectOutcome::Connected);
    // Kept for comparison alone: the reconnect closes this handle, so it must not go to the
    // library again.
    usb_dev_handle* old = link.handle;
    log.lines = {"earlier line"};
    bus.clearTranscript();

    ASSERT_EQ(ConnectAdapter(link, prompt, true).outcome, ConnectOutcome::Connected);
    EXPECT_EQ(log.lines, Lines{kConnected});
    EXPECT_EQ(log.clears, 1);
    ASSERT_FALSE(bus.transcript().empty());
    EXPECT_EQ(bus.transcript().front().call, UsbCall::Close); // before usb_init
    EXPECT_NE(link.handle, old);
    EXPECT_EQ(ReadSignature(link).received, true); // the new handle works
}

TEST_F(Connection, ButtonAfterUnplugReportsNotConnected) {
    sim::SimAdapter& adapter = bus.attachAdapter();
    adapter.insertChip(0);
    ASSERT_EQ(ConnectAdapter(link, prompt, false).outcome, ConnectOutcome::Connected);
    bus.detach(adapter);
    const ConnectResult result = ConnectAdapter(link, prompt, true);
    EXPECT_EQ(result.glyphPicture, kGlyphNotConnected);
    // The button clears the log first, so the line of the first connection is gone. Unlike after a
    // refused set-up, the link does not count as connected here, and RequireConnection stops an
    // operation with this same line.
    EXPECT_EQ(log.lines, Lines{kNotConnected});
    EXPECT_EQ(log.colour, report::LogColour::Red);
    EXPECT_EQ(prompt.messages, Lines{"Программатор не подключен"});
    log.lines.clear();
    EXPECT_FALSE(operations::RequireConnection(link));
    EXPECT_EQ(log.lines, Lines{kNotConnected});
}

TEST_F(Connection, LibraryErrorShowsTheMessageBoxAndKeepsEarlierLines) {
    bus.attachAdapter().insertChip(0);
    // The exception comes after the connected line was logged. ConnectAdapter turns it into a
    // result and a message box and adds no log line. It is thrown once: the reconnect below
    // succeeds.
    bus.throwFrom(UsbCall::ClaimInterface);
    const ConnectResult result = ConnectAdapter(link, prompt, false);
    EXPECT_EQ(result.outcome, ConnectOutcome::LibraryError);
    EXPECT_EQ(log.lines, Lines{kConnected});
    EXPECT_EQ(prompt.messages, Lines{"Программатор не подключен"});

    // Raised before a handle was found, after the button closed the old one: no stale handle stays.
    ASSERT_EQ(ConnectAdapter(link, prompt, true).outcome, ConnectOutcome::Connected);
    bus.throwFrom(UsbCall::FindDevices);
    EXPECT_EQ(ConnectAdapter(link, prompt, true).outcome, ConnectOutcome::LibraryError);
    EXPECT_EQ(link.handle, nullptr);
}

TEST_F(Connection, DisconnectClosesOnceAndLogsNothing) {
    bus.attachAdapter();
    ASSERT_EQ(ConnectAdapter(link, prompt, false).outcome, ConnectOutcome::Connected);
    log.lines.clear();
    bus.clearTranscript();
    DisconnectAdapter(link);
    EXPECT_EQ(bus.calls(), std::vector<UsbCall>{UsbCall::Close});
    EXPECT_FALSE(link.connected);
    EXPECT_TRUE(log.lines.empty());
}

class Clocks : public testing::LinkFixture {};

TEST_F(Clocks, ListItemsSendTheirCodes) {
    // These codes do not follow the list order: item 1 sends B4 and item 2 sends B1, so they
    // cannot be computed from the index. The ISP codes can: item i sends A1 + i, up to A7 for item
    // 6.
    const std::uint8_t targetCodes[] = {0xB0, 0xB4, 0xB1, 0xB2, 0xB3, 0xB5};
    for (int i = 0; i < 6; ++i) {
        bus.clearTranscript();
        EXPECT_EQ(ApplyTargetClock(link, i), ClockApplyResult::Sent);
        EXPECT_EQ(bus.writes(), std::vector<CommandPacket>{Packet({0xBB, 0xCC, targetCodes[i]})}) << i;
        EXPECT_EQ(adapter.targetClockCode(), targetCodes[i]);
    }
    for (int i = 0; i < 7; ++i) {
        bus.clearTranscript();
        EXPECT_EQ(ApplyIspClock(link, i), ClockApplyResult::Sent);
        EXPECT_EQ(bus.writes(), std::vector<CommandPacket>{Packet({0xBB, 0xBB, std::uint8_t(0xA1 + i)})}) << i;
    }
    // Ties some texts to the codes sent above: 5кГц to A7, 2МГц to B4, 32кГц to B5. A list
    // reordered without its codes would show up here.
    EXPECT_EQ(kIspClockItems[6].text, "5кГц");
    EXPECT_EQ(kTargetClockItems[1].text, "2МГц");
    EXPECT_EQ(kTargetClockItems[5].text, "32кГц");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Clocks, NoItemOrNotConnectedSendsNothing) {
    EXPECT_EQ(ApplyIspClock(link, -1), ClockApplyResult::NoItem);
    // The target list has items 0 to 5, so 6 is one past its end. A missing item is silent, while
    // a missing connection, below, replaces the log with the red line.
    EXPECT_EQ(ApplyTargetClock(link, 6), ClockApplyResult::NoItem);
    EXPECT_TRUE(log.lines.empty());

    link.connected = false;
    log.lines = {"Программирование выполнено"};
    EXPECT_EQ(ApplyTargetClock(link, 1), ClockApplyResult::NotConnected);
    EXPECT_EQ(log.lines, Lines{kNotConnected});
    EXPECT_EQ(log.colour, report::LogColour::Red);
    EXPECT_TRUE(bus.bulkSteps().empty());
}

TEST_F(Clocks, FailedTransferAppendsTheHintsWithoutClearing) {
    log.lines = {"earlier"};
    // The write goes out and just the reply is missing. The hint lines are appended, so the
    // earlier line stays, unlike in the not-connected case.
    bus.injectFault(sim::TransferFault{}.onReads().timingOut());
    EXPECT_EQ(ApplyIspClock(link, 0), ClockApplyResult::Failed);
    Lines expected{"earlier"};
    expected.insert(expected.end(), testing::EnableFailureLines().begin(), testing::EnableFailureLines().end());
    EXPECT_EQ(log.lines, expected);
}

} // namespace
} // namespace strizh::link
