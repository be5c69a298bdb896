#pragma once

#include "link/AdapterLink.h"
#include "link/Connection.h"
#include "sim/VirtualBus.h"
#include "support/StrictBus.h"
#include "support/Recorders.h"

#include <initializer_list>

#include <gtest/gtest.h>

namespace strizh::testing {

// A 64-byte packet from its leading bytes; the rest are zero.
inline link::CommandPacket Packet(std::initializer_list<std::uint8_t> leading) {
    link::CommandPacket packet{};
    std::size_t i = 0;
    for (std::uint8_t b : leading) {
        packet[i++] = b;
    }
    return packet;
}

// A connected link on the virtual bus, with an adapter and a chip in its socket.
// The transcript is cleared after connecting, so tests see only their own traffic.
class LinkFixture : public ::testing::Test {
protected:
    explicit LinkFixture(int chipPosition = 3) : adapter(bus.attachAdapter()) {
        adapter.insertChip(chipPosition);
        const auto result = link::ConnectAdapter(link, prompt, false);
        EXPECT_EQ(result.outcome, link::ConnectOutcome::Connected);
        bus.clearTranscript();
        log.lines.clear();
    }

    testing::StrictBus bus;
    sim::SimAdapter& adapter;
    RecordingLog log;
    RecordingPrompt prompt;
    link::AdapterLink link{bus, log};
};

} // namespace strizh::testing
