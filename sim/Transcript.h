#pragma once

#include "link/AdapterLink.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace strizh::sim {

// Devices on the virtual bus are numbered from 1 in the order they were attached.
using DeviceId = int;

enum class UsbCall {
    Init,
    FindBusses,
    FindDevices,
    SetDebug,
    GetBusses,
    Open,
    SetConfiguration,
    ClaimInterface,
    Close,
    BulkWrite,
    BulkRead,
    GetStringSimple,
};

// Results the virtual bus gives, as negative errno values like libusb-0.1.
inline constexpr int kResultIoError = -5;      // a transfer fault, or a device that is no adapter
inline constexpr int kResultBadHandle = -9;    // a closed or unknown handle
inline constexpr int kResultStall = -32;      // a string descriptor the device does not have
inline constexpr int kResultBusy = -16;        // configuration or claim refused
inline constexpr int kResultNoDevice = -19;    // the device was unplugged
inline constexpr int kResultBadEndpoint = -22; // a write not to endpoint 2 or a read not from 0x81
inline constexpr int kResultTimedOut = -110;   // a time-out (given at once, never waited for)

// One call on the virtual bus.
struct TranscriptEntry {
    UsbCall call = UsbCall::Init;
    int endpoint = 0;                // bulk transfers
    std::vector<std::uint8_t> bytes; // the bytes written, or the bytes a read returned (none on failure)
    int timeoutMs = 0;               // bulk transfers
    // The return value. Open: 1 when a handle was given, 0 for none. Init and SetDebug: 0.
    // FindBusses, FindDevices: the changes since the last scan. GetBusses: the number of buses in
    // the list. A call that threw: 0.
    int result = 0;
    // SetConfiguration: the configuration; ClaimInterface: the interface; SetDebug: the level;
    // GetStringSimple: the string index (its bytes: the string returned)
    int value = 0;
    DeviceId device = 0; // the device of Open and of the handle calls; 0 for the others
    bool threw = false;  // the call raised the simulated library error
    bool operator==(const TranscriptEntry&) const = default;
};

// A bulk transfer without the details tests rarely state: what went out (or, for a read, nothing),
// where, with which time-out, and the result.
struct BulkStep {
    UsbCall call = UsbCall::BulkWrite;
    int endpoint = 0;
    std::vector<std::uint8_t> bytes; // the written packet; empty for a read
    int timeoutMs = 0;
    int result = 0;
    bool operator==(const BulkStep&) const = default;
};

// Expectations: the packet written to endpoint 2, and a read of one reply from 0x81.
BulkStep Write(const link::CommandPacket& packet, int timeoutMs, int result = link::kPacketBytes);
BulkStep Read(int timeoutMs, int result = link::kPacketBytes);

const char* CallName(UsbCall call);
// "write 02 t=5000 AC 53 = 64" or "read 81 t=5000 = 64"; trailing zero bytes are left out.
std::string Describe(const BulkStep& step);
std::string Describe(const TranscriptEntry& entry);

// Readable test failure messages.
std::ostream& operator<<(std::ostream& out, UsbCall call);
std::ostream& operator<<(std::ostream& out, const BulkStep& step);
std::ostream& operator<<(std::ostream& out, const TranscriptEntry& entry);

} // namespace strizh::sim
