/*
 * Plays the kernel's side of a usbfs node: each ioctl on the mock node arrives as a GLib signal,
 * is answered by Node under its mutex, and is then completed towards the waiting client. Bulk
 * transfers take two steps, as in usbfs: submit queues a URB, and a later reap finishes it and
 * hands its address back. OUT data reaches the pipe at submission, while IN data is fetched from
 * the pipe only during a reap. A discarded URB stays queued until it is reaped. The records, the
 * queue and the lost-replies switch are shared between the answering thread and the bridge's
 * caller.
 */
#include "sim/umockdev/UsbfsBridge.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/usbdevice_fs.h>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <utility>

namespace strizh::sim::umockdev {

namespace {

// Owns one reference to a GObject.
template <typename T> class Ref {
  public:
    Ref() = default;
    // Takes over the caller's reference without adding one; share() is for an object that somebody
    // else goes on owning.
    explicit Ref(T* adopted) : object_(adopted) {}
    static Ref share(T* object) { return Ref(static_cast<T*>(g_object_ref(object))); }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        // The old object moves into the other Ref and is released when that one dies.
        std::swap(object_, other.object_);
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (object_ != nullptr) {
            g_object_unref(object_);
        }
    }
    [[nodiscard]] T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

using Data = Ref<UMockdevIoctlData>;

// The client's memory behind a pointer inside `parent`, copied here; changes go back to the
// client when the ioctl completes. Empty for a null pointer or a failed copy.
Data Resolve(UMockdevIoctlData* parent, std::size_t offset, std::size_t length) {
    GError* error = nullptr;
    Data data(umockdev_ioctl_data_resolve(parent, offset, length, &error));
    // The reason for a failure is dropped here; callers see an empty Data and answer EFAULT.
    g_clear_error(&error);
    return data;
}

// Copies no more than both sides hold, so a short block leaves the rest of the value zero.
template <typename T> T Read(UMockdevIoctlData* data) {
    T value{};
    std::memcpy(&value, data->data, std::min(sizeof value, static_cast<std::size_t>(data->data_len)));
    return value;
}

template <typename T> void Write(UMockdevIoctlData* data, const T& value) {
    std::memcpy(data->data, &value, std::min(sizeof value, static_cast<std::size_t>(data->data_len)));
}

// What the client's ioctl call returns, and its errno when the result is -1.
struct Answer {
    long result = 0;
    int error = 0;
};

constexpr Answer kDone{0, 0};
Answer Fail(int error) {
    return {-1, error};
}

} // namespace

class UsbfsBridge::Node {
  public:
    Node(MockTestbed& testbed, BulkPipe& pipe, const BulkDeviceIdentity& identity, UsbAddress address)
        : testbed_(testbed), pipe_(pipe), identity_(identity), address_(address),
          nodePath_(DeviceNodePath(address)), sysfsPath_(SysfsDevicePath(address)),
          handler_(umockdev_ioctl_base_new()) {
        // The device must be in the testbed first, since the handler is attached to its node.
        testbed_.add(DescribeUsbDevice(identity_, address_));
        g_signal_connect(handler_.get(), "handle-ioctl", G_CALLBACK(&Node::OnIoctl), this);
        GError* error = nullptr;
        if (!umockdev_testbed_attach_ioctl(testbed_.native(), nodePath_.c_str(), handler_.get(), &error)) {
            std::string message = error != nullptr ? error->message : "unknown error";
            g_clear_error(&error);
            // The destructor does not run for a constructor that throws, so the device is taken
            // out here.
            testbed_.remove(sysfsPath_);
            throw std::runtime_error("umockdev cannot attach to " + nodePath_ + ": " + message);
        }
    }

    ~Node() {
        // The worker thread only calls in while a client waits in an ioctl, and the client is
        // this process's thread that is now destroying the bridge.
        g_signal_handlers_disconnect_by_data(handler_.get(), this);
        // No error is asked for, as a destructor could not pass it on.
        umockdev_testbed_detach_ioctl(testbed_.native(), nodePath_.c_str(), nullptr);
        testbed_.remove(sysfsPath_);
    }

    void setRepliesLost(bool lost) {
        std::lock_guard lock(mutex_);
        // Takes effect at the next reap, also for IN URBs that are already queued.
        repliesLost_ = lost;
    }

    std::vector<UsbfsRecord> records() const {
        std::lock_guard lock(mutex_);
        // Returns a copy, since the list may grow once the lock is released.
        return records_;
    }

    void clearRecords() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }

    const std::string& nodePath() const { return nodePath_; }

  private:
    // A transfer outlives the ioctl that submitted it, so it holds its own references to the
    // client and to both memory blocks until the reap writes the result into them.
    struct Urb {
        Ref<UMockdevIoctlClient> client;
        Data urb;    // the client's struct usbdevfs_urb
        Data buffer; // its data buffer
        unsigned endpoint = 0;
        bool discarded = false;
    };

    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        Answer answer;
        {
            auto& node = *static_cast<Node*>(self);
            std::lock_guard lock(node.mutex_);
            answer = node.answer(client);
        }
        // The lock is released before this, because completing the ioctl lets the calling thread
        // run on, and it may ask for the records at once.
        umockdev_ioctl_client_complete(client, answer.result, answer.error);
        // TRUE tells umockdev that the ioctl has been handled.
        return TRUE;
    }

    Answer answer(UMockdevIoctlClient* client) {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        switch (request) {
        case USBDEVFS_CONNECTINFO:
            return connectInfo(arg);
        case USBDEVFS_SETCONFIGURATION:
            return checkedNumber(arg, UsbfsEvent::SetConfiguration, identity_.configurationValue);
        case USBDEVFS_CLAIMINTERFACE:
            return checkedNumber(arg, UsbfsEvent::ClaimInterface, identity_.interfaceNumber);
        case USBDEVFS_RELEASEINTERFACE:
            return checkedNumber(arg, UsbfsEvent::ReleaseInterface, identity_.interfaceNumber);
        case USBDEVFS_SUBMITURB:
            return submit(client, arg);
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            // A blocking reap with nothing to reap would wait for ever; the host here is the
            // thread waiting in this ioctl, so nothing could arrive. It fails like the poll.
            return reap(client, arg);
        case USBDEVFS_DISCARDURB:
            return discard(client, arg);
        case USBDEVFS_CONTROL:
            return control(arg);
        default:
            // The request number is kept, so a test can see which ioctl the host's library tried.
            records_.push_back({UsbfsEvent::Unanswered, request, {}});
            return Fail(ENOTTY);
        }
    }

    Answer connectInfo(UMockdevIoctlData* arg) {
        Data info = Resolve(arg, 0, sizeof(usbdevfs_connectinfo));
        if (!info) {
            return Fail(EFAULT);
        }
        usbdevfs_connectinfo value{};
        value.devnum = static_cast<unsigned>(address_.device);
        value.slow = 0; // full speed
        Write(info.get(), value);
        return kDone;
    }

    Answer checkedNumber(UMockdevIoctlData* arg, UsbfsEvent event, unsigned expected) {
        Data number = Resolve(arg, 0, sizeof(unsigned));
        if (!number) {
            return Fail(EFAULT);
        }
        const auto value = Read<unsigned>(number.get());
        // Recorded before the check, so a refused number is listed too: with configuration 1
        // expected, a request for 2 leaves a record of 2 and fails with EINVAL.
        records_.push_back({event, value, {}});
        return value == expected ? kDone : Fail(EINVAL);
    }

    Answer submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        // URBs left by a client that closed the node would never be reaped; clearing them at each
        // submission keeps them from piling up.
        forgetClosedClients();
        Data urbData = Resolve(arg, 0, sizeof(usbdevfs_urb));
        if (!urbData) {
            return Fail(EFAULT);
        }
        const auto urb = Read<usbdevfs_urb>(urbData.get());
        const bool out = urb.endpoint == identity_.endpointOut;
        const bool in = urb.endpoint == identity_.endpointIn;
        // Refusing lengths of zero and below also keeps the casts to std::size_t further down from
        // turning a negative length into a huge one.
        if (urb.type != USBDEVFS_URB_TYPE_BULK || (!out && !in) || urb.buffer_length <= 0) {
            return Fail(EINVAL);
        }
        // Follows the buffer pointer inside the client's URB; that is why the URB itself is
        // resolved first.
        Data buffer = Resolve(urbData.get(), offsetof(usbdevfs_urb, buffer),
                              static_cast<std::size_t>(urb.buffer_length));
        if (!buffer) {
            return Fail(EFAULT);
        }
        if (out) {
            const std::span<const std::uint8_t> packet(buffer.get()->data,
                                                       static_cast<std::size_t>(urb.buffer_length));
            // The whole buffer counts as one packet, both in the record and for the pipe.
            records_.push_back({UsbfsEvent::BulkOut, urb.endpoint, {packet.begin(), packet.end()}});
            pipe_.receive(packet);
        }
        // An OUT URB is queued as well, although its data is already delivered: the host still
        // expects to reap it.
        urbs_.push_back({Ref<UMockdevIoctlClient>::share(client), std::move(urbData), std::move(buffer),
                         urb.endpoint, false});
        return kDone;
    }

    Answer reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        for (auto it = urbs_.begin(); it != urbs_.end(); ++it) {
            // The client is compared first, because finish() may take a reply from the pipe, and
            // another client's URB must not use it up. The search goes on past an IN URB that has
            // no reply, so with IN then OUT queued and the pipe empty, the OUT URB is reaped.
            if (it->client.get() != client || !finish(*it)) {
                continue;
            }
            // The argument points at the caller's pointer, which receives its URB's address.
            Data target = Resolve(arg, 0, sizeof(void*));
            if (!target) {
                return Fail(EFAULT);
            }
            // Gives the caller the address of the URB in its own memory, not that of the copy held
            // here.
            umockdev_ioctl_data_set_ptr(target.get(), 0, it->urb.get());
            urbs_.erase(it);
            return kDone;
        }
        // Nothing can complete now; the host may poll again.
        return Fail(EAGAIN);
    }

    // Writes the completion into the URB when it can complete now.
    bool finish(Urb& urb) {
        auto fields = Read<usbdevfs_urb>(urb.urb.get());
        // Tested first, so that a discarded IN URB takes no reply from the pipe. -ENOENT is the
        // status usbfs gives a cancelled URB.
        if (urb.discarded) {
            fields.status = -ENOENT;
            fields.actual_length = 0;
        } else if (urb.endpoint == identity_.endpointOut) {
            fields.status = 0;
            fields.actual_length = fields.buffer_length;
        } else {
            std::optional<link::ReplyPacket> reply = pipe_.takeReply();
            // The reply has been taken by now, so while replies are lost it is gone for good: each
            // attempt to finish an IN URB drops one.
            if (!reply || repliesLost_) {
                return false;
            }
            // A reply longer than the host's buffer is cut: of 64 bytes for a buffer of 16, the
            // first 16 arrive and the rest is dropped.
            const auto length =
                std::min<std::size_t>(reply->size(), static_cast<std::size_t>(urb.buffer.get()->data_len));
            std::memcpy(urb.buffer.get()->data, reply->data(), length);
            fields.status = 0;
            fields.actual_length = static_cast<int>(length);
            records_.push_back({UsbfsEvent::BulkIn, urb.endpoint, {reply->begin(), reply->begin() + length}});
        }
        Write(urb.urb.get(), fields);
        return true;
    }

    // Only the standard GET_DESCRIPTOR of a string, as usb_get_string_simple asks it.
    Answer control(UMockdevIoctlData* arg) {
        constexpr std::uint8_t kDeviceToHost = 0x80;
        constexpr std::uint8_t kGetDescriptor = 0x06;
        constexpr unsigned kStringType = 0x03;
        Data transferData = Resolve(arg, 0, sizeof(usbdevfs_ctrltransfer));
        if (!transferData) {
            return Fail(EFAULT);
        }
        const auto transfer = Read<usbdevfs_ctrltransfer>(transferData.get());
        // The high byte of wValue is the descriptor type and the low byte the index: 0x0303 asks
        // for string 3, the serial number.
        if (transfer.bRequestType != kDeviceToHost || transfer.bRequest != kGetDescriptor ||
            (transfer.wValue >> 8) != kStringType) {
            records_.push_back({UsbfsEvent::Control, transfer.wValue, {}});
            return Fail(EPIPE);
        }
        const std::vector<std::uint8_t> descriptor = StringDescriptor(identity_, transfer.wValue & 0xFF);
        // Recorded before the stall below, so a request for an absent string shows up with no
        // bytes.
        records_.push_back({UsbfsEvent::Control, transfer.wValue, descriptor});
        if (descriptor.empty()) {
            return Fail(EPIPE); // a stall, as a device answers for a string it does not have
        }
        // The host gets at most what it asked for: of a 6-byte descriptor, wLength 2 fetches 2
        // bytes and wLength 255 all 6. The ioctl returns that count.
        const std::size_t length = std::min<std::size_t>(descriptor.size(), transfer.wLength);
        Data buffer = Resolve(transferData.get(), offsetof(usbdevfs_ctrltransfer, data), length);
        if (!buffer) {
            return Fail(EFAULT);
        }
        std::memcpy(buffer.get()->data, descriptor.data(), length);
        return {static_cast<long>(length), 0};
    }

    Answer discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        // The argument is the URB's address itself.
        const auto address = Read<gulong>(arg);
        for (Urb& urb : urbs_) {
            // Compares addresses in the client's memory. A URB already discarded does not match
            // again, so a second attempt fails with EINVAL.
            if (urb.client.get() == client && urb.urb.get()->client_addr == address && !urb.discarded) {
                // Only marked: the URB stays queued so that the host's next reap can collect it.
                urb.discarded = true;
                records_.push_back({UsbfsEvent::Discard, urb.endpoint, {}});
                return kDone;
            }
        }
        return Fail(EINVAL);
    }

    void forgetClosedClients() {
        urbs_.remove_if(
            [](const Urb& urb) { return !umockdev_ioctl_client_get_connected(urb.client.get()); });
    }

    // The testbed and the pipe are only referred to and must outlive the node; the identity is a
    // copy.
    MockTestbed& testbed_;
    BulkPipe& pipe_;
    const BulkDeviceIdentity identity_;
    const UsbAddress address_;
    const std::string nodePath_;
    const std::string sysfsPath_;
    Ref<UMockdevIoctlBase> handler_;

    // Guards the three members below; mutable so that the const records() can lock it.
    mutable std::mutex mutex_;
    std::list<Urb> urbs_; // submitted and not yet reaped, in submission order
    std::vector<UsbfsRecord> records_;
    bool repliesLost_ = false;
};

UsbfsBridge::UsbfsBridge(MockTestbed& testbed, BulkPipe& pipe, const BulkDeviceIdentity& identity,
                         UsbAddress address)
    : node_(std::make_unique<Node>(testbed, pipe, identity, address)) {}

// Defined here, where Node is complete, as the unique_ptr needs to delete it.
UsbfsBridge::~UsbfsBridge() = default;

void UsbfsBridge::setRepliesLost(bool lost) {
    node_->setRepliesLost(lost);
}
std::vector<UsbfsRecord> UsbfsBridge::records() const {
    return node_->records();
}
void UsbfsBridge::clearRecords() {
    node_->clearRecords();
}
const std::string& UsbfsBridge::nodePath() const {
    return node_->nodePath();
}

} // namespace strizh::sim::umockdev
