#include "cli/SimulatedLine.h"

namespace strizh::cli {

SimulatedLine::SimulatedLine(int chipIndex, int adapters) : chipIndex_(chipIndex) {
    for (int i = 0; i < adapters; ++i) {
        sim::SimAdapter& adapter = bus_.attachAdapter();
        adapter.insertChip(chipIndex_);
        const struct usb_device* device = bus_.usbDevice(adapter);
        adapters_.push_back(&adapter);
        identities_.push_back(std::string(device->bus->dirname) + ":" + device->filename);
    }
    bus_.setRecording(false); // nobody reads the transcript here; a long line must not grow it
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
        adapter.insertChip(chipIndex_);
    }
}

} // namespace strizh::cli
