// Every adapter on the bus with its identity, and the connection to a chosen one.
#include "link/AdapterList.h"
#include "link/Connection.h"
#include "sim/VirtualBus.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

namespace strizh::link {
namespace {

using sim::UsbCall;
using Lines = std::vector<std::string>;

// Keeps just the identity texts, in listing order, so one comparison checks the content, order and
// length of a whole listing.
std::vector<std::string> Identities(const std::vector<ListedAdapter>& adapters) {
    std::vector<std::string> identities;
    for (const ListedAdapter& adapter : adapters) {
        identities.push_back(adapter.identity);
    }
    return identities;
}

// GoogleTest builds a new fixture object for each test, so a test starts with a bus that has no
// devices, and numbers such as 001:001 start over.
class AdapterListing : public ::testing::Test {
  protected:
    std::vector<std::string> described() const {
        std::vector<std::string> lines;
        for (const auto& entry : bus.transcript()) {
            lines.push_back(sim::Describe(entry));
        }
        return lines;
    }

    sim::VirtualBus bus;
    testing::RecordingLog log;
    testing::RecordingPrompt prompt;
};

TEST_F(AdapterListing, BusThenDeviceOrderWithSerialNumbersWhereTheyNameOneAdapter) {
    // Attached first but on bus 2, so it is dev1 in the transcript and yet fifth in the listing:
    // the order comes from bus and device numbers, not from the order of plugging in.
    sim::SimAdapter& onBusTwo = bus.attachAdapter(2);           // 002:001
    bus.attachDevice(kVendorId, 0x2104, 1);                     // 001:001, another product
    sim::SimAdapter& withSerial = bus.attachAdapter(1);         // 001:002
    sim::SimAdapter& plain = bus.attachAdapter(1);              // 001:003
    sim::SimAdapter& twinA = bus.attachAdapter(1);              // 001:004
    sim::SimAdapter& twinB = bus.attachAdapter(1);              // 001:005
    sim::SimAdapter& colon = bus.attachAdapter(3);              // 003:001
    bus.setSerialNumber(withSerial, "A17-0042");
    // Two adapters with the same serial number: the text cannot tell them apart, so they go by
    // 001:004 and 001:005, though both are opened to find that out.
    bus.setSerialNumber(twinA, "0001");
    bus.setSerialNumber(twinB, "0001");
    bus.setSerialNumber(onBusTwo, "Стриж7"); // read as ASCII: five question marks and 7
    // This serial number reads like the bus and device text of the plain adapter, which already
    // answers to 001:003. Taking it would give two entries one identity, so this adapter is listed
    // as 003:001.
    bus.setSerialNumber(colon, "001:003");
    (void)plain;

    const std::vector<ListedAdapter> adapters = ListAdapters(bus);

    EXPECT_EQ(Identities(adapters),
              (Lines{"A17-0042", "001:003", "001:004", "001:005", "?????7", "003:001"}));
    // Same order as the identities above. 001:003 has no string to go by, and the twins and
    // 003:001 have one that was not used, so the flag is false for these four.
    const std::vector<bool> bySerial = {true, false, false, false, true, false};
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        EXPECT_EQ(adapters[i].bySerialNumber, bySerial[i]) << adapters[i].identity;
    }
    EXPECT_EQ(adapters[4].busName, "002");
    EXPECT_EQ(adapters[4].deviceName, "001");
    EXPECT_EQ(adapters[0].device, bus.usbDevice(withSerial));
    // Only the adapters with a serial-number string are opened, each for the one string.
    EXPECT_EQ(described(), (Lines{"init = 0", "findBusses = 3", "findDevices = 7", "setDebug 0 = 0",
                                  "getBusses = 3",
                                  "open dev3 = 1", "getStringSimple dev3 3 \"A17-0042\" = 8", "close dev3 = 0",
                                  "open dev5 = 1", "getStringSimple dev5 3 \"0001\" = 4", "close dev5 = 0",
                                  "open dev6 = 1", "getStringSimple dev6 3 \"0001\" = 4", "close dev6 = 0",
                                  "open dev1 = 1", "getStringSimple dev1 3 \"?????7\" = 6", "close dev1 = 0",
                                  "open dev7 = 1", "getStringSimple dev7 3 \"001:003\" = 7", "close dev7 = 0"}));
}

// The library speaks only when asked to through STRIZH_USB_DEBUG.
TEST(UsbDebugLevel, QuietUnlessTheVariableIsSet) {
    // Unset, empty and 0 mean quiet, and 1 and 4 are taken as they are. Text that is set but is no
    // usable level still asks for output and gives 1: a word, a negative number, or digits too
    // large for an int.
    EXPECT_EQ(UsbDebugLevel(nullptr), 0);
    EXPECT_EQ(UsbDebugLevel(""), 0);
    EXPECT_EQ(UsbDebugLevel("0"), 0);
    EXPECT_EQ(UsbDebugLevel("1"), 1);
    EXPECT_EQ(UsbDebugLevel("4"), 4);
    EXPECT_EQ(UsbDebugLevel("yes"), 1);
    EXPECT_EQ(UsbDebugLevel("-3"), 1);
    EXPECT_EQ(UsbDebugLevel("99999999999"), 1);
}

TEST_F(AdapterListing, AnAdapterThatCannotBeOpenedGoesByBusAndDevice) {
    bus.setSerialNumber(bus.attachAdapter(), "X1");
    // Refuses a single open. The first listing cannot read the string and falls back to 001:001
    // instead of dropping the adapter; the second scans afresh and gets X1, so a failed read is
    // not remembered.
    bus.refuseOpen();
    EXPECT_EQ(Identities(ListAdapters(bus)), Lines{"001:001"});
    EXPECT_EQ(Identities(ListAdapters(bus)), Lines{"X1"}) << "the next scan opens it";
}

TEST_F(AdapterListing, ATextNamesAnIdentityOrAPositionFromOne) {
    bus.attachAdapter();
    bus.setSerialNumber(bus.attachAdapter(), "2");
    bus.setSerialNumber(bus.attachAdapter(), "SN9");
    const std::vector<ListedAdapter> adapters = ListAdapters(bus);
    ASSERT_EQ(Identities(adapters), (Lines{"001:001", "2", "SN9"}));
    // Expected values are indexes from zero, while a typed position counts from one: "3" gives
    // index 2. With three adapters, 0 and 4 are out of range. Case counts, so sn9 is not SN9, and
    // a number with trailing text such as 1x is not a position.
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
        {"001:001", 0}, {"SN9", 2}, {"3", 2}, {"1", 0},
        {"2", 1}, // the identity comes before the position
        {"0", std::nullopt}, {"4", std::nullopt}, {"sn9", std::nullopt}, {"", std::nullopt},
        {"1x", std::nullopt}, {"001:009", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(FindListedAdapter(adapters, text), expected) << text;
    }
}

TEST_F(AdapterListing, ConnectingOpensOnlyTheAdapterTheLinkNames) {
    bus.attachAdapter();
    sim::SimAdapter& second = bus.attachAdapter();
    sim::SimAdapter& third = bus.attachAdapter();
    bus.setSerialNumber(third, "LINE-3");
    for (const std::string identity : {"001:002", "LINE-3"}) {
        bus.clearTranscript();
        AdapterLink link(bus, log);
        link.identity = identity;
        ASSERT_EQ(ConnectAdapter(link, prompt, false).outcome, ConnectOutcome::Connected) << identity;
        const sim::DeviceId chosen = identity == "LINE-3" ? bus.idOf(third) : bus.idOf(second);
        std::vector<sim::TranscriptEntry> opens;
        for (const auto& entry : bus.transcript()) {
            if (entry.call == UsbCall::Open || entry.call == UsbCall::SetConfiguration ||
                entry.call == UsbCall::ClaimInterface) {
                opens.push_back(entry);
            }
        }
        // The listing opens the adapter with a serial number once to read it.
        const std::size_t listingOpens = 1;
        // One open for the listing, then open, configuration and claim for the connection: 4
        // entries in all. Opening some other adapter on the way would raise the count.
        ASSERT_EQ(opens.size(), listingOpens + 3) << identity;
        EXPECT_EQ(opens[listingOpens].device, chosen) << identity;
        EXPECT_EQ(opens[listingOpens + 2].call, UsbCall::ClaimInterface);
        EXPECT_EQ(opens[listingOpens + 2].device, chosen);
        DisconnectAdapter(link);
    }
}

TEST_F(AdapterListing, AnIdentityNoLongerOnTheBusIsNotConnected) {
    sim::SimAdapter& adapter = bus.attachAdapter();
    AdapterLink link(bus, log);
    // The adapter gets a new number below, so this identity names nothing. ConnectAdapter then
    // reports NotFound rather than take the one adapter that is there.
    link.identity = "001:001";
    bus.detach(adapter);
    bus.reattach(adapter); // plugged in again: now 001:002
    const ConnectResult result = ConnectAdapter(link, prompt, false);
    EXPECT_EQ(result.outcome, ConnectOutcome::NotFound);
    EXPECT_EQ(log.lines, Lines{"USB программатор не подключен! Проверьте подключение"});
    EXPECT_EQ(prompt.messages, Lines{"Программатор не подключен"});
}

TEST_F(AdapterListing, AListedAdapterConnectsWithoutAnotherScan) {
    bus.attachAdapter();
    sim::SimAdapter& second = bus.attachAdapter();
    const std::vector<ListedAdapter> adapters = ListAdapters(bus);
    bus.clearTranscript();
    AdapterLink link(bus, log);
    ASSERT_EQ(ConnectListedAdapter(link, prompt, adapters[1]).outcome, ConnectOutcome::Connected);
    // The link takes over the identity of the listed entry, so a later ConnectAdapter can look for
    // the same adapter by it.
    EXPECT_EQ(link.identity, "001:002");
    EXPECT_EQ(bus.calls(), (std::vector<UsbCall>{UsbCall::Open, UsbCall::SetConfiguration, UsbCall::ClaimInterface}));
    EXPECT_EQ(bus.transcript()[0].device, bus.idOf(second));
    DisconnectAdapter(link);
}

} // namespace
} // namespace strizh::link
