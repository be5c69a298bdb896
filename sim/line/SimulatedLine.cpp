/*
 * Sets up a bus of simulated adapters, each with a chip, and plays the operator who changes the
 * chips. The constructor fills adapters_ and identities_ in step, and later calls turn an identity
 * into a position to find its adapter. bringChip() supplies the chips and spoils some by a running
 * count.
 */
#include "sim/line/SimulatedLine.h"

#include "sim/SimChip.h"

#include <algorithm>
#include <span>

namespace strizh::sim {

SimulatedLine::SimulatedLine(const SimulatedLineSettings& settings) : settings_(settings) {
    for (int i = 0; i < settings_.adapters; ++i) {
        sim::SimAdapter& adapter = bus_.attachAdapter();
        if (settings_.realTime) {
            adapter.clock().setMode(sim::ClockMode::Real);
        }
        if (settings_.seed) {
            // A seed of 10 gives the adapters 10, 11, 12 and so on, so each has its own.
            adapter.setSeed(*settings_.seed + static_cast<std::uint64_t>(i));
        }
        settings_.chips.applyTo(adapter);
        bringChip(adapter);
        const struct usb_device* device = bus_.usbDevice(adapter);
        adapters_.push_back(&adapter);
        identities_.push_back(std::string(device->bus->dirname) + ":" + device->filename);
    }
    bus_.setRecording(false); // nobody reads the transcript here; a long line must not grow it
    bus_.setTransferLatency(settings_.latency);
}

void SimulatedLine::bringChip(sim::SimAdapter& adapter) {
    sim::SimChip& chip = adapter.insertChip(settings_.chipIndex);
    settings_.chips.applyTo(chip);
    const int brought = ++chipsBrought_;
    // The count runs over all adapters: with faultyEvery = 3, chips 3, 6 and 9 are spoiled; 0
    // turns this off.
    if (settings_.faultyEvery > 0 && brought % settings_.faultyEvery == 0) {
        chip.setLockByte(0xFC);
        chip.wearFlashByte(0); // fails a job that erases the chip before it writes, too
    }
    if (settings_.eraseFailsEvery > 0 && brought % settings_.eraseFailsEvery == 0) {
        const std::span<std::uint8_t> flash = chip.flash();
        // The min keeps a flash under 1024 bytes from wrapping below zero; 8192 bytes give 7168.
        const std::size_t oldStart = flash.size() - std::min<std::size_t>(flash.size(), 1024);
        for (std::size_t a = oldStart; a < flash.size(); ++a) {
            flash[a] = static_cast<std::uint8_t>(0x5A ^ a); // an old boot loader, say
        }
        chip.failErases();
    }
}

std::size_t SimulatedLine::positionOf(const std::string& adapterIdentity) const {
    for (std::size_t i = 0; i < identities_.size(); ++i) {
        if (identities_[i] == adapterIdentity) {
            return i;
        }
    }
    return 0;
}

void SimulatedLine::operatorStep(const std::string& adapterIdentity) {
    sim::SimAdapter& adapter = *adapters_[positionOf(adapterIdentity)];
    // A change of chip takes two steps: one removes the old chip, the next brings another.
    if (adapter.hasChip()) {
        adapter.removeChip();
    } else {
        bringChip(adapter);
    }
}

std::chrono::microseconds SimulatedLine::adapterTime(const std::string& adapterIdentity) {
    return adapters_[positionOf(adapterIdentity)]->clock().now();
}

} // namespace strizh::sim
