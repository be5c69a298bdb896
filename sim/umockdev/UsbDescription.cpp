/*
 * Builds what a mock USB device shows to the host: its raw descriptors, its string descriptors,
 * its paths under /dev and /sys, and the umockdev text that ties these together. DescribeUsbDevice
 * puts the same descriptor bytes into the device node and into the sysfs attribute, so both views
 * agree. All functions are pure: they depend on the identity and the address alone and keep no
 * state.
 */
#include "sim/umockdev/UsbDescription.h"

#include <cstdio>

namespace strizh::sim::umockdev {

namespace {

constexpr std::uint8_t kDeviceDescriptorType = 0x01;
constexpr std::uint8_t kConfigurationDescriptorType = 0x02;
constexpr std::uint8_t kInterfaceDescriptorType = 0x04;
constexpr std::uint8_t kEndpointDescriptorType = 0x05;
constexpr std::uint8_t kVendorClass = 0xFF;
constexpr std::uint8_t kBulkTransfer = 0x02;
constexpr std::uint8_t kMaxPacket = 64;
// Configuration 9, interface 9 and two endpoints of 7 give 32 bytes, the total length the
// configuration descriptor announces. It must change with the list in DescriptorBytes.
constexpr std::uint8_t kConfigurationBytes = 9 + 9 + 7 + 7;

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // Two digits and the terminating zero; 0x0A becomes "0A", so each byte takes exactly two
        // characters.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

// The pattern must consume exactly one int; the result is cut at 31 characters.
std::string Format(const char* pattern, int value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

std::vector<std::uint8_t> DescriptorBytes(const BulkDeviceIdentity& id) {
    // USB sends 16-bit fields low byte first: 0x1234 goes out as 34 12.
    auto low = [](std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFF); };
    auto high = [](std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); };
    return {
        // device: USB 2.0, vendor class, 64-byte control endpoint, release 1.00, one configuration
        18,
        kDeviceDescriptorType,
        0x00,
        0x02,
        kVendorClass,
        0x00,
        0x00,
        kMaxPacket,
        low(id.vendorId),
        high(id.vendorId),
        low(id.productId),
        high(id.productId),
        0x00,
        0x01,
        0x00,
        0x00,
        static_cast<std::uint8_t>(id.serialNumber.empty() ? 0 : kSerialNumberIndex),
        1,
        // configuration: one interface, bus powered, 100 mA
        9,
        kConfigurationDescriptorType,
        kConfigurationBytes,
        0x00,
        1,
        id.configurationValue,
        0x00,
        0x80,
        50,
        // interface: two endpoints, vendor class
        9,
        kInterfaceDescriptorType,
        id.interfaceNumber,
        0x00,
        2,
        kVendorClass,
        0x00,
        0x00,
        0x00,
        // the two bulk endpoints
        7,
        kEndpointDescriptorType,
        id.endpointOut,
        kBulkTransfer,
        kMaxPacket,
        0x00,
        0x00, //
        7,
        kEndpointDescriptorType,
        id.endpointIn,
        kBulkTransfer,
        kMaxPacket,
        0x00,
        0x00,
    };
}

std::vector<std::uint8_t> StringDescriptor(const BulkDeviceIdentity& identity, int index) {
    constexpr std::uint8_t kStringDescriptorType = 0x03;
    if (index == 0) {
        return {4, kStringDescriptorType, static_cast<std::uint8_t>(kLanguageEnglishUs & 0xFF),
                static_cast<std::uint8_t>(kLanguageEnglishUs >> 8)};
    }
    // The device descriptor announces index 0 for an empty serial number, so both places agree
    // that there is no string.
    if (index != kSerialNumberIndex || identity.serialNumber.empty()) {
        return {};
    }
    // The first byte is the descriptor's length, filled in once the text is there. "AB" gives 06
    // 03 41 00 42 00.
    std::vector<std::uint8_t> bytes = {0, kStringDescriptorType};
    for (const char c : identity.serialNumber) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    bytes[0] = static_cast<std::uint8_t>(bytes.size());
    return bytes;
}

std::string DeviceNodePath(UsbAddress address) {
    char path[64];
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03d/%03d", address.bus, address.device);
    return path;
}

std::string SysfsDevicePath(UsbAddress address) {
    // Device 1 of every bus is its root hub; the others hang off its ports.
    char path[96];
    // The port is the device number less one: bus 1, device 2 becomes usb1/1-1.
    std::snprintf(path, sizeof path, "/sys/devices/pci0000:00/0000:00:14.0/usb%d/%d-%d", address.bus,
                  address.bus, address.device - 1);
    return path;
}

std::string DescribeUsbDevice(const BulkDeviceIdentity& id, UsbAddress address) {
    // The N: line wants the node relative to /dev, and the P: line below its path relative to
    // /sys, so both prefixes are cut off.
    const std::string node = DeviceNodePath(address).substr(std::string("/dev/").size());
    const std::string descriptors = Hex(DescriptorBytes(id));
    std::string text;
    text += "P: " + SysfsDevicePath(address).substr(std::string("/sys").size()) + "\n";
    text += "N: " + node + "=" + descriptors + "\n";
    text += "E: SUBSYSTEM=usb\n";
    text += "E: DEVTYPE=usb_device\n";
    text += "E: DEVNAME=/dev/" + node + "\n";
    text += "E: BUSNUM=" + Format("%03d", address.bus) + "\n";
    text += "E: DEVNUM=" + Format("%03d", address.device) + "\n";
    // PRODUCT carries no leading zeros, unlike idVendor and idProduct below: 0x0403 is "403" here
    // and "0403" there. The 100 is release 1.00, matching bcdDevice.
    text += "E: PRODUCT=" + Format("%X", id.vendorId) + "/" + Format("%X", id.productId) + "/100\n";
    text += "A: idVendor=" + Format("%04X", id.vendorId) + "\n";
    text += "A: idProduct=" + Format("%04X", id.productId) + "\n";
    text += "A: bcdDevice=0100\n";
    text += "A: bDeviceClass=FF\n";
    text += "A: bNumConfigurations=1\n";
    text += "A: bConfigurationValue=" + Format("%d", id.configurationValue) + "\n";
    // The space belongs to the value: the kernel prints this attribute two characters wide.
    text += "A: bNumInterfaces= 1\n";
    text += "A: busnum=" + Format("%d", address.bus) + "\n";
    text += "A: devnum=" + Format("%d", address.device) + "\n";
    text += "A: speed=12\n";
    // H: marks a binary attribute written in hex.
    text += "H: descriptors=" + descriptors + "\n";
    return text;
}

} // namespace strizh::sim::umockdev
