#pragma once

#include "sim/umockdev/BulkPipe.h"
#include "sim/umockdev/MockTestbed.h"
#include "sim/umockdev/UsbDescription.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace strizh::sim::umockdev {

// What reached the device node, in order. Polls that found nothing to reap are not listed.
enum class UsbfsEvent {
    SetConfiguration, // value: the configuration
    ClaimInterface,   // value: the interface
    ReleaseInterface, // value: the interface
    BulkOut,          // value: the endpoint; bytes: the packet, delivered when the URB was submitted
    BulkIn,           // value: the endpoint; bytes: what the URB completed with
    Discard,          // value: the endpoint of the URB the host gave up on
    Control,          // value: wValue of a GET_DESCRIPTOR; bytes: what the device answered
    Unanswered,       // value: an ioctl request the bridge refuses (ENOTTY), as a device without it would
};

struct UsbfsRecord {
    UsbfsEvent event;
    unsigned long value = 0;
    std::vector<std::uint8_t> bytes;
};

// A usbfs device node in the testbed whose ioctls are answered by a BulkPipe, so that the real
// libusb-0.1 finds, opens, configures and claims it and moves bulk URBs through it.
//
// The node's content is the descriptors (libusb reads them from there). The answered ioctls are
// CONNECTINFO, SETCONFIGURATION, CLAIMINTERFACE, RELEASEINTERFACE, SUBMITURB (bulk, on the two
// endpoints of the identity), REAPURB, REAPURBNDELAY, DISCARDURB, and CONTROL for the standard
// GET_DESCRIPTOR of a string (the languages and the serial number; others stall). An OUT URB hands its packet
// to the pipe when it is submitted and is reapable at once; an IN URB completes when it is
// reaped and the pipe has a reply. While replies are lost, the pipe's replies are dropped and
// IN URBs never complete, so the host's read runs into its real time-out, discards the URB and
// reaps it.
//
// The ioctls are answered on umockdev's worker thread while the calling thread waits in the
// ioctl; touch the pipe from the test only while no libusb call is running.
class UsbfsBridge {
  public:
    UsbfsBridge(MockTestbed& testbed, BulkPipe& pipe, const BulkDeviceIdentity& identity, UsbAddress address);
    ~UsbfsBridge();
    UsbfsBridge(const UsbfsBridge&) = delete;
    UsbfsBridge& operator=(const UsbfsBridge&) = delete;

    void setRepliesLost(bool lost);
    [[nodiscard]] std::vector<UsbfsRecord> records() const;
    void clearRecords();
    [[nodiscard]] const std::string& nodePath() const;

  private:
    class Node;
    std::unique_ptr<Node> node_;
};

} // namespace strizh::sim::umockdev
