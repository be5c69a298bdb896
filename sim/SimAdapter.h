#pragma once

#include "chips/ChipFamily.h"
#include "link/AdapterLink.h"
#include "sim/ProtocolRules.h"
#include "sim/SimChip.h"
#include "sim/SimClock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace strizh::sim {

// How a reply comes; the reply faults set it for one packet or one read.
struct ReplyTiming {
    enum Kind { OnTime, Late, Slow, Never } kind = OnTime;
    std::chrono::milliseconds delay{0}; // Slow
};

// The adapter's firmware with its socket. Every packet written to it queues exactly one 64-byte
// reply (unless held back), read in order; the bus drives it through receive() and awaitReply(),
// the umockdev bridge through receive() and takeReply(). Its waits pass on its own clock.
//
// What the firmware does, where the command set leaves it open:
// - At power-up: core mode Avr, not in programming mode, clock codes 0 (none sent yet).
// - Programming enable answers 0x53 in reply byte 0 only with a powered chip whose family
//   matches the core mode, and enters programming mode. Otherwise byte 0 is 0xFF without a
//   (powered) chip, 0x00 with a chip of the other family.
// - Leave programming, reset and a core-mode change end programming mode.
// - Chip commands (reads, writes, erase, signature) act only in programming mode; otherwise,
//   like any unknown command, they get an all-zero reply and change nothing.
// - A page-load header 48 40 code makes the next N packets data (N by the code, see
//   FlashPageDataPackets), whatever their bytes; they fill the page buffer in order. The page
//   write 4C 40 n programs the buffer at the address of page n of that code on the chip in the
//   socket (SimChip::pageAddress) and empties the buffer; a code the chip does not know writes
//   nothing. The buffer starts empty (erased value) with every header.
// - C0 writes one EEPROM byte in core mode Avr, and 32 bytes from packet bytes 32..63 in
//   core mode Mcs51.
// - Replies carry data where a command reads; every other reply byte is 0x00.
class SimAdapter {
  public:
    SimAdapter() = default;
    SimAdapter(const SimAdapter&) = delete;
    SimAdapter& operator=(const SimAdapter&) = delete;

    // The socket. A chip goes in powered.
    SimChip& insertChip(ChipKind kind);
    SimChip& insertChip(int listPosition); // 0..6 in chip list order
    void removeChip();
    [[nodiscard]] bool hasChip() const { return chip_ != nullptr; }
    // The chip in the socket; throws std::logic_error when the socket is empty.
    [[nodiscard]] SimChip& chip();
    [[nodiscard]] const SimChip& chip() const;
    void setPowered(bool on);
    [[nodiscard]] bool powered() const { return powered_; }

    // State that the commands left.
    [[nodiscard]] std::uint8_t ispClockCode() const { return ispClockCode_; }
    [[nodiscard]] std::uint8_t targetClockCode() const { return targetClockCode_; }
    [[nodiscard]] chips::ChipFamily coreMode() const { return coreMode_; }
    [[nodiscard]] bool programmingMode() const { return programmingMode_; }
    [[nodiscard]] int resetCount() const { return resetCount_; }

    // Strict mode (on unless switched off): anything outside the protocol is recorded as a
    // protocol violation, and the packet is still carried out as the firmware would.
    void setStrict(bool on) { strict_ = on; }
    [[nodiscard]] bool strict() const { return strict_; }
    [[nodiscard]] const std::vector<ProtocolViolation>& violations() const { return violations_; }
    // The violations so far, forgotten: for a test that expects some.
    [[nodiscard]] std::vector<ProtocolViolation> takeViolations();
    // The bus reports what only it sees (endpoints, set-up, read sizes).
    void recordViolation(std::vector<std::uint8_t> packet, std::string rule);

    // The adapter's time: virtual unless set to real.
    [[nodiscard]] SimClock& clock() { return clock_; }
    [[nodiscard]] const SimClock& clock() const { return clock_; }

    // Reply faults. Each matches the packets that begin with the prefix (empty: every packet);
    // a one-shot fault matches once, a persistent one until clearHeldReplies().
    // The command is carried out but its reply never comes, so the read waits out its time-out.
    void holdBackReply(std::vector<std::uint8_t> commandPrefix = {}, bool persistent = false);
    // The reply comes only after the read has given up: that read times out, and the reply waits
    // in the endpoint for the next read, as a real device's IN data does.
    void lateReply(std::vector<std::uint8_t> commandPrefix = {}, bool persistent = false);
    // The reply comes `delay` after the command. A read that gives up sooner times out and leaves
    // the reply, once it has come, for the next read.
    void slowReply(std::chrono::milliseconds delay, std::vector<std::uint8_t> commandPrefix = {},
                   bool persistent = false);
    void clearHeldReplies() { holds_.clear(); }

    // Unplugged and plugged again: settings, programming mode, page buffer and unread replies
    // are lost; the chip keeps its contents.
    void powerCycle();

    // The wire. Packets shorter than 64 bytes are padded with zeros, longer ones cut. A timing
    // other than OnTime overrides the reply faults for this packet.
    void receive(std::span<const std::uint8_t> packet, ReplyTiming timing = {});
    // A read with its time-out: the next reply, waiting on the clock for one that is still to
    // come; none after the whole time-out when no reply comes in time.
    [[nodiscard]] std::optional<link::ReplyPacket> awaitReply(int timeoutMs);
    // The next reply when it has come by now, without waiting.
    [[nodiscard]] std::optional<link::ReplyPacket> takeReply();
    // Time passes with no read waiting (an operator's pause): every reply still to come arrives.
    void letRepliesArrive();
    // The reply the next read would take comes late or slow instead (a fault on that read).
    void retimeNextReply(ReplyTiming timing);
    [[nodiscard]] std::size_t pendingReplies() const { return replies_.size(); }

  private:
    struct Hold {
        std::vector<std::uint8_t> prefix;
        bool persistent;
        ReplyTiming timing;
    };
    struct QueuedReply {
        link::ReplyPacket bytes{};
        SimClock::Duration dueAt{0};
        bool late = false; // not yet due: the next read to wait for it times out, then it is
    };

    link::ReplyPacket interpret(const link::CommandPacket& packet);
    link::ReplyPacket loadPageData(const link::CommandPacket& packet);
    link::ReplyPacket chipCommand(const link::CommandPacket& packet);
    void resetPageBuffer();
    ReplyTiming takeHold(const link::CommandPacket& packet);
    void queue(const link::ReplyPacket& reply, ReplyTiming timing);

    std::unique_ptr<SimChip> chip_;
    bool powered_ = false;
    std::uint8_t ispClockCode_ = 0;
    std::uint8_t targetClockCode_ = 0;
    chips::ChipFamily coreMode_ = chips::ChipFamily::Avr;
    bool programmingMode_ = false;
    int resetCount_ = 0;
    std::uint8_t pageLoadCode_ = 0;
    int pageDataExpected_ = 0;
    int pageDataReceived_ = 0;
    std::vector<std::uint8_t> pageBuffer_;
    std::deque<QueuedReply> replies_;
    std::vector<Hold> holds_;
    SimClock clock_;
    bool strict_ = true;
    std::vector<ProtocolViolation> violations_;
};

} // namespace strizh::sim
