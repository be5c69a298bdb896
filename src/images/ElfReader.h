#pragma once

#include "images/ElfTarget.h"
#include "images/LoadResult.h"
#include "images/MemoryImage.h"
#include "report/OperatorLog.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Firmware as avr-gcc links it: one ELF file that holds each memory at its own address space.
namespace strizh::images {

// Where avr-gcc's linker scripts place each memory (load addresses).
inline constexpr std::uint32_t kElfDataSpace = 0x800000;   // RAM; Flash lies below it
inline constexpr std::uint32_t kElfEepromSpace = 0x810000; // .eeprom
inline constexpr std::uint32_t kElfFuseSpace = 0x820000;   // .fuse: low, high, extended
inline constexpr std::uint32_t kElfLockSpace = 0x830000;   // .lock
inline constexpr std::uint32_t kElfSignatureSpace = 0x840000;

struct ElfBlock {
    std::uint32_t address = 0; // within its memory
    std::vector<std::uint8_t> bytes;
};

struct ElfFirmware {
    // Loadable segments whose load address lies below kElfDataSpace: the program and the initial
    // values of .data placed after it.
    std::vector<ElfBlock> flash;
    // The .eeprom section, addresses from 0.
    std::vector<ElfBlock> eeprom;
    // The .fuse section: low, high, extended, as many as it holds.
    std::vector<std::uint8_t> fuses;
    std::optional<std::uint8_t> lock;
    // The .signature section in the chip's order (avr-libc stores the three bytes reversed).
    std::optional<std::array<std::uint8_t, 3>> signature;
    // The device of its avr-gcc note and its architecture.
    ElfTarget target;
};

struct ElfRead {
    std::optional<ElfFirmware> firmware; // none when the file cannot be used; nothing of it counts
    bool fileRead = false;               // false when the file could not be opened or read at all
    std::string reason;                  // why it cannot be used, for the operator
    std::string sha256;                  // of the bytes read, when the file was read to its end
};

// True when the file begins with the ELF magic bytes 7F 'E' 'L' 'F'.
[[nodiscard]] bool HasElfMagic(const std::string& path);

// Reads an AVR ELF file with libelf. A 64-bit file, a machine other than AVR (named in the
// reason), a truncated or damaged file: no firmware and the reason.
[[nodiscard]] ElfRead ReadElfFile(const std::string& path);
// The same over bytes in memory.
[[nodiscard]] ElfRead ReadElfBytes(std::string_view bytes);

// "ELF-файл "path" не загружен: reason"
[[nodiscard]] std::string ElfRefusedLine(std::string_view path, std::string_view reason);

enum class ElfPart { Flash, Eeprom };

// The device that avr-libc's .note.gnu.avr.deviceinfo note names ("AVR" note: six words of memory
// layout, a table of string offsets whose first word is its own size and whose second is the
// device name's offset, then the strings). Empty when the note is not of that form.
[[nodiscard]] std::string DeviceFromNote(std::string_view note);

// SetExtent to the capacity, then the part's blocks into the image. A file that cannot be used
// leaves one line naming it and why, and the image untouched; a file without the part stores
// nothing and says so.
LoadResult LoadElf(MemoryImage& image, const std::string& path, int capacity, ElfPart part,
                   report::OperatorLog& log);

} // namespace strizh::images
