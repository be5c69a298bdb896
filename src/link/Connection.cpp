/*
 * Opens an adapter and readies it for transfers, keeping the handle and the connected flag in the
 * link. The public connect functions differ only in how they get a handle; one shared routine then
 * sets the configuration, claims the interface, writes the log and picks the outcome. Startup
 * settings are sent by a separate call, which needs an open link to reach the adapter.
 */
#include "link/Connection.h"

#include "link/ClockCodes.h"
#include "link/Transactions.h"

#include <exception>

namespace strizh::link {

// The first match ends the search: if it cannot be opened, no second adapter is tried.
usb_dev_handle* FindAdapter(UsbApi& usb) {
    for (struct usb_bus* bus = usb.getBusses(); bus != nullptr; bus = bus->next) {
        for (struct usb_device* device = bus->devices; device != nullptr; device = device->next) {
            if (device->descriptor.idVendor == kVendorId && device->descriptor.idProduct == kProductId) {
                return usb.open(device);
            }
        }
    }
    return nullptr;
}

// Listing opens adapters briefly to read their serial numbers and closes them again before the
// chosen one is opened here.
usb_dev_handle* FindAdapter(UsbApi& usb, std::string_view identity) {
    for (const ListedAdapter& adapter : ListScannedAdapters(usb)) {
        if (adapter.identity == identity) {
            return usb.open(adapter.device);
        }
    }
    return nullptr;
}

namespace {

// Steps 1 to 8 of the attempt; `open` scans (or not) and opens the adapter.
template <typename Open>
ConnectResult Connect(AdapterLink& link, report::Prompt& prompt, bool fromButton, Open open) {
    ConnectResult result;
    // Only a button attempt clears the log and drops the old handle; other callers keep the lines
    // already logged.
    if (fromButton) {
        link.log.clear();
        if (link.connected && link.handle != nullptr) {
            link.usb.close(link.handle);
        }
        // Never keep a closed handle: a failure below must not leave it for the next transfer.
        link.handle = nullptr;
    }
    try {
        link.handle = open();
        if (link.handle == nullptr) {
            result.glyphPicture = kGlyphNotConnected;
            link.connected = false;
            link.log.setColour(report::LogColour::Red);
            link.log.append("USB программатор не подключен! Проверьте подключение");
            prompt.showError(kNotConnectedMessage);
            result.outcome = ConnectOutcome::NotFound;
            return result;
        }
        result.glyphPicture = kGlyphConnected;
        // This flag says only that an adapter was found and opened. It stays true if a step below
        // is refused, and the null handle is then what stops transfers.
        link.connected = true;
        link.log.setColour(report::LogColour::Black);
        link.log.append("USB программатор подключен");

        // libusb wants the configuration set before an interface is claimed. When either step is
        // refused, the handle is closed and cleared at once, so DisconnectAdapter does not close
        // it again.
        if (link.usb.setConfiguration(link.handle, kConfiguration) < 0) {
            link.log.append("Ошибка конфигурации\n");
            link.usb.close(link.handle);
            link.handle = nullptr;
            result.outcome = ConnectOutcome::ConfigurationRefused;
            return result;
        }
        if (link.usb.claimInterface(link.handle, kInterface) < 0) {
            link.log.append("Ошибка установки связи\n");
            link.usb.close(link.handle);
            link.handle = nullptr;
            result.outcome = ConnectOutcome::ClaimRefused;
            return result;
        }
        result.outcome = ConnectOutcome::Connected;
    } catch (const std::exception&) {
        prompt.showError(kNotConnectedMessage);
        result.outcome = ConnectOutcome::LibraryError;
    }
    return result;
}

} // namespace

// The scan runs inside the callback, after a button attempt has closed the old handle and where an
// exception from it becomes LibraryError.
ConnectResult ConnectAdapter(AdapterLink& link, report::Prompt& prompt, bool fromButton) {
    return Connect(link, prompt, fromButton, [&link] {
        ScanBuses(link.usb);
        return link.identity.empty() ? FindAdapter(link.usb) : FindAdapter(link.usb, link.identity);
    });
}

// No scan is made, so `adapter` must come from the latest one. Keeping its identity makes a later
// ConnectAdapter look for the same adapter.
ConnectResult ConnectListedAdapter(AdapterLink& link, report::Prompt& prompt, const ListedAdapter& adapter) {
    link.identity = adapter.identity;
    return Connect(link, prompt, false, [&link, &adapter] { return link.usb.open(adapter.device); });
}

// The defaults are a 1 MHz target clock and 125 kHz ISP, an eighth of it, within the quarter that
// AVR serial programming allows.
void SendStartupSettings(AdapterLink& link) {
    SetTargetClock(link, TargetClockCode(kDefaultTargetClockIndex));
    SetIspClock(link, IspClockCode(kDefaultIspClockIndex));
    SetCoreMode(link, chips::ChipFamily::Avr);
}

// May be called again or after a failed attempt: a null handle is not closed, only the fields are
// reset.
void DisconnectAdapter(AdapterLink& link) {
    if (link.connected && link.handle != nullptr) {
        link.usb.close(link.handle);
    }
    link.handle = nullptr;
    link.connected = false;
}

} // namespace strizh::link
