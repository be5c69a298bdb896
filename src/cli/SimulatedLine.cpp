/*
 * Builds the simulated adapters, each with a chip already in its socket, and then swaps chips as
 * the line asks for it. Every chip, at the start or later, comes through bringChip, which shares
 * one count over all sockets to decide which chips are faulty.
 */
#include "cli/SimulatedLine.h"

#include "sim/SimChip.h"

namespace strizh::cli {

SimulatedLine::SimulatedLine(int chipIndex, int adapters, std::chrono::microseconds latency, int faultyEvery)
    : chipIndex_(chipIndex), faultyEvery_(faultyEvery) {
    for (int i = 0; i < adapters; ++i) {
        sim::SimAdapter& adapter = bus_.attachAdapter();
        bringChip(adapter);
        const struct usb_device* device = bus_.usbDevice(adapter);
        adapters_.push_back(&adapter);
        identities_.push_back(std::string(device->bus->dirname) + ":" + device->filename);
    }
    bus_.setRecording(false); // nobody reads the transcript here; a long line must not grow it
    bus_.setTransferLatency(latency);
}

void SimulatedLine::bringChip(sim::SimAdapter& adapter) {
    sim::SimChip& chip = adapter.insertChip(chipIndex_);
    // The atomic increment gives each chip its own number from 1 on, even when several threads
    // bring chips at once. With faultyEvery 3, chips 3, 6 and 9 are locked.
    const int brought = ++chipsBrought_;
    if (faultyEvery_ > 0 && brought % faultyEvery_ == 0) {
        chip.setLockByte(0xFC);
    }
}

void SimulatedLine::operatorStep(const std::string& adapterIdentity) {
    std::size_t position = 0;
    for (std::size_t i = 0; i < identities_.size(); ++i) {
        if (identities_[i] == adapterIdentity) {
            position = i;
        }
    }
    sim::SimAdapter& adapter = *adapters_[position];
    if (adapter.hasChip()) {
        adapter.removeChip();
    } else {
        bringChip(adapter);
    }
}

} // namespace strizh::cli
