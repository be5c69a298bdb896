#pragma once

#include "link/AdapterLink.h"

#include <cstdint>
#include <optional>
#include <span>

namespace strizh::sim::umockdev {

// The device behind a usbfs node, as its two bulk endpoints see it: packets the host wrote to
// the OUT endpoint go in, packets for the IN endpoint come out in order.
class BulkPipe {
  public:
    virtual ~BulkPipe() = default;
    virtual void receive(std::span<const std::uint8_t> packet) = 0;
    // The next packet for the host, or nothing while the device has none ready.
    virtual std::optional<link::ReplyPacket> takeReply() = 0;
};

} // namespace strizh::sim::umockdev
