#include "link/AdapterLink.h"

#include <cerrno>

namespace strizh::link {
namespace {

void CountFailure(AdapterLink& link, int result) {
    ++link.failedTransfers;
    ++link.failureRun;
    if (result == -ENODEV) {
        link.deviceGone = true;
        link.pageDataOwed = 0; // an adapter that comes back starts afresh
    }
    if (link.failureRun >= kSilentRun && link.openOperations > 0) {
        link.silent = true;
    }
}

// Throws away whatever replies are still coming for commands whose read gave up.
void DrainLateReplies(AdapterLink& link) {
    link.replyInDoubt = false;
    ReplyPacket spare{};
    for (int i = 0; i < kDrainReads; ++i) {
        const int result = link.usb.bulkRead(link.handle, kEndpointIn, reinterpret_cast<char*>(spare.data()),
                                             kPacketBytes, kDrainTimeoutMs);
        if (result < 0) {
            return;
        }
    }
}

} // namespace

bool SendPacket(AdapterLink& link, const CommandPacket& packet, int timeoutMs) {
    if (link.silent) {
        return false;
    }
    if (link.handle == nullptr) {
        ++link.failedTransfers; // nothing waited for, nothing to fall silent
        return false;
    }
    if (link.replyInDoubt) {
        DrainLateReplies(link);
    }
    const int result = link.usb.bulkWrite(link.handle, kEndpointOut, reinterpret_cast<const char*>(packet.data()),
                                          kPacketBytes, timeoutMs);
    if (result < 0) {
        CountFailure(link, result);
        return false;
    }
    link.deviceGone = false;
    return true;
}

bool ReceiveReply(AdapterLink& link, ReplyPacket& reply, int timeoutMs) {
    reply.fill(0);
    if (link.silent) {
        return false;
    }
    if (link.handle == nullptr) {
        ++link.failedTransfers; // nothing waited for, nothing to fall silent
        return false;
    }
    const int result =
        link.usb.bulkRead(link.handle, kEndpointIn, reinterpret_cast<char*>(reply.data()), kPacketBytes, timeoutMs);
    if (result < 0) {
        reply.fill(0); // whatever a failed read left behind is not a reply
        CountFailure(link, result);
        link.replyInDoubt = result != -ENODEV;
        link.lateReplyPossible = link.lateReplyPossible || link.replyInDoubt;
        return false;
    }
    link.failureRun = 0;
    link.deviceGone = false;
    return true;
}

} // namespace strizh::link
