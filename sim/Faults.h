#pragma once

#include "sim/Transcript.h"

#include <cstdint>
#include <vector>

namespace strizh::sim {

enum class Persistence {
    Once,   // the fault fires once, then it is gone
    Always, // until clearFaults()
};

enum class Direction { Write, Read, Either };

enum class FaultOutcome {
    Fail,    // the transfer returns kResultIoError; a write is not delivered, a read loses its reply
    Timeout, // the transfer returns kResultTimedOut at once; same losses as Fail
    Unplug,  // the device is unplugged just before the transfer, which returns kResultNoDevice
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
};

} // namespace strizh::sim
