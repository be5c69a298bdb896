/*
 * Passes arguments and results through to libusb unchanged, so null handles and negative results
 * reach the caller as the library gave them. No state is kept here: the caller must hand each
 * handle from open back to close.
 */
#include "link/SystemUsb.h"

namespace strizh::link {

void SystemUsb::init() { usb_init(); }
int SystemUsb::findBusses() { return usb_find_busses(); }
int SystemUsb::findDevices() { return usb_find_devices(); }
void SystemUsb::setDebug(int level) { usb_set_debug(level); }
// The list belongs to libusb and reflects the last findBusses and findDevices calls, so those come
// first.
struct usb_bus* SystemUsb::getBusses() { return usb_get_busses(); }
usb_dev_handle* SystemUsb::open(struct usb_device* device) { return usb_open(device); }

int SystemUsb::setConfiguration(usb_dev_handle* handle, int configuration) {
    return usb_set_configuration(handle, configuration);
}

int SystemUsb::claimInterface(usb_dev_handle* handle, int interfaceNumber) {
    return usb_claim_interface(handle, interfaceNumber);
}

int SystemUsb::close(usb_dev_handle* handle) { return usb_close(handle); }

int SystemUsb::bulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size, int timeoutMs) {
    return usb_bulk_write(handle, endpoint, bytes, size, timeoutMs);
}

// A non-negative result is the number of bytes read, which can be less than size.
int SystemUsb::bulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) {
    return usb_bulk_read(handle, endpoint, bytes, size, timeoutMs);
}

int SystemUsb::getStringSimple(usb_dev_handle* handle, int index, char* bytes, std::size_t size) {
    return usb_get_string_simple(handle, index, bytes, size);
}

} // namespace strizh::link
