#pragma once

#include "chips/ChipFamily.h"
#include "link/AdapterLink.h"
#include "sim/SimChip.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace strizh::sim {

// The adapter's firmware with its socket. Every packet written to it queues exactly one 64-byte
// reply (unless held back), read in order; the bus and the umockdev bridge both drive it
// through receive() and takeReply().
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

    // Fault: the command is carried out but its reply never comes, so the read times out.
    // An empty prefix matches every packet; a one-shot hold matches once.
    void holdBackReply(std::vector<std::uint8_t> commandPrefix = {}, bool persistent = false);
    void clearHeldReplies() { holds_.clear(); }

    // Unplugged and plugged again: settings, programming mode, page buffer and unread replies
    // are lost; the chip keeps its contents.
    void powerCycle();

    // The wire. Packets shorter than 64 bytes are padded with zeros, longer ones cut.
    void receive(std::span<const std::uint8_t> packet);
    [[nodiscard]] std::optional<link::ReplyPacket> takeReply();
    [[nodiscard]] std::size_t pendingReplies() const { return replies_.size(); }

  private:
    struct Hold {
        std::vector<std::uint8_t> prefix;
        bool persistent;
    };

    link::ReplyPacket interpret(const link::CommandPacket& packet);
    link::ReplyPacket loadPageData(const link::CommandPacket& packet);
    link::ReplyPacket chipCommand(const link::CommandPacket& packet);
    void resetPageBuffer();
    bool takeHold(const link::CommandPacket& packet);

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
    std::deque<link::ReplyPacket> replies_;
    std::vector<Hold> holds_;
};

} // namespace strizh::sim
