#include "link/Connection.h"

#include "link/ClockCodes.h"
#include "link/Transactions.h"

#include <exception>

namespace strizh::link {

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

ConnectResult ConnectAdapter(AdapterLink& link, report::Prompt& prompt, bool fromButton) {
    ConnectResult result;
    if (fromButton) {
        link.log.clear();
        if (link.connected && link.handle != nullptr) {
            link.usb.close(link.handle);
        }
        // Never keep a closed handle: a failure below must not leave it for the next transfer.
        link.handle = nullptr;
    }
    try {
        link.usb.init();
        link.usb.findBusses();
        link.usb.findDevices();
        link.usb.setDebug(kUsbDebugLevel);
        link.handle = FindAdapter(link.usb);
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
        link.connected = true;
        link.log.setColour(report::LogColour::Black);
        link.log.append("USB программатор подключен");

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

void SendStartupSettings(AdapterLink& link) {
    SetTargetClock(link, TargetClockCode(kDefaultTargetClockIndex));
    SetIspClock(link, IspClockCode(kDefaultIspClockIndex));
    SetCoreMode(link, chips::ChipFamily::Avr);
}

void DisconnectAdapter(AdapterLink& link) {
    if (link.connected && link.handle != nullptr) {
        link.usb.close(link.handle);
    }
    link.handle = nullptr;
    link.connected = false;
}

} // namespace strizh::link
