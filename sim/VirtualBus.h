#pragma once

#include "link/UsbApi.h"
#include "sim/Faults.h"
#include "sim/SimAdapter.h"
#include "sim/Transcript.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace strizh::sim {

enum class LatencyMode { Sleep, Busy };

// A USB host with simulated devices behind the libusb-0.1 calls.
//
// Buses are listed by bus number, devices on a bus in the order they were attached. The
// usb_bus/usb_device lists are rebuilt by findBusses() and findDevices(), as libusb does, so a
// device attached or unplugged later shows in getBusses() only after the next scan; each
// device's usb_device stays valid for the life of the bus. A handle is an object of the bus:
// it stays safe to pass after close (calls on it then return kResultBadHandle) and it dies with
// the unplug of its device (kResultNoDevice), also after a re-attach.
//
// Every call goes into the transcript. A bulk transfer on an adapter delivers the packet to
// its SimAdapter or takes one queued reply; a read without a reply in time times out after its
// whole time-out, on the adapter's own clock.
//
// Several threads may drive different adapters on one bus at once, as a gang run does: every
// call holds the bus's lock except while it waits out the transfer latency or its adapter's
// clock, so the adapters' transfers overlap in time. The transcript and the control calls are
// for the thread that owns the bus while no other thread runs calls.
class VirtualBus : public link::UsbApi {
  public:
    VirtualBus();
    ~VirtualBus() override;
    VirtualBus(const VirtualBus&) = delete;
    VirtualBus& operator=(const VirtualBus&) = delete;

    // Devices.
    SimAdapter& attachAdapter(int busNumber = 1); // 03EB:2050
    DeviceId attachDevice(int vendorId, int productId, int busNumber = 1);
    [[nodiscard]] DeviceId idOf(const SimAdapter& adapter) const;
    [[nodiscard]] SimAdapter& adapter(DeviceId device); // throws std::out_of_range when it is no adapter
    void detach(DeviceId device);                       // unplug
    void detach(const SimAdapter& adapter) { detach(idOf(adapter)); }
    void reattach(DeviceId device); // plug in again, in its old place; an adapter starts afresh
    void reattach(const SimAdapter& adapter) { reattach(idOf(adapter)); }
    [[nodiscard]] bool isAttached(DeviceId device) const;
    // The serial-number string the device reports (string descriptor 3); empty: none, as most
    // adapters have none.
    void setSerialNumber(DeviceId device, std::string serialNumber);
    void setSerialNumber(const SimAdapter& adapter, std::string serialNumber) {
        setSerialNumber(idOf(adapter), std::move(serialNumber));
    }
    // The device's usb_device, for a test that opens it directly.
    [[nodiscard]] struct usb_device* usbDevice(DeviceId device);
    [[nodiscard]] struct usb_device* usbDevice(const SimAdapter& adapter) { return usbDevice(idOf(adapter)); }

    // Faults.
    void refuseOpen(Persistence persistence = Persistence::Once);          // open gives null
    void refuseConfiguration(Persistence persistence = Persistence::Once); // kResultBusy
    void refuseClaim(Persistence persistence = Persistence::Once);         // kResultBusy
    // The call raises std::runtime_error, as an error inside the USB library would.
    void throwFrom(UsbCall call, Persistence persistence = Persistence::Once);
    void injectFault(TransferFault fault);
    // The next n bulk transfers (on the device, or any device for 0) go through; then it is unplugged.
    void unplugAfterTransfers(int transfers, DeviceId device = 0);
    void clearFaults();
    // Added to every bulk transfer; benchmarks only.
    void setTransferLatency(std::chrono::microseconds latency, LatencyMode mode = LatencyMode::Sleep);

    // The protocol violations every adapter on the bus recorded (strict mode), in device order.
    [[nodiscard]] std::vector<ProtocolViolation> violations() const;

    // Transcript.
    [[nodiscard]] const std::vector<TranscriptEntry>& transcript() const { return transcript_; }
    void clearTranscript() { transcript_.clear(); }
    // Benchmarks switch recording off so that it does not count as the host's cost.
    void setRecording(bool on) { recording_ = on; }
    [[nodiscard]] std::vector<UsbCall> calls() const;
    [[nodiscard]] std::vector<BulkStep> bulkSteps() const;
    // The packets of the bulk writes in order (also of failed writes), padded to 64 bytes.
    [[nodiscard]] std::vector<link::CommandPacket> writes() const;
    [[nodiscard]] std::vector<std::string> describe() const; // one Describe() line per entry

    // link::UsbApi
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

  private:
    struct Device;
    struct Bus;
    struct Handle;
    class Call;
    using Lock = std::unique_lock<std::mutex>;
    struct ArmedFault {
        TransferFault fault;
        int seen = 0;
    };

    Device& deviceAt(DeviceId device);
    const Device& deviceAt(DeviceId device) const;
    Bus& busNumbered(int busNumber);
    Device& addDevice(int vendorId, int productId, int busNumber, bool isAdapter);
    Handle* handleOf(usb_dev_handle* handle);
    void maybeThrow(UsbCall call, TranscriptEntry& entry);
    bool takeOneShot(std::map<UsbCall, Persistence>& faults, UsbCall call);
    std::optional<TransferFault> matchFault(Direction direction, const Handle& handle,
                                            const std::vector<std::uint8_t>& packet);
    // 0 when the transfer may go on; `timing` then says how its reply comes.
    int checkTransfer(Handle* handle, Direction direction, int endpoint, int timeoutMs, TranscriptEntry& entry,
                      ReplyTiming& timing, Lock& lock);
    static void WaitLatency(std::chrono::microseconds latency, LatencyMode mode);
    void unplug(Device& device);

    std::vector<std::unique_ptr<Device>> devices_; // index = DeviceId - 1
    std::map<int, std::unique_ptr<Bus>> buses_;
    std::unordered_map<usb_dev_handle*, std::unique_ptr<Handle>> handles_;
    struct usb_bus* listHead_ = nullptr;
    std::map<UsbCall, Persistence> throwing_;
    std::map<UsbCall, Persistence> refusing_; // Open, SetConfiguration, ClaimInterface
    std::vector<ArmedFault> transferFaults_;
    std::chrono::microseconds latency_{0};
    LatencyMode latencyMode_ = LatencyMode::Sleep;
    std::vector<TranscriptEntry> transcript_;
    bool recording_ = true;
    mutable std::mutex mutex_;
};

} // namespace strizh::sim
