/*
 * Plays the host side of libusb-0.1 in memory: devices sit on numbered buses, scans link them into
 * lists, and opened handles carry bulk transfers to a SimAdapter. A caller scans with findBusses()
 * and findDevices(), opens a usb_device, sets the configuration, claims the interface, then writes
 * and reads. Both bulk calls go through checkTransfer(), which applies handle state, armed faults
 * and latency in that order. The library calls and the device and fault controls share one mutex,
 * and a library call leaves its transcript entry as it ends.
 */
#include "sim/VirtualBus.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace strizh::sim {

// Held by unique_ptr and not erased from devices_, so the usb_device inside keeps its address when
// the vector grows; bus lists and callers point straight at it.
struct VirtualBus::Device {
    DeviceId id = 0;
    int busNumber = 1;
    std::unique_ptr<SimAdapter> adapter; // null for a device that is no adapter
    struct usb_device usb {};
    bool attached = true;
    bool listed = false; // in the lists of the last scan
    int generation = 0;  // counts the times it was plugged in; handles of older ones are dead
    std::string serialNumber;
};

// Devices and scan links point at the usb_bus inside, so a Bus must keep its address once made.
struct VirtualBus::Bus {
    struct usb_bus usb {};
    // Counts up on attach and reattach alike: a lone device is number 1 and comes back as 2.
    int nextDeviceNumber = 1;
    bool listed = false;
};

// The object behind a usb_dev_handle*. close() sets a flag and keeps it, so no later handle can
// get the same address and a stale pointer still finds its own closed entry.
struct VirtualBus::Handle {
    Device* device = nullptr;
    int generation = 0;
    bool closed = false;
    bool configured = false;
    bool claimed = false;
    std::vector<std::uint8_t> lastWrite;
};

// The transcript entry of one call; it joins the transcript when the call ends, thrown or not,
// while the call still holds the bus's lock.
class VirtualBus::Call {
  public:
    // Construct it after the Lock: locals die in reverse order, so the entry is pushed before the
    // mutex is released.
    Call(VirtualBus& bus, UsbCall call, DeviceId device = 0) : bus_(bus) {
        entry.call = call;
        entry.device = device;
    }
    // Entries stand in the order in which calls end: a read that waits with the lock released
    // lands behind another adapter's write that finished meanwhile.
    ~Call() {
        if (bus_.recording_) {
            bus_.transcript_.push_back(std::move(entry));
        }
    }
    // A copy would push a second entry for the same call.
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    TranscriptEntry entry;

  private:
    VirtualBus& bus_;
};

namespace {

constexpr std::uint8_t kSerialNumberString = 3;

// The size test comes first, so std::equal does not run past the end of a short packet. An empty
// prefix matches any packet.
bool StartsWith(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& prefix) {
    return prefix.size() <= bytes.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

} // namespace

VirtualBus::VirtualBus() = default;
VirtualBus::~VirtualBus() = default;

// ---- devices

VirtualBus::Bus& VirtualBus::busNumbered(int busNumber) {
    // A new number gets an empty pointer here, which the test below turns into a Bus; bus 1 has
    // the dirname "001".
    auto& slot = buses_[busNumber];
    if (!slot) {
        slot = std::make_unique<Bus>();
        std::snprintf(slot->usb.dirname, sizeof slot->usb.dirname, "%03d", busNumber);
        slot->usb.location = static_cast<std::uint32_t>(busNumber);
    }
    return *slot;
}

// The caller holds mutex_, which is not recursive, so no public locking method may be called from
// here. The device starts attached but not listed, and the next findDevices() counts it.
VirtualBus::Device& VirtualBus::addDevice(int vendorId, int productId, int busNumber, bool isAdapter) {
    Bus& bus = busNumbered(busNumber);
    auto device = std::make_unique<Device>();
    // Devices are not removed, so the id maps back to an index in deviceAt(): the third device
    // gets id 3 at index 2.
    device->id = static_cast<DeviceId>(devices_.size()) + 1;
    device->busNumber = busNumber;
    if (isAdapter) {
        device->adapter = std::make_unique<SimAdapter>(static_cast<std::uint64_t>(device->id)); // its own dice
    }
    device->usb.bus = &bus.usb;
    device->usb.descriptor.bLength = USB_DT_DEVICE_SIZE;
    device->usb.descriptor.bDescriptorType = USB_DT_DEVICE;
    // Binary-coded decimal for USB 1.1.
    device->usb.descriptor.bcdUSB = 0x0110;
    device->usb.descriptor.idVendor = static_cast<std::uint16_t>(vendorId);
    device->usb.descriptor.idProduct = static_cast<std::uint16_t>(productId);
    device->usb.descriptor.bNumConfigurations = 1;
    device->usb.devnum = static_cast<std::uint8_t>(bus.nextDeviceNumber++);
    std::snprintf(device->usb.filename, sizeof device->usb.filename, "%03d", device->usb.devnum);
    devices_.push_back(std::move(device));
    // An adapter's serial number, when it gets one, is string 3, as in the usual descriptor layout.
    return *devices_.back();
}

SimAdapter& VirtualBus::attachAdapter(int busNumber) {
    const Lock lock(mutex_);
    // Passing true makes addDevice() create the adapter, so the pointer is not null here.
    return *addDevice(link::kVendorId, link::kProductId, busNumber, true).adapter;
}

DeviceId VirtualBus::attachDevice(int vendorId, int productId, int busNumber) {
    const Lock lock(mutex_);
    return addDevice(vendorId, productId, busNumber, false).id;
}

DeviceId VirtualBus::idOf(const SimAdapter& adapter) const {
    const Lock lock(mutex_);
    for (const auto& device : devices_) {
        if (device->adapter.get() == &adapter) {
            return device->id;
        }
    }
    throw std::invalid_argument("the adapter is not on this bus");
}

VirtualBus::Device& VirtualBus::deviceAt(DeviceId device) {
    // Ids start at 1; 0 stands for any device in a fault and for an unknown one in the transcript.
    // The lower bound is tested before the cast, which would turn a negative id into a huge one.
    if (device < 1 || static_cast<std::size_t>(device) > devices_.size()) {
        throw std::out_of_range("no such device on the bus");
    }
    return *devices_[static_cast<std::size_t>(device) - 1];
}

const VirtualBus::Device& VirtualBus::deviceAt(DeviceId device) const {
    // The other overload changes nothing, so both can share one range check.
    return const_cast<VirtualBus*>(this)->deviceAt(device);
}

SimAdapter& VirtualBus::adapter(DeviceId device) {
    const Lock lock(mutex_);
    Device& found = deviceAt(device);
    if (!found.adapter) {
        throw std::out_of_range("the device is no adapter");
    }
    return *found.adapter;
}

// Needs the lock held; checkTransfer() also calls it in mid-transfer. It leaves listed alone, so
// the next findDevices() notices the departure.
void VirtualBus::unplug(Device& device) {
    device.attached = false;
    if (device.adapter) {
        device.adapter->powerCycle();
    }
}

void VirtualBus::detach(DeviceId device) {
    const Lock lock(mutex_);
    unplug(deviceAt(device));
}

void VirtualBus::reattach(DeviceId id) {
    const Lock lock(mutex_);
    Device& device = deviceAt(id);
    // A device still plugged in keeps its generation, so its open handles go on working.
    if (device.attached) {
        return;
    }
    Bus& bus = busNumbered(device.busNumber);
    device.attached = true;
    // Kills the older handles: one opened at generation 0 now meets 1 and gets kResultNoDevice,
    // although attached is true again.
    ++device.generation;
    device.usb.devnum = static_cast<std::uint8_t>(bus.nextDeviceNumber++);
    std::snprintf(device.usb.filename, sizeof device.usb.filename, "%03d", device.usb.devnum);
    if (device.adapter) {
        device.adapter->powerCycle();
    }
}

bool VirtualBus::isAttached(DeviceId device) const {
    const Lock lock(mutex_);
    return deviceAt(device).attached;
}

struct usb_device* VirtualBus::usbDevice(DeviceId device) {
    const Lock lock(mutex_);
    return &deviceAt(device).usb;
}

void VirtualBus::setSerialNumber(DeviceId id, std::string serialNumber) {
    const Lock lock(mutex_);
    Device& device = deviceAt(id);
    // Must run before the move below takes the string away. In a USB descriptor, index 0 means
    // that there is no such string.
    device.usb.descriptor.iSerialNumber = serialNumber.empty() ? 0 : kSerialNumberString;
    device.serialNumber = std::move(serialNumber);
}

// ---- faults

void VirtualBus::refuseOpen(Persistence persistence) {
    const Lock lock(mutex_);
    // Replaces an earlier setting rather than adding to it: two calls with Once still refuse a
    // single open.
    refusing_[UsbCall::Open] = persistence;
}
void VirtualBus::refuseConfiguration(Persistence persistence) {
    const Lock lock(mutex_);
    refusing_[UsbCall::SetConfiguration] = persistence;
}
void VirtualBus::refuseClaim(Persistence persistence) {
    const Lock lock(mutex_);
    refusing_[UsbCall::ClaimInterface] = persistence;
}
void VirtualBus::throwFrom(UsbCall call, Persistence persistence) {
    const Lock lock(mutex_);
    // Kept apart from refusing_, so one call can have both armed; the throw comes first and leaves
    // the refusal for the next call.
    throwing_[call] = persistence;
}
void VirtualBus::injectFault(TransferFault fault) {
    const Lock lock(mutex_);
    // Joins the end of the list with a count of 0: transfers already made do not count, and faults
    // armed earlier win when several fire together.
    transferFaults_.push_back({std::move(fault), 0});
}

void VirtualBus::unplugAfterTransfers(int transfers, DeviceId device) {
    // With transfers = 2 the third matching transfer is armed: two pass and the third unplugs the
    // device. No lock is taken here, because injectFault() takes it.
    injectFault(TransferFault{}.unplugging().at(transfers + 1).onDevice(device));
}

// Latency stays as set, and a device that a fault has unplugged stays unplugged.
void VirtualBus::clearFaults() {
    const Lock lock(mutex_);
    throwing_.clear();
    refusing_.clear();
    transferFaults_.clear();
}

void VirtualBus::setTransferLatency(std::chrono::microseconds latency, LatencyMode mode) {
    const Lock lock(mutex_);
    latency_ = latency;
    latencyMode_ = mode;
}

// Asking uses up a Once entry, so callers ask at the point where the fault would take effect.
bool VirtualBus::takeOneShot(std::map<UsbCall, Persistence>& faults, UsbCall call) {
    const auto found = faults.find(call);
    if (found == faults.end()) {
        return false;
    }
    if (found->second == Persistence::Once) {
        faults.erase(found);
    }
    return true;
}

void VirtualBus::maybeThrow(UsbCall call, TranscriptEntry& entry) {
    if (takeOneShot(throwing_, call)) {
        // Set before the throw, because the Call's destructor stores the entry during unwinding.
        entry.threw = true;
        throw std::runtime_error(std::string("simulated USB library error in ") + CallName(call));
    }
}

// Counts the transfer for every fault it matches; the first fault that fires decides.
std::optional<TransferFault> VirtualBus::matchFault(Direction direction, const Handle& handle,
                                                    const std::vector<std::uint8_t>& packet) {
    std::optional<TransferFault> fired;
    for (auto armed = transferFaults_.begin(); armed != transferFaults_.end();) {
        const TransferFault& fault = armed->fault;
        const bool matches = (fault.direction == Direction::Either || fault.direction == direction) &&
                             (fault.device == 0 || fault.device == handle.device->id) &&
                             StartsWith(packet, fault.command);
        bool fires = false;
        if (matches) {
            ++armed->seen;
            // With nth = 3, a Once fault lets two matches pass and fires on the third; an Always
            // fault fires on the third and on each match after it.
            fires = armed->seen == fault.nth ||
                    (armed->seen > fault.nth && fault.persistence == Persistence::Always);
        }
        if (fires && !fired) {
            // A copy, since the erase below may destroy the original.
            fired = fault;
        }
        // A Once fault that fires behind an earlier one is spent too, though its outcome goes
        // unused.
        if (fires && fault.persistence == Persistence::Once) {
            armed = transferFaults_.erase(armed);
        } else {
            ++armed;
        }
    }
    return fired;
}

void VirtualBus::WaitLatency(std::chrono::microseconds latency, LatencyMode mode) {
    if (latency.count() <= 0) {
        return;
    }
    if (mode == LatencyMode::Sleep) {
        std::this_thread::sleep_for(latency);
        return;
    }
    // Spinning keeps short delays closer than sleep_for, which may oversleep, at the price of a
    // busy core.
    const auto until = std::chrono::steady_clock::now() + latency;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// ---- transcript

std::vector<ProtocolViolation> VirtualBus::violations() const {
    // Takes no lock, and neither do the transcript readers below, so no other thread may be
    // running calls meanwhile.
    std::vector<ProtocolViolation> all;
    for (const auto& device : devices_) {
        if (device->adapter) {
            const auto& own = device->adapter->violations();
            all.insert(all.end(), own.begin(), own.end());
        }
    }
    return all;
}

std::vector<UsbCall> VirtualBus::calls() const {
    std::vector<UsbCall> result;
    for (const auto& entry : transcript_) {
        result.push_back(entry.call);
    }
    return result;
}

std::vector<BulkStep> VirtualBus::bulkSteps() const {
    std::vector<BulkStep> result;
    for (const auto& entry : transcript_) {
        if (entry.call == UsbCall::BulkWrite) {
            result.push_back({entry.call, entry.endpoint, entry.bytes, entry.timeoutMs, entry.result});
        } else if (entry.call == UsbCall::BulkRead) {
            // The step leaves out the bytes that were read, though the transcript entry holds
            // them.
            result.push_back({entry.call, entry.endpoint, {}, entry.timeoutMs, entry.result});
        }
    }
    return result;
}

std::vector<link::CommandPacket> VirtualBus::writes() const {
    std::vector<link::CommandPacket> result;
    for (const auto& entry : transcript_) {
        if (entry.call == UsbCall::BulkWrite) {
            // Zeroed first, so a short write is padded; the min below cuts a long one to the
            // packet's size.
            link::CommandPacket packet{};
            std::copy_n(entry.bytes.begin(), std::min(entry.bytes.size(), packet.size()), packet.begin());
            result.push_back(packet);
        }
    }
    return result;
}

std::vector<std::string> VirtualBus::describe() const {
    std::vector<std::string> lines;
    for (const auto& entry : transcript_) {
        lines.push_back(Describe(entry));
    }
    return lines;
}

// ---- the libusb-0.1 calls

void VirtualBus::init() {
    const Lock lock(mutex_);
    Call call(*this, UsbCall::Init);
    maybeThrow(UsbCall::Init, call.entry);
}

int VirtualBus::findBusses() {
    const Lock lock(mutex_);
    Call call(*this, UsbCall::FindBusses);
    TranscriptEntry& entry = call.entry;
    maybeThrow(UsbCall::FindBusses, entry);
    int changes = 0;
    struct usb_bus* previous = nullptr;
    // The list is relinked from nothing on each scan; a throw above leaves the old one in place.
    listHead_ = nullptr;
    for (auto& [number, bus] : buses_) {
        // The flag is not cleared again, so a bus counts once: two buses give 2 on the first scan
        // and 0 on the next.
        changes += bus->listed ? 0 : 1;
        bus->listed = true;
        bus->usb.prev = previous;
        bus->usb.next = nullptr;
        if (previous != nullptr) {
            previous->next = &bus->usb;
        } else {
            listHead_ = &bus->usb;
        }
        previous = &bus->usb;
    }
    entry.result = changes;
    return changes;
}

int VirtualBus::findDevices() {
    const Lock lock(mutex_);
    Call call(*this, UsbCall::FindDevices);
    TranscriptEntry& entry = call.entry;
    maybeThrow(UsbCall::FindDevices, entry);
    int changes = 0;
    for (auto& [number, bus] : buses_) {
        struct usb_device* previous = nullptr;
        bus->usb.devices = nullptr;
        for (auto& device : devices_) {
            if (device->busNumber != number) {
                continue;
            }
            // Counts arrivals and departures alike. A listed device that was unplugged and plugged
            // in again between two scans has both flags true and adds 0.
            changes += device->listed != device->attached ? 1 : 0;
            device->listed = device->attached;
            if (!device->attached) {
                continue;
            }
            device->usb.prev = previous;
            device->usb.next = nullptr;
            if (previous != nullptr) {
                previous->next = &device->usb;
            } else {
                bus->usb.devices = &device->usb;
            }
            previous = &device->usb;
        }
    }
    entry.result = changes;
    return changes;
}

void VirtualBus::setDebug(int level) {
    const Lock lock(mutex_);
    Call call(*this, UsbCall::SetDebug);
    TranscriptEntry& entry = call.entry;
    entry.value = level;
    maybeThrow(UsbCall::SetDebug, entry);
}

struct usb_bus* VirtualBus::getBusses() {
    const Lock lock(mutex_);
    Call call(*this, UsbCall::GetBusses);
    TranscriptEntry& entry = call.entry;
    maybeThrow(UsbCall::GetBusses, entry);
    // Counts the listed buses for the transcript; before the first findBusses() the head is null
    // and the loop does not run.
    for (struct usb_bus* bus = listHead_; bus != nullptr; bus = bus->next) {
        ++entry.result;
    }
    return listHead_;
}

usb_dev_handle* VirtualBus::open(struct usb_device* usbDevice) {
    const Lock lock(mutex_);
    Device* device = nullptr;
    // Compares addresses without reading through the pointer, so null or a foreign usb_device
    // simply finds no device and ends in a null handle.
    for (auto& candidate : devices_) {
        if (&candidate->usb == usbDevice) {
            device = candidate.get();
        }
    }
    Call call(*this, UsbCall::Open, device != nullptr ? device->id : 0);
    TranscriptEntry& entry = call.entry;
    maybeThrow(UsbCall::Open, entry);
    // The order matters: an open that fails anyway does not use up a Once refusal.
    if (device == nullptr || !device->attached || takeOneShot(refusing_, UsbCall::Open)) {
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->device = device;
    handle->generation = device->generation;
    // The Handle's own address serves as the opaque pointer and map key. It is taken before the
    // move below empties the unique_ptr.
    auto* const opened = reinterpret_cast<usb_dev_handle*>(handle.get());
    handles_.emplace(opened, std::move(handle));
    entry.result = 1;
    return opened;
}

// Closed handles are found too, so callers must test closed themselves; null means open() did not
// hand out this pointer.
VirtualBus::Handle* VirtualBus::handleOf(usb_dev_handle* handle) {
    const auto found = handles_.find(handle);
    return found != handles_.end() ? found->second.get() : nullptr;
}

int VirtualBus::setConfiguration(usb_dev_handle* handle, int configuration) {
    Lock lock(mutex_);
    Handle* found = handleOf(handle);
    Call call(*this, UsbCall::SetConfiguration, found != nullptr ? found->device->id : 0);
    TranscriptEntry& entry = call.entry;
    entry.value = configuration;
    maybeThrow(UsbCall::SetConfiguration, entry);
    // Handle first, then device, then refusal: a Once refusal waits for a call that would
    // otherwise succeed.
    if (found == nullptr || found->closed) {
        entry.result = kResultBadHandle;
    } else if (!found->device->attached || found->generation != found->device->generation) {
        entry.result = kResultNoDevice;
    } else if (takeOneShot(refusing_, UsbCall::SetConfiguration)) {
        entry.result = kResultBusy;
    } else {
        // Another number is accepted but leaves configured false, and later transfers to an
        // adapter then record a violation.
        found->configured = configuration == link::kConfiguration;
    }
    return entry.result;
}

int VirtualBus::claimInterface(usb_dev_handle* handle, int interfaceNumber) {
    Lock lock(mutex_);
    Handle* found = handleOf(handle);
    Call call(*this, UsbCall::ClaimInterface, found != nullptr ? found->device->id : 0);
    TranscriptEntry& entry = call.entry;
    entry.value = interfaceNumber;
    maybeThrow(UsbCall::ClaimInterface, entry);
    if (found == nullptr || found->closed) {
        entry.result = kResultBadHandle;
    } else if (!found->device->attached || found->generation != found->device->generation) {
        entry.result = kResultNoDevice;
    } else if (takeOneShot(refusing_, UsbCall::ClaimInterface)) {
        entry.result = kResultBusy;
    } else {
        // Claiming a different interface likewise undoes an earlier claim of the expected one.
        found->claimed = interfaceNumber == link::kInterface;
    }
    return entry.result;
}

int VirtualBus::close(usb_dev_handle* handle) {
    Lock lock(mutex_);
    Handle* found = handleOf(handle);
    Call call(*this, UsbCall::Close, found != nullptr ? found->device->id : 0);
    TranscriptEntry& entry = call.entry;
    maybeThrow(UsbCall::Close, entry);
    // Whether the device is still there is not asked: a handle to an unplugged one can be closed,
    // and a second close gives kResultBadHandle.
    if (found == nullptr || found->closed) {
        entry.result = kResultBadHandle;
    } else {
        found->closed = true;
    }
    return entry.result;
}

// The checks every bulk transfer makes before its data moves; 0 when it may go on.
int VirtualBus::checkTransfer(Handle* handle, Direction direction, int endpoint, int timeoutMs,
                              TranscriptEntry& entry, ReplyTiming& timing, Lock& lock) {
    // The caller's lock must be held on entry; it is released around the waits and held again on
    // return. Transfers turned away before matchFault() do not advance a fault's count.
    if (handle == nullptr || handle->closed) {
        return kResultBadHandle;
    }
    Device& device = *handle->device;
    if (!device.attached || handle->generation != device.generation) {
        return kResultNoDevice;
    }
    const int expected = direction == Direction::Write ? link::kEndpointOut : link::kEndpointIn;
    if (device.adapter) {
        std::vector<std::uint8_t> written = direction == Direction::Write ? entry.bytes : std::vector<std::uint8_t>{};
        // This is recorded and the transfer goes on, whereas a wrong endpoint also ends it below.
        if (!handle->configured || !handle->claimed) {
            device.adapter->recordViolation(written, "bulk transfer before configuration 1 and interface 0");
        }
        if (endpoint != expected) {
            device.adapter->recordViolation(written, "endpoint " + std::to_string(endpoint));
        }
    }
    if (endpoint != expected) {
        return kResultBadEndpoint;
    }
    // A read carries no command of its own, so a fault's prefix is tested against the write before
    // it.
    const std::vector<std::uint8_t>& packet = direction == Direction::Write ? entry.bytes : handle->lastWrite;
    if (const std::optional<TransferFault> fault = matchFault(direction, *handle, packet)) {
        switch (fault->outcome) {
        case FaultOutcome::Fail:
            return kResultIoError;
        case FaultOutcome::Timeout:
            if (device.adapter) {
                // A real-time wait must not hold up the other adapters on the bus.
                lock.unlock();
                // The max turns a negative time-out into no wait.
                device.adapter->clock().wait(std::chrono::milliseconds(std::max(timeoutMs, 0)));
                lock.lock();
            }
            return kResultTimedOut;
        case FaultOutcome::Unplug:
            unplug(device);
            return kResultNoDevice;
        case FaultOutcome::Late:
            // Late and Slow do not end the transfer: timing hands them to receive() or
            // retimeNextReply() once the latency has passed.
            timing = {ReplyTiming::Late, {}};
            break;
        case FaultOutcome::Slow:
            timing = {ReplyTiming::Slow, fault->delay};
            break;
        }
    }
    // Other adapters' transfers go on meanwhile; this device is this thread's alone.
    const std::chrono::microseconds latency = latency_;
    // Both are copied under the lock, since setTransferLatency() may change them once it is
    // released.
    const LatencyMode mode = latencyMode_;
    lock.unlock();
    WaitLatency(latency, mode);
    lock.lock();
    // A result of 0 thus also tells the caller that the handle and its adapter are not null.
    return device.adapter ? 0 : kResultIoError;
}

int VirtualBus::bulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size, int timeoutMs) {
    Lock lock(mutex_);
    Handle* found = handleOf(handle);
    Call call(*this, UsbCall::BulkWrite, found != nullptr ? found->device->id : 0);
    TranscriptEntry& entry = call.entry;
    entry.endpoint = endpoint;
    entry.timeoutMs = timeoutMs;
    if (bytes != nullptr && size > 0) {
        entry.bytes.assign(reinterpret_cast<const std::uint8_t*>(bytes),
                           reinterpret_cast<const std::uint8_t*>(bytes) + size);
    }
    maybeThrow(UsbCall::BulkWrite, entry);
    if (found != nullptr && !found->closed) {
        // Stored before the checks, so a write that then fails is still the command the next read
        // is matched against.
        found->lastWrite = entry.bytes;
    }
    ReplyTiming timing;
    entry.result = checkTransfer(found, Direction::Write, endpoint, timeoutMs, entry, timing, lock);
    if (entry.result == 0) {
        found->device->adapter->receive(entry.bytes, timing);
        // Replaces the 0 for "go on" with the byte count, as libusb reports a finished write.
        entry.result = size;
    }
    return entry.result;
}

int VirtualBus::bulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) {
    Lock lock(mutex_);
    Handle* found = handleOf(handle);
    Call call(*this, UsbCall::BulkRead, found != nullptr ? found->device->id : 0);
    TranscriptEntry& entry = call.entry;
    entry.endpoint = endpoint;
    entry.timeoutMs = timeoutMs;
    maybeThrow(UsbCall::BulkRead, entry);
    ReplyTiming timing;
    entry.result = checkTransfer(found, Direction::Read, endpoint, timeoutMs, entry, timing, lock);
    if (entry.result == kResultIoError || entry.result == kResultTimedOut) {
        // These two results imply a known handle, but kResultIoError also comes from a device
        // without an adapter.
        if (found->device->adapter) {
            found->device->adapter->loseReply();
        }
        return entry.result;
    }
    if (entry.result != 0) {
        return entry.result;
    }
    SimAdapter& adapter = *found->device->adapter;
    if (size != link::kPacketBytes) {
        adapter.recordViolation({}, "read of " + std::to_string(size) + " bytes, not 64");
    }
    // Must come before the wait below, or a Late or Slow fault would not reach the reply being
    // awaited.
    adapter.retimeNextReply(timing);
    // The adapter is this thread's alone; its wait must not hold up the others on the bus.
    lock.unlock();
    const std::optional<link::ReplyPacket> reply = adapter.awaitReply(timeoutMs);
    // Needed again before any return, because the Call's destructor pushes to the shared
    // transcript.
    lock.lock();
    if (!reply) {
        entry.result = kResultTimedOut;
        return entry.result;
    }
    // A size of 8 copies 8 bytes, one above kPacketBytes is cut to it, and a negative one copies
    // nothing.
    const int copied = std::clamp(size, 0, link::kPacketBytes);
    std::copy_n(reply->begin(), copied, reinterpret_cast<std::uint8_t*>(bytes));
    entry.bytes.assign(reply->begin(), reply->begin() + copied);
    entry.result = copied;
    return entry.result;
}

// Like libusb-0.1: the string in ASCII, every other character as '?', cut to the buffer and
// zero-terminated; a string the device does not have stalls.
int VirtualBus::getStringSimple(usb_dev_handle* handle, int index, char* bytes, std::size_t size) {
    Lock lock(mutex_);
    Handle* found = handleOf(handle);
    Call call(*this, UsbCall::GetStringSimple, found != nullptr ? found->device->id : 0);
    TranscriptEntry& entry = call.entry;
    entry.value = index;
    maybeThrow(UsbCall::GetStringSimple, entry);
    if (found == nullptr || found->closed) {
        entry.result = kResultBadHandle;
        return entry.result;
    }
    const Device& device = *found->device;
    if (!device.attached || found->generation != device.generation) {
        entry.result = kResultNoDevice;
        return entry.result;
    }
    // Without a serial number iSerialNumber is 0 and index 0 would match it; the first test makes
    // that a stall.
    if (index == 0 || index != device.usb.descriptor.iSerialNumber) {
        entry.result = kResultStall;
        return entry.result;
    }
    std::string ascii;
    for (const char c : device.serialNumber) {
        const auto byte = static_cast<unsigned char>(c);
        // For "A" and a two-byte letter C3 A9 the result is "A?": C3 gives the mark, and A9 falls
        // between the two ranges and is dropped.
        if (byte < 0x80) {
            ascii += c;
        } else if (byte >= 0xC0) {
            ascii += '?'; // the first byte of a UTF-8 sequence; the rest of it adds nothing
        }
    }
    if (bytes == nullptr || size == 0) {
        return 0;
    }
    // The size is at least 1 here, so the subtraction cannot wrap. With size 4, "12345" becomes
    // "123" plus the zero, and 3 is returned.
    ascii.resize(std::min(ascii.size(), size - 1));
    std::copy(ascii.begin(), ascii.end(), bytes);
    bytes[ascii.size()] = '\0';
    entry.bytes.assign(ascii.begin(), ascii.end());
    entry.result = static_cast<int>(ascii.size());
    return entry.result;
}

} // namespace strizh::sim
