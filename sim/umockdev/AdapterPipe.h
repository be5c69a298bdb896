#pragma once

#include "sim/SimAdapter.h"
#include "sim/umockdev/BulkPipe.h"

namespace strizh::sim::umockdev {

// The simulated adapter behind a usbfs node: its firmware sees exactly the packets the host's
// bulk writes carried, and the host's bulk reads get the replies it queued. The host's library
// waits in real time, so the adapter's clock runs in real time too: a reply is there once its
// command's time has passed.
class AdapterPipe final : public BulkPipe {
  public:
    explicit AdapterPipe(SimAdapter& adapter) : adapter_(adapter) { adapter_.clock().setMode(ClockMode::Real); }
    void receive(std::span<const std::uint8_t> packet) override { adapter_.receive(packet); }
    std::optional<link::ReplyPacket> takeReply() override { return adapter_.takeReply(); }

  private:
    SimAdapter& adapter_;
};

} // namespace strizh::sim::umockdev
