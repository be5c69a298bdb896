#include "link/Packets.h"
#include "sim/VirtualBus.h"
#include "support/StrictBus.h"

#include <chrono>
#include <gtest/gtest.h>

namespace strizh::sim {
namespace {

namespace packets = link::packets;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// At the default ISP clock of 125 kHz (64 µs a byte) and 1 ms of USB for each bulk call: the
// programming enable shifts 4 bytes, the signature read 12 and the lock byte read 4.
constexpr microseconds kEnableExchange = 2ms + 4 * 64us;
constexpr microseconds kSignatureExchange = 2ms + 12 * 64us;
constexpr microseconds kLockExchange = 2ms + 4 * 64us;

// Raw libusb-0.1 calls on one adapter with an ATmega16 in programming mode, so that replies carry
// data a test can tell apart (the signature, the lock byte).
struct Wire {
    explicit Wire(VirtualBus& onBus) : bus(onBus), adapter(bus.attachAdapter()) {
        adapter.insertChip(ChipKind::Atmega16);
        handle = bus.open(bus.usbDevice(adapter));
        EXPECT_EQ(bus.setConfiguration(handle, 1), 0);
        EXPECT_EQ(bus.claimInterface(handle, 0), 0);
        EXPECT_EQ(write(packets::ProgrammingEnable()), 64);
        EXPECT_EQ(read(5000), 64);
    }
    int write(const link::CommandPacket& packet, int timeoutMs = 1000) {
        return bus.bulkWrite(handle, 2, reinterpret_cast<const char*>(packet.data()), 64, timeoutMs);
    }
    int read(int timeoutMs) {
        reply.fill(0);
        return bus.bulkRead(handle, 0x81, reinterpret_cast<char*>(reply.data()), 64, timeoutMs);
    }
    [[nodiscard]] microseconds now() const { return adapter.clock().now(); }

    VirtualBus& bus;
    SimAdapter& adapter;
    usb_dev_handle* handle = nullptr;
    link::ReplyPacket reply{};
};

constexpr std::uint8_t kSignatureByte0 = 0x1E;
constexpr std::uint8_t kLockByte = 0xFF;

TEST(SimClock, AReadWithoutAReplyWaitsItsWholeTimeOutOnItsOwnAdaptersClock) {
    testing::StrictBus bus;
    Wire first(bus);
    Wire second(bus);
    const microseconds start = first.now();
    ASSERT_EQ(start, kEnableExchange);

    EXPECT_EQ(first.read(5000), kResultTimedOut); // nothing was asked
    EXPECT_EQ(first.now(), start + 5000ms);
    EXPECT_EQ(first.write(packets::ReadSignature()), 64);
    EXPECT_EQ(first.read(1000), 64); // a reply on time comes after its command's time
    EXPECT_EQ(first.now(), start + 5000ms + kSignatureExchange);
    first.adapter.holdBackReply({0x30});
    EXPECT_EQ(first.write(packets::ReadSignature()), 64);
    EXPECT_EQ(first.read(1000), kResultTimedOut);
    EXPECT_EQ(first.now(), start + 6000ms + kSignatureExchange);
    bus.injectFault(TransferFault{}.onWrites().timingOut());
    EXPECT_EQ(first.write(packets::ReadSignature(), 30000), kResultTimedOut);
    EXPECT_EQ(first.now(), start + 36000ms + kSignatureExchange);
    bus.injectFault(TransferFault{}.onReads().failing());
    EXPECT_EQ(first.read(5000), kResultIoError); // an error comes at once
    EXPECT_EQ(first.now(), start + 36000ms + kSignatureExchange);

    EXPECT_EQ(second.now(), kEnableExchange) << "the other adapter's waits are its own";
}

TEST(SimClock, RealTimeSleepsThroughASlowReply) {
    testing::StrictBus bus;
    Wire wire(bus);
    wire.adapter.clock().setMode(ClockMode::Real);
    wire.adapter.slowReply(milliseconds(30), {0x30});
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(wire.write(packets::ReadSignature()), 64);
    EXPECT_EQ(wire.read(1000), 64);
    EXPECT_GE(std::chrono::steady_clock::now() - before, milliseconds(30));
    EXPECT_EQ(wire.reply[0], kSignatureByte0);
}

// Each way to make the signature's reply late: the read of it times out after its whole time-out,
// and the reply, not lost, is what the next read gets, ahead of the lock byte's own reply.
TEST(SimFaults, ALateReplyGoesToTheNextRead) {
    struct Case {
        const char* name;
        void (*arm)(Wire&);
    };
    const Case cases[] = {
        {"adapter fault", [](Wire& w) { w.adapter.lateReply({0x30}); }},
        {"on the write", [](Wire& w) { w.bus.injectFault(TransferFault{}.onWrites().late().forCommand({0x30})); }},
        {"on the read", [](Wire& w) { w.bus.injectFault(TransferFault{}.onReads().late().forCommand({0x30})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::StrictBus bus;
        Wire wire(bus);
        c.arm(wire);
        const microseconds start = wire.now();
        EXPECT_EQ(wire.write(packets::ReadSignature()), 64);
        EXPECT_EQ(wire.read(1000), kResultTimedOut);
        EXPECT_EQ(wire.now(), start + 1000ms);
        EXPECT_EQ(wire.write(packets::ReadLockBits()), 64);
        EXPECT_EQ(wire.read(1000), 64);
        EXPECT_EQ(wire.reply[0], kSignatureByte0);
        EXPECT_EQ(wire.now(), start + 1000ms) << "the late reply was already there";
        EXPECT_EQ(wire.read(1000), 64);
        EXPECT_EQ(wire.reply[0], kLockByte);
        EXPECT_EQ(wire.now(), start + 1000ms + kLockExchange);
    }
}

TEST(SimFaults, ASlowReplyIsWaitedForOrLeftForTheNextRead) {
    struct Case {
        const char* name;
        bool onBus;
        int delayMs;
        int firstResult;
        microseconds afterFirstRead;
    };
    const Case cases[] = {
        {"adapter fault, in time", false, 400, 64, 400ms + kSignatureExchange},
        {"bus fault, in time", true, 400, 64, 400ms + kSignatureExchange},
        {"adapter fault, after the time-out", false, 2500, kResultTimedOut, 1000ms},
        {"bus fault, after the time-out", true, 2500, kResultTimedOut, 1000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::StrictBus bus;
        Wire wire(bus);
        if (c.onBus) {
            bus.injectFault(TransferFault{}.onReads().slow(milliseconds(c.delayMs)));
        } else {
            wire.adapter.slowReply(milliseconds(c.delayMs), {0x30});
        }
        const microseconds start = wire.now();
        EXPECT_EQ(wire.write(packets::ReadSignature()), 64);
        EXPECT_EQ(wire.read(1000), c.firstResult);
        EXPECT_EQ(wire.now(), start + c.afterFirstRead);
        if (c.firstResult < 0) {
            // The next read waits on until the reply comes.
            EXPECT_EQ(wire.read(5000), 64);
            EXPECT_EQ(wire.now(), start + milliseconds(c.delayMs) + kSignatureExchange);
        }
        EXPECT_EQ(wire.reply[0], kSignatureByte0);
    }
}

// A failed read loses the reply it was for, although the command's time had not passed yet, and a
// reply delayed by a fault on its write is not delayed again by one on its read.
TEST(SimFaults, AFailedReadLosesItsReplyAndAReplyIsSlowedOnce) {
    testing::StrictBus bus;
    Wire wire(bus);
    bus.injectFault(TransferFault{}.onReads().failing());
    EXPECT_EQ(wire.write(packets::ReadSignature()), 64);
    EXPECT_EQ(wire.read(1000), kResultIoError);
    EXPECT_EQ(wire.write(packets::ReadLockBits()), 64);
    EXPECT_EQ(wire.read(1000), 64);
    EXPECT_EQ(wire.reply[0], kLockByte) << "not the signature's reply";

    bus.injectFault(TransferFault{}.slow(milliseconds(400)).always());
    const microseconds start = wire.now();
    EXPECT_EQ(wire.write(packets::ReadSignature()), 64);
    EXPECT_EQ(wire.read(1000), 64);
    EXPECT_EQ(wire.now(), start + 400ms + kSignatureExchange);
    EXPECT_EQ(wire.reply[0], kSignatureByte0);
}

} // namespace
} // namespace strizh::sim
