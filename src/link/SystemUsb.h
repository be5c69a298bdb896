#pragma once

#include "link/UsbApi.h"

namespace strizh::link {

// Forwards every call to the real libusb-0.1 (Debian libusb-dev). Only executables that talk
// to real hardware (or to umockdev) link this; the engine library never does.
class SystemUsb final : public UsbApi {
public:
    void init() override;
    int findBusses() override;
    int findDevices() override;
    void setDebug(int level) override;
    struct usb_bus* getBusses() override;
    usb_dev_handle* open(struct usb_device* device) override;
    int setConfiguration(usb_dev_handle* handle, int configuration) override;
    int claimInterface(usb_dev_handle* handle, int interfaceNumber) override;
    int close(usb_dev_handle* handle) override;
    int bulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size, int timeoutMs) override;
    int bulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) override;
    int getStringSimple(usb_dev_handle* handle, int index, char* bytes, std::size_t size) override;
};

} // namespace strizh::link
