#pragma once

#include "chips/ChipFamily.h"
#include "link/AdapterLink.h"
#include "sim/IspRule.h"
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
//
// Clocks and time, as silicon has them:
// - Until the first SetIspClock and SetTargetClock it runs ISP 125 kHz and CLK 1 MHz; a code
//   outside the tables leaves the frequency as it was. Unplugging brings the defaults back.
// - The chip's clock (SimChip): its internal RC oscillator, or XTAL1, which the socket wires to
//   CLK. On a board (putOnBoard) XTAL1 is the board's clock instead, or nothing.
// - Programming enable and reset restart the chip, so a changed clock setting takes effect there.
// - Every chip command is judged by the ISP rule (JudgeIsp) of the chip's family as it is
//   shifted. Exact: as above.
//   Marginal: each data byte shifted in or out has one bit flipped with the rule's probability
//   (a sampling edge missed), an instruction without data (erase, page write) is lost when any of
//   its four bytes is, and programming enable echoes 0x53 only when none of its four bytes went
//   wrong (otherwise the echo with one bit flipped). Silent, or a chip without a clock: enable
//   reads 0x00 and the chip stays out of programming mode; a chip already in it reads 0x00 for
//   every byte and takes no write. A chip that does not listen leaves its data pin to the line,
//   which the adapter reads low: the signature 00 00 00 that operators know.
// - Each reply is ready after the command's ISP bytes at the ISP clock and the chip's wait
//   (CommandTiming.h), counted from the end of the previous command, plus one USB frame for the
//   write and one for the read. Chip waits pass whether or not the chip listened.
// - Its dice (RC deviation of each chip inserted, marginal bytes) come from its seed.
class SimAdapter {
  public:
    explicit SimAdapter(std::uint64_t seed = 1) : random_(seed) {}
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

    // Where the chip's XTAL1 gets its clock: a board with its own clock of `clockHz`, or with
    // none for 0; or the adapter's socket (CLK), as at the start.
    void putOnBoard(std::uint32_t clockHz);
    void putInSocket() { boardClockHz_.reset(); }
    [[nodiscard]] std::optional<std::uint32_t> boardClockHz() const { return boardClockHz_; }
    // The dice for the chips inserted from now on and for marginal bytes.
    void setSeed(std::uint64_t seed) { random_.reseed(seed); }

    // The frequencies running now, in hertz.
    [[nodiscard]] std::uint32_t ispClockHz() const { return ispHz_; }
    [[nodiscard]] std::uint32_t targetClockHz() const { return clkHz_; }
    // The chip's clock since its last reset; 0 without a chip, power or clock.
    [[nodiscard]] double chipClockHz() const;
    [[nodiscard]] IspJudgement ispJudgement() const;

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
    // A read failed: the reply it was for is lost, though its command's time may not have passed
    // yet. A late or slow reply is not the failed read's, and stays for a later read.
    void loseReply();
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
        bool slow = false; // delayed by a fault
    };

    link::ReplyPacket interpret(const link::CommandPacket& packet);
    link::ReplyPacket loadPageData(const link::CommandPacket& packet);
    link::ReplyPacket chipCommand(const link::CommandPacket& packet);
    void resetPageBuffer();
    link::ReplyPacket enable();
    // A byte shifted over the wire now, wrong with the marginal probability.
    std::uint8_t overWire(std::uint8_t byte);
    // An instruction without data gets through.
    bool instructionLands();
    ReplyTiming takeHold(const link::CommandPacket& packet);
    void queue(const link::ReplyPacket& reply, ReplyTiming timing, SimClock::Duration readyAt);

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
    SimClock::Duration busyUntil_{0}; // the end of the last command
    std::uint32_t ispHz_ = kDefaultIspHz;
    std::uint32_t clkHz_ = kDefaultClkHz;
    std::optional<std::uint32_t> boardClockHz_;
    IspJudgement wire_;               // how the chip follows the command being carried out
    SimRandom random_;
    bool strict_ = true;
    std::vector<ProtocolViolation> violations_;
};

} // namespace strizh::sim
