#pragma once

#include "chips/ChipModel.h"
#include "engine/support/Recorders.h"
#include "images/MemoryImage.h"
#include "link/AdapterLink.h"
#include "link/ClockCodes.h"
#include "link/Connection.h"
#include "link/Transactions.h"
#include "operations/ChipSelection.h"
#include "operations/OperationResult.h"
#include "sim/VirtualBus.h"
#include "support/StrictBus.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace strizh::testing {

// Records every enable and disable of the button an operation was given.
class RecordingButton final : public operations::ButtonState {
  public:
    void setEnabled(bool enabled) override { events.push_back(enabled); }
    // Disabled once while the operation ran, enabled again at its end.
    [[nodiscard]] bool toggledOnce() const { return events == std::vector<bool>{false, true}; }
    std::vector<bool> events;
};

// An adapter on the virtual bus with a chip in its socket, connected as after start-up and the
// selection of that chip (core mode of its family), with the transcript and the log cleared.
struct OperationRig {
    explicit OperationRig(int chipIndex) : chip(chips::chipAt(chipIndex)) {
        adapter.insertChip(chipIndex);
        connect();
    }

    // Connects (again) and sets the chip's core mode and its family's clocks, as the selection
    // does; forgets what that sent and logged.
    void connect() {
        link::ConnectAdapter(link, prompt, false);
        link::SetCoreMode(link, chip.family);
        const operations::ClockChoice clocks = operations::FamilyClocks(chip);
        link::SetTargetClock(link, link::TargetClockCode(clocks.targetIndex));
        link::SetIspClock(link, link::IspClockCode(clocks.ispIndex));
        bus.clearTranscript();
        log.lines.clear();
        link.failedTransfers = 0;
    }

    // Plugs the adapter in again after an unplug and connects to it.
    void plugBackIn() {
        bus.reattach(adapter);
        connect();
    }

    [[nodiscard]] sim::SimChip& simChip() { return adapter.chip(); }
    [[nodiscard]] std::vector<link::CommandPacket> writes() const { return bus.writes(); }
    [[nodiscard]] std::vector<sim::BulkStep> steps() const { return bus.bulkSteps(); }
    [[nodiscard]] int transfers() const { return static_cast<int>(bus.bulkSteps().size()); }

    testing::StrictBus bus;
    sim::SimAdapter& adapter = bus.attachAdapter();
    RecordingLog log;
    RecordingPrompt prompt;
    link::AdapterLink link{bus, log};
    RecordingProgress progress;
    RecordingButton button;
    RecordingButton otherButton; // the erase's or compare's button when a write runs them
    images::MemoryImage flash;
    images::MemoryImage eeprom;
    const chips::ChipModel& chip;
};

// A 64-byte command packet that begins with the given bytes.
inline link::CommandPacket Packet(std::initializer_list<std::uint8_t> leading) {
    link::CommandPacket packet{};
    std::copy(leading.begin(), leading.end(), packet.begin());
    return packet;
}

// One exchange as the transcript records it: the command packet out, the reply in.
inline std::vector<sim::BulkStep> Exchange(std::initializer_list<std::uint8_t> leading, int timeoutMs) {
    return {sim::Write(Packet(leading), timeoutMs), sim::Read(timeoutMs)};
}

// Exchanges one after another, as one list of steps.
inline std::vector<sim::BulkStep> Sequence(std::initializer_list<std::vector<sim::BulkStep>> exchanges) {
    std::vector<sim::BulkStep> all;
    for (const auto& exchange : exchanges) {
        all.insert(all.end(), exchange.begin(), exchange.end());
    }
    return all;
}

// The writes whose packet begins with the given bytes.
inline std::vector<link::CommandPacket> WritesStartingWith(const std::vector<link::CommandPacket>& writes,
                                                           std::initializer_list<std::uint8_t> leading) {
    std::vector<link::CommandPacket> found;
    for (const link::CommandPacket& packet : writes) {
        if (std::equal(leading.begin(), leading.end(), packet.begin())) {
            found.push_back(packet);
        }
    }
    return found;
}

// Every cell from 0 to size - 1 set to the text, and the image marked as holding content.
inline void FillImage(images::MemoryImage& image, int size, std::string_view text) {
    image.fillCells(0, static_cast<std::uint32_t>(size), text);
    images::SetExtent(image, size);
    image.setEmpty(false);
}

inline std::vector<std::string> Lines(std::initializer_list<std::string> lines) {
    return lines;
}

// The lines followed by the eight enable-failure hints.
inline std::vector<std::string> LinesThenHints(std::initializer_list<std::string> lines) {
    std::vector<std::string> all = lines;
    all.insert(all.end(), EnableFailureLines().begin(), EnableFailureLines().end());
    return all;
}

} // namespace strizh::testing
