#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strizh::sim::umockdev {

// Where a device sits on the mock bus, as usbfs names it: /dev/bus/usb/BBB/DDD.
struct UsbAddress {
    int bus = 1;
    int device = 2;
};

// A full-speed vendor-class device with one configuration, one interface and two 64-byte bulk
// endpoints: the shape of the programming adapter.
struct BulkDeviceIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t configurationValue = 1;
    std::uint8_t interfaceNumber = 0;
    std::uint8_t endpointOut = 0x02;
    std::uint8_t endpointIn = 0x81;
    // Served as string descriptor kSerialNumberIndex when not empty; ASCII.
    std::string serialNumber{};
};

inline constexpr std::uint8_t kSerialNumberIndex = 3;
inline constexpr std::uint16_t kLanguageEnglishUs = 0x0409;

// String descriptor `index` as the device answers GET_DESCRIPTOR: 0 is the table of languages, the
// serial number is UTF-16LE; empty when the device has no such string.
[[nodiscard]] std::vector<std::uint8_t> StringDescriptor(const BulkDeviceIdentity& identity, int index);

// The bytes usbfs serves when the node is read: the device descriptor, then the whole
// configuration descriptor (configuration, interface, endpoints).
[[nodiscard]] std::vector<std::uint8_t> DescriptorBytes(const BulkDeviceIdentity& identity);

// "/dev/bus/usb/001/002"
[[nodiscard]] std::string DeviceNodePath(UsbAddress address);

// The sysfs path of the device, "/sys/devices/..." under the testbed.
[[nodiscard]] std::string SysfsDevicePath(UsbAddress address);

// The device in umockdev's text format: sysfs attributes, udev properties and the device node,
// whose content is DescriptorBytes. Hex is written in upper case throughout.
[[nodiscard]] std::string DescribeUsbDevice(const BulkDeviceIdentity& identity, UsbAddress address);

} // namespace strizh::sim::umockdev
