#pragma once

#include "sim/Transcript.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace strizh::sim {

enum class Persistence {
    Once,   // the fault fires once, then it is gone
    Always, // until clearFaults()
};

enum class Direction { Write, Read, Either };

enum class FaultOutcome {
    Fail,    // the transfer returns kResultIoError at once; a write is not delivered, a read loses its reply
    Timeout, // the transfer returns kResultTimedOut after its whole time-out; same losses as Fail
    Unplug,  // the device is unplugged just before the transfer, which returns kResultNoDevice
    // The reply comes too late: the read of it times out and the reply waits for the next read.
    // On a write: the reply to that packet; on a read: the reply that read would take.
    Late,
    // The reply comes `delay` later than it would (see Late for which reply): the read waits for
    // it, or times out and leaves it for the next read when the delay outlasts its time-out.
    Slow,
};

// A fault on bulk transfers. It counts the transfers that match it from the moment it is
// injected and fires at the nth of them (and, when persistent, at every one after).
struct TransferFault {
    Direction direction = Direction::Either;
    FaultOutcome outcome = FaultOutcome::Fail;
    int nth = 1;
    // Leading bytes of the packet: a write matches when its packet starts with them, a read when
    // the last packet written on its handle did (the read of that command's reply). Empty: any.
    std::vector<std::uint8_t> command;
    Persistence persistence = Persistence::Once;
    DeviceId device = 0; // 0: any device
    std::chrono::milliseconds delay{0}; // Slow

    // Builders, for instance TransferFault{}.onReads().timingOut().forCommand({0x30}).always().
    [[nodiscard]] TransferFault onWrites() const {
        return with([](TransferFault& f) { f.direction = Direction::Write; });
    }
    [[nodiscard]] TransferFault onReads() const {
        return with([](TransferFault& f) { f.direction = Direction::Read; });
    }
    [[nodiscard]] TransferFault failing() const {
        return with([](TransferFault& f) { f.outcome = FaultOutcome::Fail; });
    }
    [[nodiscard]] TransferFault timingOut() const {
        return with([](TransferFault& f) { f.outcome = FaultOutcome::Timeout; });
    }
    [[nodiscard]] TransferFault unplugging() const {
        return with([](TransferFault& f) { f.outcome = FaultOutcome::Unplug; });
    }
    [[nodiscard]] TransferFault late() const {
        return with([](TransferFault& f) { f.outcome = FaultOutcome::Late; });
    }
    [[nodiscard]] TransferFault slow(std::chrono::milliseconds by) const {
        return with([by](TransferFault& f) {
            f.outcome = FaultOutcome::Slow;
            f.delay = by;
        });
    }
    [[nodiscard]] TransferFault at(int n) const {
        return with([n](TransferFault& f) { f.nth = n; });
    }
    [[nodiscard]] TransferFault forCommand(std::vector<std::uint8_t> leading) const {
        return with([&leading](TransferFault& f) { f.command = std::move(leading); });
    }
    [[nodiscard]] TransferFault always() const {
        return with([](TransferFault& f) { f.persistence = Persistence::Always; });
    }
    [[nodiscard]] TransferFault onDevice(DeviceId id) const {
        return with([id](TransferFault& f) { f.device = id; });
    }

  private:
    template <typename Change> TransferFault with(Change change) const {
        TransferFault copy = *this;
        change(copy);
        return copy;
    }
};

} // namespace strizh::sim
