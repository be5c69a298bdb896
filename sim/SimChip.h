#pragma once

#include "sim/ChipSilicon.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace strizh::sim {

enum class ConfigByte { Low, High, Extended };

// One chip in the adapter's socket: its memories, configuration bytes, lock byte and signature.
//
// Two faces. The silicon face (program..., read..., write..., erase) is what the adapter's
// commands reach, and it follows these rules:
// - Flash changes only by programming a page: programming moves bits away from the erased value
//   and never back (NOR: an 0xFF-erased chip ANDs the data in, a 0x00-erased chip ORs it in), so
//   a page reads back exactly as written only after an erase.
// - Chip erase sets Flash to the erased value and the lock byte to unprotected; the EEPROM is
//   erased too, except on AVR chips while EESAVE (high byte bit 3) is programmed (0). 8051 chips
//   keep their EEPROM and user page; their own extended erase form clears those.
// - Lock bits only go from 1 to 0; only an erase sets them again.
// - Memory lock "further programming disabled" makes Flash, EEPROM, user page and configuration
//   writes no-ops (AVR bits 1..0 not 11; 8051 bit 0 programmed). "Reading disabled" too (AVR
//   bits 1..0 = 00; 8051 bit 1 programmed) makes Flash, EEPROM and user page read as 0xFF.
// - An ЛМ101 with a signature other than the revised one ignores a chip erase, the RC form of
//   the extended erase and a lock write unless its low byte selects the calibrated internal RC
//   oscillator (bits 3..0 = 1..4); its chip erase leaves the lock byte, which only the RC
//   extended erase resets.
//
// The chip's clock. An AVR chip takes it from the clock select bits 3..0 of its low byte as they
// stood at its last reset: 0001..0100 the calibrated internal RC oscillator at 1, 2, 4 or 8 MHz,
// off nominal by the chip's own deviation (within ±3 %, drawn when it is made); every other
// setting, and every 8051 chip, from its XTAL1 pin, which the adapter or a board drives. A low
// byte written by the adapter takes effect at the next reset (the adapter resets the chip for
// every programming enable); one set on the control face at once, as a chip that came so.
//
// The control face (flash(), setConfigByte(), setLockByte(), ...) sets and reads everything
// directly, ignoring the rules, as a test or the demo needs.
class SimChip {
  public:
    explicit SimChip(ChipKind kind); // as from the factory: erased, factory configuration

    [[nodiscard]] ChipKind kind() const { return silicon_->kind; }
    [[nodiscard]] const ChipSilicon& silicon() const { return *silicon_; }

    // Control face.
    [[nodiscard]] std::span<std::uint8_t> flash() { return flash_; }
    [[nodiscard]] std::span<const std::uint8_t> flash() const { return flash_; }
    [[nodiscard]] std::span<std::uint8_t> eeprom() { return eeprom_; }
    [[nodiscard]] std::span<const std::uint8_t> eeprom() const { return eeprom_; }
    [[nodiscard]] std::span<std::uint8_t> userPage() { return userPage_; } // empty on AVR chips
    [[nodiscard]] std::span<const std::uint8_t> userPage() const { return userPage_; }
    [[nodiscard]] std::uint8_t configByte(ConfigByte which) const; // 0xFF for a byte the chip lacks
    void setConfigByte(ConfigByte which, std::uint8_t value);
    [[nodiscard]] std::uint8_t lockByte() const { return lock_; }
    void setLockByte(std::uint8_t value) { lock_ = value; }
    [[nodiscard]] Signature signature() const { return signature_; }
    void setSignature(Signature value) { signature_ = value; }
    // A worn-out Flash cell: the byte at `address` reads the programmed value (0x00 on an AVR
    // chip, 0xFF on an 8051 one) from now on, through every erase.
    void wearFlashByte(int address);
    // An erase that does not take: from now on a chip erase is answered as usual and changes
    // nothing, so the chip keeps whatever it held.
    void failErases() { erasesFail_ = true; }

    // The internal RC oscillator's deviation from nominal, as a fraction (0.02: 2 % fast).
    [[nodiscard]] double rcDeviation() const { return rcDeviation_; }
    void setRcDeviation(double fraction) { rcDeviation_ = fraction; }
    // The frequency in hertz of the internal RC oscillator the chip runs from since its last
    // reset, or none when its clock comes from XTAL1.
    [[nodiscard]] std::optional<double> internalRcHz() const;
    // A reset: the clock setting of the low byte takes effect.
    void restart() { runningClockSelect_ = static_cast<std::uint8_t>(low_ & 0x0F); }

    [[nodiscard]] bool runsFromInternalRc() const;
    [[nodiscard]] bool isOlderRevision() const; // only chips with revision rules can be
    [[nodiscard]] bool writesLocked() const;
    [[nodiscard]] bool readsLocked() const;
    // Byte address where page `number` of a page-load code starts, or -1 when the chip has no
    // such page. The boot area of a split Flash follows the boot size bits of the high byte.
    [[nodiscard]] int pageAddress(std::uint8_t pageLoadCode, int number) const;

    // Silicon face.
    void programFlash(int address, std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::uint8_t readFlash(int address) const;
    [[nodiscard]] std::uint8_t readEeprom(int address) const;
    void writeEeprom(int address, std::uint8_t value);
    [[nodiscard]] std::uint8_t readUserPage(int index) const;
    void writeUserPage(int index, std::uint8_t value);
    [[nodiscard]] std::uint8_t readConfig(ConfigByte which) const { return configByte(which); }
    void writeConfig(ConfigByte which, std::uint8_t value);
    [[nodiscard]] std::uint8_t readLock() const { return lock_; }
    void writeLock(std::uint8_t value);
    void chipErase(std::uint8_t eraseCode);
    // The five leading bytes of an extended erase packet (CC CC ...).
    void extendedErase(std::span<const std::uint8_t, 5> leading);

  private:
    const ChipSilicon* silicon_;
    std::vector<std::uint8_t> flash_;
    std::optional<std::size_t> wornFlash_; // the address of a worn-out Flash byte
    std::vector<std::uint8_t> eeprom_;
    std::vector<std::uint8_t> userPage_;
    std::uint8_t low_;
    std::uint8_t high_;
    std::uint8_t extended_;
    std::uint8_t lock_ = 0xFF;
    Signature signature_;
    std::uint8_t runningClockSelect_; // the low byte's bits 3..0 at the last reset
    double rcDeviation_ = 0;
    bool erasesFail_ = false;
};

} // namespace strizh::sim
