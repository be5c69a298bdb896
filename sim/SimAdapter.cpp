/*
 * Plays the adapter's end of the link. receive() prices a packet, has interpret() carry it out at
 * once and queues the reply with a due time on the simulated clock; awaitReply() and takeReply()
 * hand replies out from the front of the queue. Clock settings, core mode, programming mode and a
 * page load persist between packets, and the two page packet counts decide whether the next packet
 * is data or a command. Commands reach the chip only after a successful enable, and wire_, judged
 * anew for every packet, governs byte errors.
 */
#include "sim/SimAdapter.h"

#include "link/Packets.h"
#include "sim/CommandTiming.h"

#include <algorithm>
#include <stdexcept>

namespace strizh::sim {
namespace {

using link::CommandPacket;
using link::ReplyPacket;

constexpr std::uint8_t kEnableAccepted = 0x53;
constexpr std::uint8_t kEnableNoChip = 0xFF;
constexpr std::uint8_t kEnableWrongFamily = 0x00;
constexpr std::size_t kBlockBytes = 64;
constexpr std::size_t kHalfBytes = 32;
constexpr double kRcSpread = 0.03; // a calibrated RC oscillator lies within ±3 % of nominal
constexpr std::uint8_t kSilentLine = 0x00;

bool Starts(const CommandPacket& packet, std::initializer_list<std::uint8_t> leading) {
    return std::equal(leading.begin(), leading.end(), packet.begin());
}

int Address(const CommandPacket& packet) {
    // Bytes 1 and 2 hold the address, high byte first: 01 40 gives 0x0140 = 320.
    return (packet[1] << 8) | packet[2];
}

} // namespace

SimChip& SimAdapter::insertChip(ChipKind kind) {
    // The previous chip is destroyed here, so references to it from earlier calls no longer hold.
    chip_ = std::make_unique<SimChip>(kind);
    // uniform() in [0, 1) is stretched to [-1, 1) and scaled: a draw of 0.75 gives +0.015. The
    // draw comes from the adapter's own dice, so inserting a chip shifts the random draws that
    // follow.
    chip_->setRcDeviation((random_.uniform() * 2 - 1) * kRcSpread);
    powered_ = true;
    programmingMode_ = false;
    return *chip_;
}

SimChip& SimAdapter::insertChip(int listPosition) {
    return insertChip(ChipKindAt(listPosition));
}

void SimAdapter::removeChip() {
    chip_.reset();
    powered_ = false;
    programmingMode_ = false;
}

SimChip& SimAdapter::chip() {
    if (!chip_) {
        throw std::logic_error("the socket is empty");
    }
    return *chip_;
}

const SimChip& SimAdapter::chip() const {
    if (!chip_) {
        throw std::logic_error("the socket is empty");
    }
    return *chip_;
}

void SimAdapter::setPowered(bool on) {
    // Power needs a chip, so switching on an empty socket leaves powered_ false.
    powered_ = on && chip_ != nullptr;
    if (!powered_) {
        programmingMode_ = false;
    }
}

void SimAdapter::putOnBoard(std::uint32_t clockHz) {
    boardClockHz_ = clockHz;
}

double SimAdapter::chipClockHz() const {
    if (chip_ == nullptr || !powered_) {
        return 0;
    }
    // The chip's internal oscillator comes first, then a clock fitted on the board, and the
    // adapter's own CLK output only when there is neither.
    if (const std::optional<double> rc = chip_->internalRcHz()) {
        return *rc;
    }
    return boardClockHz_ ? *boardClockHz_ : clkHz_;
}

IspJudgement SimAdapter::ispJudgement() const {
    // With an empty socket the family hardly matters: the chip clock is 0, which is judged silent
    // for either one.
    const chips::ChipFamily family = chip_ ? chip_->silicon().family : coreMode_;
    return JudgeIsp(family, ispHz_, chipClockHz());
}

void SimAdapter::holdBackReply(std::vector<std::uint8_t> commandPrefix, bool persistent) {
    holds_.push_back({std::move(commandPrefix), persistent, {ReplyTiming::Never, {}}});
}

void SimAdapter::lateReply(std::vector<std::uint8_t> commandPrefix, bool persistent) {
    holds_.push_back({std::move(commandPrefix), persistent, {ReplyTiming::Late, {}}});
}

void SimAdapter::slowReply(std::chrono::milliseconds delay, std::vector<std::uint8_t> commandPrefix,
                           bool persistent) {
    holds_.push_back({std::move(commandPrefix), persistent, {ReplyTiming::Slow, delay}});
}

void SimAdapter::powerCycle() {
    // Only the adapter's own settings and pending work go back to their starting values. The chip,
    // its power, the board clock, the holds and the recorded violations stay as they are.
    ispClockCode_ = 0;
    targetClockCode_ = 0;
    ispHz_ = kDefaultIspHz;
    clkHz_ = kDefaultClkHz;
    busyUntil_ = clock_.now();
    coreMode_ = chips::ChipFamily::Avr;
    programmingMode_ = false;
    pageDataExpected_ = 0;
    pageDataReceived_ = 0;
    pageBuffer_.clear();
    replies_.clear();
}

std::vector<ProtocolViolation> SimAdapter::takeViolations() {
    std::vector<ProtocolViolation> taken;
    taken.swap(violations_);
    return taken;
}

void SimAdapter::recordViolation(std::vector<std::uint8_t> packet, std::string rule) {
    if (strict_) {
        violations_.push_back({std::move(packet), std::move(rule)});
    }
}

void SimAdapter::receive(std::span<const std::uint8_t> bytes, ReplyTiming timing) {
    CommandPacket packet{};
    // A short packet is padded with zeros and a long one cut to 64 bytes. A wrong size is recorded
    // in strict mode, yet the packet is still carried out.
    std::copy_n(bytes.begin(), std::min(bytes.size(), packet.size()), packet.begin());
    if (bytes.size() != packet.size()) {
        recordViolation({bytes.begin(), bytes.end()}, "packet of " + std::to_string(bytes.size()) + " bytes, not 64");
    }
    // Page data may hold any bytes, so the command rules apply only when no data packet is due.
    // This must be tested before interpret() moves the counts.
    if (pageDataReceived_ >= pageDataExpected_) {
        if (const auto rule = BrokenCommandRule(packet, coreMode_)) {
            recordViolation({packet.begin(), packet.end()}, *rule);
        }
    }
    const bool pageData = pageDataReceived_ < pageDataExpected_;
    // The cost is taken before interpret() runs, because the packet itself may change the core
    // mode or start or finish a page load.
    const CommandCost cost =
        pageData ? CostOfPageData() : CostOfCommand(packet, coreMode_, chip_ ? &chip_->silicon().waits : nullptr);
    // The packet arrives in the next frame; the adapter takes it once done with the one before.
    const SimClock::Duration start = std::max(clock_.now() + kUsbFrame, busyUntil_);
    // For an idle adapter at time 0, a 256-byte block read at 125 kHz starts at 1,000 µs and ends
    // at 17,384 µs; one more frame makes its reply due at 18,384 µs.
    busyUntil_ = start + WireTime(cost.ispBytes, ispHz_) + cost.chipWait;
    const ReplyPacket reply = interpret(packet);
    // The hold is looked up even when the caller's timing overrides it, so a one-time hold that
    // matches is used up either way.
    const ReplyTiming held = takeHold(packet);
    queue(reply, timing.kind != ReplyTiming::OnTime ? timing : held, busyUntil_ + kUsbFrame);
}

void SimAdapter::queue(const ReplyPacket& reply, ReplyTiming timing, SimClock::Duration readyAt) {
    switch (timing.kind) {
    case ReplyTiming::Never:
        // Only the reply is dropped; the command has already taken effect.
        return;
    case ReplyTiming::OnTime:
        replies_.push_back({reply, readyAt, false});
        return;
    case ReplyTiming::Late:
        replies_.push_back({reply, readyAt, true});
        return;
    case ReplyTiming::Slow:
        // The last flag marks the reply as slow, which keeps loseReply() from dropping it and
        // retimeNextReply() from adding a second delay.
        replies_.push_back({reply, readyAt + timing.delay, false, true});
        return;
    }
}

std::optional<ReplyPacket> SimAdapter::awaitReply(int timeoutMs) {
    const SimClock::Duration timeout = std::chrono::milliseconds(timeoutMs);
    // With nothing queued the read still uses up its whole time-out on the simulated clock.
    if (replies_.empty()) {
        clock_.wait(timeout);
        return std::nullopt;
    }
    // Only the front reply is considered, so one that is late or slow also holds up the replies
    // behind it.
    QueuedReply& next = replies_.front();
    if (next.late) {
        // It comes just as this read gives up, so the next read finds it waiting.
        clock_.wait(timeout);
        next.late = false;
        next.dueAt = clock_.now();
        return std::nullopt;
    }
    const SimClock::Duration giveUpAt = clock_.now() + timeout;
    // A reply due exactly at the deadline is still delivered. A later one stays queued for the
    // next read.
    if (next.dueAt > giveUpAt) {
        clock_.waitUntil(giveUpAt);
        return std::nullopt;
    }
    clock_.waitUntil(next.dueAt);
    const ReplyPacket reply = next.bytes;
    replies_.pop_front();
    return reply;
}

std::optional<ReplyPacket> SimAdapter::takeReply() {
    // Unlike awaitReply(), this does not move the clock: a reply that is not due yet counts as
    // none.
    if (replies_.empty() || replies_.front().late || replies_.front().dueAt > clock_.now()) {
        return std::nullopt;
    }
    const ReplyPacket reply = replies_.front().bytes;
    replies_.pop_front();
    return reply;
}

void SimAdapter::loseReply() {
    // A reply marked late or slow is still on its way, so it survives the loss and waits for a
    // later read.
    if (!replies_.empty() && !replies_.front().late && !replies_.front().slow) {
        replies_.pop_front();
    }
}

void SimAdapter::letRepliesArrive() {
    // The clock is run to the due times and the late marks are cleared, but the replies stay
    // queued to be read.
    for (QueuedReply& reply : replies_) {
        clock_.waitUntil(reply.dueAt);
        reply.late = false;
    }
}

void SimAdapter::retimeNextReply(ReplyTiming timing) {
    if (replies_.empty()) {
        return;
    }
    QueuedReply& next = replies_.front();
    switch (timing.kind) {
    case ReplyTiming::OnTime:
        return;
    case ReplyTiming::Never:
        replies_.pop_front();
        return;
    case ReplyTiming::Late:
        next.late = true;
        return;
    case ReplyTiming::Slow:
        if (!next.slow) { // a reply that a fault on its write delayed already is not delayed twice
            next.dueAt += timing.delay;
            next.slow = true;
        }
        return;
    }
}

ReplyTiming SimAdapter::takeHold(const CommandPacket& packet) {
    for (auto hold = holds_.begin(); hold != holds_.end(); ++hold) {
        // Holds are tried in the order they were added and the first match wins. An empty prefix
        // matches every packet.
        const bool matches = hold->prefix.size() <= packet.size() &&
                             std::equal(hold->prefix.begin(), hold->prefix.end(), packet.begin());
        if (matches) {
            // The timing is copied first because erasing the hold invalidates the iterator.
            const ReplyTiming timing = hold->timing;
            if (!hold->persistent) {
                holds_.erase(hold);
            }
            return timing;
        }
    }
    return {};
}

void SimAdapter::resetPageBuffer() {
    pageDataExpected_ = 0;
    pageDataReceived_ = 0;
    pageBuffer_.clear();
}

ReplyPacket SimAdapter::interpret(const CommandPacket& packet) {
    // The link is judged with the settings in force before this packet, so a new ISP clock first
    // counts for the packet after it.
    wire_ = ispJudgement();
    // While page data is due, every packet is taken as data, even one that begins like a command.
    if (pageDataReceived_ < pageDataExpected_) {
        return loadPageData(packet);
    }
    // The reply starts as zeros and stays so for commands that return nothing, unknown commands
    // and chip commands outside programming mode.
    ReplyPacket reply{};
    if (Starts(packet, {0xAC, 0x53})) {
        reply = enable();
    } else if (Starts(packet, {0xAA, 0xAA})) {
        programmingMode_ = false;
    } else if (Starts(packet, {0xAA, 0xBB})) {
        programmingMode_ = false;
        ++resetCount_;
        if (chip_ != nullptr && powered_) {
            chip_->restart();
        }
    } else if (Starts(packet, {0xBB, 0xBB})) {
        ispClockCode_ = packet[2];
        // A code outside the table is still stored, but the frequency stays at its previous value.
        ispHz_ = IspClockHz(packet[2]).value_or(ispHz_);
    } else if (Starts(packet, {0xBB, 0xCC})) {
        targetClockCode_ = packet[2];
        clkHz_ = TargetClockHz(packet[2]).value_or(clkHz_);
    } else if (Starts(packet, {0xEE, 0xEE, 0xEE, 0xEE})) {
        coreMode_ = chips::ChipFamily::Avr;
        programmingMode_ = false;
    } else if (Starts(packet, {0xEE, 0xEE, 0x00, 0x00})) {
        coreMode_ = chips::ChipFamily::Mcs51;
        programmingMode_ = false;
    } else if (Starts(packet, {0x48, 0x40})) {
        pageLoadCode_ = packet[2];
        pageDataExpected_ = link::packets::FlashPageDataPackets(pageLoadCode_);
        pageDataReceived_ = 0;
        // The buffer is sized in whole packets, so two expected packets give 128 bytes and
        // loadPageData() stays inside it. It starts out filled with the chip's erased value.
        pageBuffer_.assign(static_cast<std::size_t>(pageDataExpected_) * kBlockBytes,
                           chip_ ? chip_->silicon().erasedByte : 0xFF);
    } else if (programmingMode_ && chip_ != nullptr) {
        reply = chipCommand(packet);
    }
    return reply;
}

// The reset that starts programming mode lets a changed clock setting take effect, so the enable
// is judged on the new clock.
ReplyPacket SimAdapter::enable() {
    ReplyPacket reply{};
    const bool chipReady = chip_ != nullptr && powered_;
    // Programming mode is dropped first, so every failing path below leaves it off.
    programmingMode_ = false;
    if (!chipReady) {
        reply[0] = kEnableNoChip;
        return reply;
    }
    chip_->restart();
    // The judgement made in interpret() predates the restart, so it is replaced before it decides
    // the outcome.
    wire_ = ispJudgement();
    if (chip_->silicon().family != coreMode_) {
        reply[0] = kEnableWrongFamily;
        return reply;
    }
    switch (wire_.link) {
    case IspLink::Silent:
        reply[0] = kSilentLine;
        return reply;
    case IspLink::Marginal: {
        bool inStep = true;
        for (int byte = 0; byte < kIspBytesPerInstruction; ++byte) {
            // The draw stands before the && so that all four bytes are drawn even after one has
            // failed. With an error probability of 0.1 the enable succeeds about 0.9^4 = 66 % of
            // the time.
            inStep = !random_.chance(wire_.byteErrorProbability) && inStep;
        }
        if (!inStep) {
            // Flipping one bit ensures that the answer differs from the accepted value; bit 0, for
            // instance, turns 0x53 into 0x52.
            reply[0] = static_cast<std::uint8_t>(kEnableAccepted ^ (1U << random_.below(8)));
            return reply;
        }
        break;
    }
    case IspLink::Exact:
        break;
    }
    programmingMode_ = true;
    reply[0] = kEnableAccepted;
    return reply;
}

std::uint8_t SimAdapter::overWire(std::uint8_t byte) {
    // A draw is made only on a marginal link, so exact links leave the random sequence untouched.
    // An error flips exactly one bit, so a corrupted byte differs from the one sent.
    if (wire_.link == IspLink::Marginal && random_.chance(wire_.byteErrorProbability)) {
        return static_cast<std::uint8_t>(byte ^ (1U << random_.below(8)));
    }
    return byte;
}

bool SimAdapter::instructionLands() {
    bool lands = true;
    for (int byte = 0; byte < kIspBytesPerInstruction; ++byte) {
        // A zero byte serves as the probe: if it comes back as anything else, that byte of the
        // instruction was corrupted. All four are drawn, whatever the earlier ones gave.
        lands = overWire(0) == 0 && lands;
    }
    return lands;
}

// Each data byte is loaded into the chip's page buffer by its own instruction as it comes.
ReplyPacket SimAdapter::loadPageData(const CommandPacket& packet) {
    // The count of packets received so far gives the position: the second packet starts at 1 × 64.
    const std::size_t offset = static_cast<std::size_t>(pageDataReceived_) * kBlockBytes;
    std::transform(packet.begin(), packet.end(), pageBuffer_.begin() + static_cast<std::ptrdiff_t>(offset),
                   [this](std::uint8_t byte) { return overWire(byte); });
    ++pageDataReceived_;
    return {};
}

// Commands that reach the chip; programming mode guarantees that its family is the core mode.
ReplyPacket SimAdapter::chipCommand(const CommandPacket& packet) {
    if (wire_.link == IspLink::Silent) {
        return {}; // the line reads low and nothing is written
    }
    SimChip& chip = *chip_;
    const bool avr = coreMode_ == chips::ChipFamily::Avr;
    ReplyPacket reply{};
    if (packet[0] == 0x20 || packet[0] == 0x28) {
        const int address = Address(packet);
        if (avr) {
            const int highByte = packet[0] == 0x28 ? 1 : 0;
            for (std::size_t k = 0; k < kBlockBytes; ++k) {
                // The address counts 16-bit words, and the command selects the low or high byte of
                // each. Address 0x0010 with 0x28 starts at byte 0x10 × 2 + 1 = 0x21.
                reply[k] = overWire(chip.readFlash((address + static_cast<int>(k)) * 2 + highByte));
            }
        } else if (packet[0] == 0x20) {
            // In this mode addresses count bytes, so the block is read in one piece; 0x28 gets a
            // reply of zeros.
            for (std::size_t k = 0; k < kBlockBytes; ++k) {
                reply[k] = overWire(chip.readFlash(address + static_cast<int>(k)));
            }
        }
    } else if (packet[0] == 0xA0) {
        const int address = Address(packet);
        for (std::size_t k = 0; k < kBlockBytes; ++k) {
            reply[k] = overWire(chip.readEeprom(address + static_cast<int>(k)));
        }
    } else if (packet[0] == 0xC0) {
        const int address = Address(packet);
        if (avr) {
            // A wire error changes the value written, not the address, and the write takes place
            // regardless.
            chip.writeEeprom(address, overWire(packet[3]));
        } else {
            for (std::size_t k = 0; k < kHalfBytes; ++k) {
                // The data sits in the second half of the packet: byte 32 goes to the address
                // itself and byte 63 to address + 31.
                chip.writeEeprom(address + static_cast<int>(k), overWire(packet[kHalfBytes + k]));
            }
        }
    } else if (Starts(packet, {0x4C, 0x40})) {
        // Here the address is in bytes 2 and 3, since byte 1 is part of the command, so Address()
        // does not fit. The load code from the page header goes along with it, and a negative
        // result means no write.
        const int address = chip.pageAddress(pageLoadCode_, (packet[2] << 8) | packet[3]);
        if (address >= 0 && instructionLands()) {
            chip.programFlash(address, pageBuffer_);
        }
        // The buffer is emptied whether or not the page was programmed, so the next page needs its
        // own header and data.
        pageBuffer_.clear();
    } else if (Starts(packet, {0x50, 0x00})) {
        reply[0] = overWire(chip.readConfig(ConfigByte::Low));
    } else if (Starts(packet, {0x58, 0x08})) {
        reply[0] = overWire(chip.readConfig(ConfigByte::High));
    } else if (Starts(packet, {0x50, 0x08})) {
        reply[0] = overWire(chip.readConfig(ConfigByte::Extended));
    } else if (Starts(packet, {0x58, 0x00})) {
        reply[0] = overWire(chip.readLock());
    } else if (packet[0] == 0x30) {
        const Signature signature = chip.signature();
        // Only the signature bytes are filled in; the rest of the reply stays zero.
        std::transform(signature.begin(), signature.end(), reply.begin(),
                       [this](std::uint8_t byte) { return overWire(byte); });
    } else if (Starts(packet, {0xAC, 0xA0})) {
        // As with the other configuration and lock writes, a corrupted value is still written, so
        // a marginal link can leave a wrong setting behind.
        chip.writeConfig(ConfigByte::Low, overWire(packet[3]));
    } else if (Starts(packet, {0xAC, 0xA8})) {
        chip.writeConfig(ConfigByte::High, overWire(packet[3]));
    } else if (Starts(packet, {0xAC, 0xA4})) {
        chip.writeConfig(ConfigByte::Extended, overWire(packet[3]));
    } else if (Starts(packet, {0xAC, 0xE0})) {
        chip.writeLock(overWire(packet[3]));
    } else if (Starts(packet, {0xAC, 0x80})) {
        // An erase is all or nothing: one corrupted instruction byte and the chip is left as it
        // was. byte 4 of the packet is handed on without wire errors.
        if (instructionLands()) {
            chip.chipErase(packet[4]);
        }
    } else if (Starts(packet, {0xCC, 0xCC})) {
        if (instructionLands()) {
            // The chip gets the first five bytes, command bytes included, as a fixed-size view
            // into the packet.
            chip.extendedErase(std::span<const std::uint8_t, 5>(packet.data(), 5));
        }
    } else if (packet[0] == 0x32) {
        for (std::size_t k = 0; k < kBlockBytes; ++k) {
            reply[k] = overWire(chip.readUserPage(static_cast<int>(k)));
        }
    } else if (packet[0] == 0x52 && (packet[1] == 0x01 || packet[1] == 0x02)) {
        // 01 writes user page bytes 0..31 and 02 writes 32..63. Both take their data from the
        // packet's second half.
        const int first = packet[1] == 0x01 ? 0 : static_cast<int>(kHalfBytes);
        for (std::size_t k = 0; k < kHalfBytes; ++k) {
            chip.writeUserPage(first + static_cast<int>(k), overWire(packet[kHalfBytes + k]));
        }
    }
    return reply;
}

} // namespace strizh::sim
