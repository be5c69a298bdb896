#include "link/AdapterLink.h"

namespace strizh::link {

bool SendPacket(AdapterLink& link, const CommandPacket& packet, int timeoutMs) {
    if (link.handle == nullptr) {
        ++link.failedTransfers;
        return false;
    }
    const int result = link.usb.bulkWrite(link.handle, kEndpointOut, reinterpret_cast<const char*>(packet.data()),
                                          kPacketBytes, timeoutMs);
    if (result < 0) {
        ++link.failedTransfers;
        return false;
    }
    return true;
}

bool ReceiveReply(AdapterLink& link, ReplyPacket& reply, int timeoutMs) {
    reply.fill(0);
    if (link.handle == nullptr) {
        ++link.failedTransfers;
        return false;
    }
    const int result =
        link.usb.bulkRead(link.handle, kEndpointIn, reinterpret_cast<char*>(reply.data()), kPacketBytes, timeoutMs);
    if (result < 0) {
        reply.fill(0); // whatever a failed read left behind is not a reply
        ++link.failedTransfers;
        return false;
    }
    return true;
}

} // namespace strizh::link
