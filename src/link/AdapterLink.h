#pragma once

#include "link/UsbApi.h"
#include "report/OperatorLog.h"

#include <array>
#include <cstdint>
#include <string>

namespace strizh::link {

inline constexpr int kVendorId = 0x03EB;
inline constexpr int kProductId = 0x2050;
inline constexpr int kConfiguration = 1;
inline constexpr int kInterface = 0;
inline constexpr int kUsbDebugLevel = 1;
inline constexpr int kEndpointOut = 2;
inline constexpr int kEndpointIn = 0x81;
inline constexpr int kPacketBytes = 64;

using CommandPacket = std::array<std::uint8_t, kPacketBytes>;
using ReplyPacket = std::array<std::uint8_t, kPacketBytes>;

// The open adapter and the outcome of the last connection attempt. One per adapter; it
// reports transfer failures into the log it was given, so two adapters could run side by side.
struct AdapterLink {
    AdapterLink(UsbApi& usbApi, report::OperatorLog& operatorLog) : usb(usbApi), log(operatorLog) {}
    AdapterLink(const AdapterLink&) = delete;
    AdapterLink& operator=(const AdapterLink&) = delete;

    UsbApi& usb;
    report::OperatorLog& log;
    // The adapter this link connects to, by its identity (see ListAdapters); empty: the first
    // adapter found, as the window has it.
    std::string identity;
    usb_dev_handle* handle = nullptr; // empty when no adapter is open
    bool connected = false;           // true when the last attempt found and opened an adapter
    // Every failed bulk write or read since the link was made; operations compare it before
    // and after to learn whether data went missing, without reading the log.
    unsigned long failedTransfers = 0;
};

// The only two functions that call the bulk transfers. A link without a handle fails at once
// and sends nothing. A negative result is a failure; any other result counts as success.
[[nodiscard]] bool SendPacket(AdapterLink& link, const CommandPacket& packet, int timeoutMs);
// Clears the reply before reading, so a reply that never arrived reads as all zeros.
[[nodiscard]] bool ReceiveReply(AdapterLink& link, ReplyPacket& reply, int timeoutMs);

} // namespace strizh::link
