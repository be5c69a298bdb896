#pragma once

#include "link/UsbApi.h"
#include "report/FailureAdvice.h"
#include "report/OperatorLog.h"

#include <array>
#include <cstdint>
#include <string>

namespace strizh::link {

inline constexpr int kVendorId = 0x03EB;
inline constexpr int kProductId = 0x2050;
inline constexpr int kConfiguration = 1;
inline constexpr int kInterface = 0;
inline constexpr int kEndpointOut = 2;
inline constexpr int kEndpointIn = 0x81;
inline constexpr int kPacketBytes = 64;
// A run of this many failed transfers with no reply among them means the adapter has stopped
// answering. One lost exchange costs at most two (a block read reads even after its request
// failed), so a single transient failure never reaches it; a third in a row is no longer chance.
inline constexpr int kSilentRun = 3;
// After a read failed, the reply may still come: before the next command the IN endpoint is read
// with this short time-out until it is empty, so that a late reply is never taken for the next
// command's. At most kDrainReads packets are thrown away.
inline constexpr int kDrainTimeoutMs = 100;
inline constexpr int kDrainReads = 8;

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
    // The advice said in place of the window's lines (see report::FailureAdvice); none: the window's.
    const report::FailureAdvice* advice = nullptr;
    // The ISP clock code the adapter last took (SetIspClock); 0 before the first.
    std::uint8_t ispClockCode = 0;
    // The adapter this link connects to, by its identity (see ListAdapters); empty: the first
    // adapter found, as the window has it.
    std::string identity;
    usb_dev_handle* handle = nullptr; // empty when no adapter is open
    bool connected = false;           // true when the last attempt found and opened an adapter
    // Every failed bulk write or read since the link was made; operations compare it before
    // and after to learn whether data went missing, without reading the log.
    unsigned long failedTransfers = 0;

    // Failed transfers since the last reply that arrived.
    int failureRun = 0;
    // Set while an operation runs (see operations::TransferFailures): the run reached kSilentRun,
    // so no more transfers are tried until the operation ends.
    bool silent = false;
    int openOperations = 0;
    // A transfer found the device gone from the bus.
    bool deviceGone = false;
    // A read failed, so its reply may still be on its way.
    bool replyInDoubt = false;
    // A read failed since the last operation began: its reply may have come after the short read
    // that looked for it, so the next operation looks once more before its first packet.
    bool lateReplyPossible = false;
    // Data packets a page load still owes the adapter, which takes the next packets as page data
    // until it has them all.
    int pageDataOwed = 0;
};

// The only two functions that call the bulk transfers. A link without a handle, or one whose
// adapter went silent during the operation, fails at once and sends nothing. A negative result is
// a failure; any other result counts as success. Before the first packet after a failed read the
// IN endpoint is drained (kDrainTimeoutMs), so a fault-free run sends exactly its own packets.
[[nodiscard]] bool SendPacket(AdapterLink& link, const CommandPacket& packet, int timeoutMs);
// Clears the reply before reading, so a reply that never arrived reads as all zeros.
[[nodiscard]] bool ReceiveReply(AdapterLink& link, ReplyPacket& reply, int timeoutMs);

} // namespace strizh::link
