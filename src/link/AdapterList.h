#pragma once

#include "link/UsbApi.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every adapter on every bus, each with an identity an operator can read and give back.
namespace strizh::link {

struct ListedAdapter {
    // The adapter's serial-number string where it has one of its own; otherwise "BUS:DEVICE" as
    // libusb-0.1 names them ("001:004"), which holds only until the adapter is plugged in again.
    std::string identity;
    bool bySerialNumber = false;
    std::string busName;    // libusb's dirname of the bus: "001"
    std::string deviceName; // libusb's filename of the device: "004"
    // The device in the lists of the scan that found it; valid while the library keeps them.
    struct usb_device* device = nullptr;
};

// usb_init, usb_find_busses, usb_find_devices and the debug level: the scan that rebuilds the
// library's process-wide lists. libusb-0.1 does not guard them, so a program scans before its
// adapter threads start and never while one of them transfers. The library stays quiet (level 0)
// unless STRIZH_USB_DEBUG is set in the environment.
void ScanBuses(UsbApi& usb);

// The library's debug level for the value of STRIZH_USB_DEBUG (null: not set): 0 when not set or
// empty, the number it gives ("2"), else 1.
[[nodiscard]] int UsbDebugLevel(const char* setting);

// The 03EB:2050 devices of the last scan, in bus number order, then device number order. Each
// one with a serial-number string is opened for a moment to read it; a serial number that two
// adapters share, an empty one, or one with ':' or ',' names no adapter, which then goes by
// BUS:DEVICE.
[[nodiscard]] std::vector<ListedAdapter> ListScannedAdapters(UsbApi& usb);

// ScanBuses, then ListScannedAdapters.
[[nodiscard]] std::vector<ListedAdapter> ListAdapters(UsbApi& usb);

// The listed adapter that `text` names: an identity, or else its position in the list from 1.
[[nodiscard]] std::optional<std::size_t> FindListedAdapter(const std::vector<ListedAdapter>& adapters,
                                                           std::string_view text);

} // namespace strizh::link
