#pragma once

#include <cstddef>
#include <usb.h>

namespace strizh::link {

// The libusb-0.1 calls the program uses, with their meaning unchanged:
// a null handle means "not opened", a negative result means failure.
// The system implementation forwards to libusb; the simulator answers from a virtual bus.
// Any call may throw std::exception to model an error raised inside the USB library.
class UsbApi {
public:
    virtual ~UsbApi() = default;

    virtual void init() = 0;
    virtual int findBusses() = 0;
    virtual int findDevices() = 0;
    virtual void setDebug(int level) = 0;
    virtual struct usb_bus* getBusses() = 0;
    virtual usb_dev_handle* open(struct usb_device* device) = 0;
    virtual int setConfiguration(usb_dev_handle* handle, int configuration) = 0;
    virtual int claimInterface(usb_dev_handle* handle, int interfaceNumber) = 0;
    virtual int close(usb_dev_handle* handle) = 0;
    virtual int bulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size, int timeoutMs) = 0;
    virtual int bulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) = 0;
    // usb_get_string_simple: the string descriptor `index` in ASCII (other characters as '?'),
    // zero-terminated in `bytes`; the result is its length.
    virtual int getStringSimple(usb_dev_handle* handle, int index, char* bytes, std::size_t size) = 0;
};

} // namespace strizh::link
