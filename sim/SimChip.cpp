/*
 * Models the memories, configuration bytes, lock byte and clock choice of one chip, with sizes,
 * erased values and special rules taken from its ChipSilicon record. Memory commands pass a lock
 * test and a range test, and a refused one fails quietly: a read gives 0xFF, a write changes
 * nothing. The stored low byte and the signature also decide whether some chips take an erase or a
 * lock write. The running clock select is a separate copy, renewed by restart().
 */
#include "sim/SimChip.h"

#include <algorithm>

namespace strizh::sim {
namespace {

constexpr std::uint8_t kUnprotected = 0xFF;
// Also returned for an address outside the memory, so a caller cannot tell that case from a locked
// chip.
constexpr std::uint8_t kReadsDisabledByte = 0xFF;
constexpr std::uint8_t kEesaveBit = 0x08;

// An empty memory has no valid index, so on a chip without a user page its reads give 0xFF and its
// writes are dropped.
bool InRange(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

} // namespace

// low_ is declared before runningClockSelect_ and is therefore already set when the clock select
// is copied from it. Unused bits of the extended byte read as 1.
SimChip::SimChip(ChipKind kind)
    : silicon_(&SiliconOf(kind)),
      flash_(static_cast<std::size_t>(silicon_->flashBytes), silicon_->erasedByte),
      eeprom_(static_cast<std::size_t>(silicon_->eepromBytes), silicon_->erasedByte),
      userPage_(static_cast<std::size_t>(silicon_->userPageBytes), silicon_->erasedByte),
      low_(silicon_->factoryLow), high_(silicon_->factoryHigh),
      extended_(static_cast<std::uint8_t>(silicon_->factoryExtended | ~silicon_->extendedUsedBits)),
      signature_(silicon_->factorySignature), runningClockSelect_(static_cast<std::uint8_t>(low_ & 0x0F)) {}

// Goes by the clock select of the last reset, while runsFromInternalRc() looks at the stored low
// byte, so the two can differ between writeConfig() and restart(). Select 3 with a deviation of
// 0.02 gives 4 MHz * 1.02 = 4.08 MHz.
std::optional<double> SimChip::internalRcHz() const {
    if (silicon_->isMcs51() || runningClockSelect_ < 1 || runningClockSelect_ > 4) {
        return std::nullopt;
    }
    const double nominalHz = 1'000'000.0 * (1 << (runningClockSelect_ - 1)); // 1, 2, 4, 8 MHz
    return nominalHz * (1 + rcDeviation_);
}

std::uint8_t SimChip::configByte(ConfigByte which) const {
    switch (which) {
    case ConfigByte::Low:
        return low_;
    case ConfigByte::High:
        return silicon_->hasHighByte ? high_ : 0xFF;
    case ConfigByte::Extended:
        return silicon_->hasExtendedByte ? extended_ : 0xFF;
    }
    return 0xFF;
}

void SimChip::setConfigByte(ConfigByte which, std::uint8_t value) {
    switch (which) {
    case ConfigByte::Low:
        low_ = value;
        restart();
        break;
    case ConfigByte::High:
        if (silicon_->hasHighByte) {
            high_ = value;
        }
        break;
    case ConfigByte::Extended:
        if (silicon_->hasExtendedByte) {
            extended_ = static_cast<std::uint8_t>(value | ~silicon_->extendedUsedBits);
        }
        break;
    }
}

bool SimChip::runsFromInternalRc() const {
    const int clockSelect = low_ & 0x0F;
    return !silicon_->isMcs51() && clockSelect >= 1 && clockSelect <= 4;
}

bool SimChip::isOlderRevision() const {
    return silicon_->hasRevisionRules && signature_ != kRevisedLm101Signature;
}

// A lock bit is active at 0. On an AVR chip 0xFE stops writes but not reads, and 0xFC stops both;
// on an 8051 chip the two bits act separately, so 0xFD stops reads while writes still pass.
bool SimChip::writesLocked() const {
    return silicon_->isMcs51() ? (lock_ & 0x01) == 0 : (lock_ & 0x03) != 0x03;
}

bool SimChip::readsLocked() const {
    return silicon_->isMcs51() ? (lock_ & 0x02) == 0 : (lock_ & 0x03) == 0;
}

int SimChip::pageAddress(std::uint8_t pageLoadCode, int number) const {
    if (number < 0) {
        return -1;
    }
    if (pageLoadCode == silicon_->pageLoadCode) {
        return number * silicon_->pageBytes;
    }
    if (silicon_->hasBootPages() && pageLoadCode == silicon_->bootPageLoadCode) {
        // High byte bits 2..1 pick the boot size in words, and the boot area ends where the Flash
        // ends. With 8192 bytes of Flash and 1024 boot words it starts at 8192 - 2048 = 6144, so
        // page 2 of 128 bytes starts at 6400.
        const int bootWords = silicon_->bootSizeWords[static_cast<std::size_t>((high_ >> 1) & 0x03)];
        return silicon_->flashBytes - bootWords * 2 + number * silicon_->bootPageBytes;
    }
    return -1;
}

void SimChip::programFlash(int address, std::span<const std::uint8_t> bytes) {
    if (writesLocked()) {
        return;
    }
    const bool erasesToOnes = silicon_->erasedByte == 0xFF;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int target = address + static_cast<int>(i);
        // The -1 of pageAddress() ends here at the first byte. A page that runs past the end keeps
        // the bytes already programmed and does not wrap.
        if (!InRange(target, flash_.size())) {
            return;
        }
        std::uint8_t& cell = flash_[static_cast<std::size_t>(target)];
        // 0xF0 programmed with 0x3C becomes 0x30 on a chip erased to 0xFF, and 0xFC on one erased
        // to 0x00. A worn cell already holds the fully programmed value, so programming cannot
        // move it.
        cell = erasesToOnes ? static_cast<std::uint8_t>(cell & bytes[i])
                            : static_cast<std::uint8_t>(cell | bytes[i]);
    }
}

std::uint8_t SimChip::readFlash(int address) const {
    if (readsLocked() || !InRange(address, flash_.size())) {
        return kReadsDisabledByte;
    }
    return flash_[static_cast<std::size_t>(address)];
}

std::uint8_t SimChip::readEeprom(int address) const {
    if (readsLocked() || !InRange(address, eeprom_.size())) {
        return kReadsDisabledByte;
    }
    return eeprom_[static_cast<std::size_t>(address)];
}

void SimChip::writeEeprom(int address, std::uint8_t value) {
    if (!writesLocked() && InRange(address, eeprom_.size())) {
        eeprom_[static_cast<std::size_t>(address)] = value;
    }
}

std::uint8_t SimChip::readUserPage(int index) const {
    if (readsLocked() || !InRange(index, userPage_.size())) {
        return kReadsDisabledByte;
    }
    return userPage_[static_cast<std::size_t>(index)];
}

void SimChip::writeUserPage(int index, std::uint8_t value) {
    if (!writesLocked() && InRange(index, userPage_.size())) {
        userPage_[static_cast<std::size_t>(index)] = value;
    }
}

void SimChip::writeConfig(ConfigByte which, std::uint8_t value) {
    if (writesLocked()) {
        return;
    }
    // setConfigByte() restarts the chip for a low byte, so the running select is saved first and
    // put back afterwards.
    const std::uint8_t running = runningClockSelect_;
    setConfigByte(which, value);
    runningClockSelect_ = running; // until the next reset
}

void SimChip::writeLock(std::uint8_t value) {
    if (isOlderRevision() && !runsFromInternalRc()) {
        return;
    }
    // Unused bits are set in the mask and so keep their state. With lockUsedBits 0x03, writing
    // 0x00 over 0xFF gives 0xFC, and writing 0xFF after that still leaves 0xFC.
    const auto unusedBits = static_cast<std::uint8_t>(~silicon_->lockUsedBits);
    lock_ = static_cast<std::uint8_t>(lock_ & (value | unusedBits));
}

void SimChip::wearFlashByte(int address) {
    if (!InRange(address, flash_.size())) {
        return;
    }
    // One worn byte is remembered: a second call moves the mark, and the next erase clears the
    // earlier byte.
    wornFlash_ = static_cast<std::size_t>(address);
    flash_[*wornFlash_] = static_cast<std::uint8_t>(~silicon_->erasedByte);
}

void SimChip::chipErase(std::uint8_t eraseCode) {
    if (eraseCode != silicon_->eraseCode || erasesFail_) {
        return;
    }
    const bool olderRevision = isOlderRevision();
    if (olderRevision && !runsFromInternalRc()) {
        return;
    }
    std::fill(flash_.begin(), flash_.end(), silicon_->erasedByte);
    // The fill has just erased the worn cell too, so its stuck value must be put back after it.
    if (wornFlash_) {
        flash_[*wornFlash_] = static_cast<std::uint8_t>(~silicon_->erasedByte);
    }
    // The bit is active at 0: a high byte of 0xD1 keeps the EEPROM, 0xD9 lets it be erased.
    const bool eesaveProgrammed = silicon_->hasHighByte && (high_ & kEesaveBit) == 0;
    if (!silicon_->isMcs51() && !eesaveProgrammed) {
        std::fill(eeprom_.begin(), eeprom_.end(), silicon_->erasedByte);
    }
    // An older revision that was locked now has blank Flash but still refuses pages, until the RC
    // form of extendedErase() resets its lock byte.
    if (!olderRevision) {
        lock_ = kUnprotected;
    }
}

void SimChip::extendedErase(std::span<const std::uint8_t, 5> leading) {
    const bool rcForm = leading[2] == 0xCC && leading[4] == 0x00;
    if (rcForm) {
        if (leading[3] == silicon_->eraseCode && isOlderRevision() && runsFromInternalRc()) {
            lock_ = kUnprotected;
        }
        return;
    }
    const bool mcs51Form = leading[2] == 0x55 && leading[3] == 0x55;
    if (mcs51Form && silicon_->hasMcs51ExtendedErase && leading[4] == silicon_->mcs51ExtendedEraseByte4) {
        std::fill(eeprom_.begin(), eeprom_.end(), silicon_->erasedByte);
        std::fill(userPage_.begin(), userPage_.end(), silicon_->erasedByte);
    }
}

} // namespace strizh::sim
