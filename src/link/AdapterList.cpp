/*
 * Scans the USB buses through libusb and turns each matching device into a list entry with a text
 * identity. The listing works in passes: collect the devices, sort them, read and count their
 * serial numbers, and only then choose identities, since a number is known to be unique only after
 * the last one is read. Entries point into the library's own device lists, so a scan must come
 * before listing.
 */
#include "link/AdapterList.h"

#include "link/AdapterLink.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace strizh::link {
namespace {

// usb_get_string_simple gives at most a descriptor's worth of characters.
constexpr std::size_t kStringBytes = 256;

// "004" as the number 4; a name that is no number sorts after the numbered ones.
long NameNumber(const char* name) {
    const std::string_view text(name);
    long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole name must be a number: "4a" or a value too large for long gives 1073741824 and
    // goes last.
    return error == std::errc() && end == text.data() + text.size() ? number : 1L << 30;
}

// Gives nothing when the device has no serial string, cannot be opened or fails the read; the
// adapter is still listed then, by its bus and device names.
std::optional<std::string> ReadSerialNumber(UsbApi& usb, struct usb_device* device) {
    if (device->descriptor.iSerialNumber == 0) {
        return std::nullopt;
    }
    usb_dev_handle* handle = usb.open(device);
    if (handle == nullptr) {
        return std::nullopt;
    }
    std::array<char, kStringBytes> text{};
    const int length = usb.getStringSimple(handle, device->descriptor.iSerialNumber, text.data(), text.size());
    usb.close(handle);
    if (length <= 0) {
        return std::nullopt;
    }
    // The length is capped at 255, so the copy stays inside the 256-byte buffer whatever length
    // was reported.
    return std::string(text.data(), std::min(static_cast<std::size_t>(length), text.size() - 1));
}

} // namespace

int UsbDebugLevel(const char* setting) {
    if (setting == nullptr || *setting == '\0') {
        return 0;
    }
    const std::string_view text(setting);
    // Two digits at most keep stoi within range: "2" gives 2, while "100" and "on" both give level
    // 1.
    if (text.size() <= 2 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::stoi(std::string(text));
    }
    return 1;
}

// The order matters: devices are looked for on the buses that the call before found.
void ScanBuses(UsbApi& usb) {
    usb.init();
    usb.findBusses();
    usb.findDevices();
    usb.setDebug(UsbDebugLevel(std::getenv("STRIZH_USB_DEBUG")));
}

std::vector<ListedAdapter> ListScannedAdapters(UsbApi& usb) {
    struct Found {
        long bus;
        long device;
        ListedAdapter adapter;
        std::optional<std::string> serial;
    };
    std::vector<Found> found;
    for (struct usb_bus* bus = usb.getBusses(); bus != nullptr; bus = bus->next) {
        for (struct usb_device* device = bus->devices; device != nullptr; device = device->next) {
            if (device->descriptor.idVendor != kVendorId || device->descriptor.idProduct != kProductId) {
                continue;
            }
            ListedAdapter adapter;
            adapter.busName = bus->dirname;
            adapter.deviceName = device->filename;
            adapter.device = device;
            found.push_back({NameNumber(bus->dirname), NameNumber(device->filename), std::move(adapter), {}});
        }
    }
    // Comparing numbers puts device "9" before "10", which text order would not; entries with
    // equal numbers keep the library's order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.bus != b.bus ? a.bus < b.bus : a.device < b.device;
    });
    // If two adapters both report "A1", its count is 2 and neither may use it as an identity.
    std::map<std::string, int> serialUses;
    for (Found& entry : found) {
        entry.serial = ReadSerialNumber(usb, entry.adapter.device);
        if (entry.serial) {
            ++serialUses[*entry.serial];
        }
    }
    std::vector<ListedAdapter> adapters;
    for (Found& entry : found) {
        ListedAdapter& adapter = entry.adapter;
        // A serial number with a colon could name another adapter's bus and device pair, and one
        // with a comma could not be given in a list of adapters.
        const bool ownsSerial = entry.serial && !entry.serial->empty() && serialUses[*entry.serial] == 1 &&
                                entry.serial->find_first_of(":,") == std::string::npos;
        adapter.bySerialNumber = ownsSerial;
        adapter.identity = ownsSerial ? *entry.serial : adapter.busName + ":" + adapter.deviceName;
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

std::vector<ListedAdapter> ListAdapters(UsbApi& usb) {
    ScanBuses(usb);
    return ListScannedAdapters(usb);
}

// Identities are tried before positions, so an adapter whose serial number is "2" wins over the
// second in the list. With three adapters and no such serial numbers, "3" gives index 2, while "0"
// and "4" give nothing.
std::optional<std::size_t> FindListedAdapter(const std::vector<ListedAdapter>& adapters, std::string_view text) {
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (adapters[i].identity == text) {
            return i;
        }
    }
    std::size_t position = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), position);
    if (error == std::errc() && end == text.data() + text.size() && position >= 1 && position <= adapters.size()) {
        return position - 1;
    }
    return std::nullopt;
}

} // namespace strizh::link
