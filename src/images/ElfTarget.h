#pragma once

#include <string>

namespace strizh::images {

// The chip an AVR ELF file was built for, as avr-gcc records it.
struct ElfTarget {
    // The device of the .note.gnu.avr.deviceinfo note ("atmega16"); empty without the note (a link
    // with -nostartfiles, or for a bare architecture such as -mmcu=avr5).
    std::string device;
    // e_flags & 0x7F: 4 for avr4, 5 for avr5, 51 for avr51 (bit 7 only says -mrelax).
    unsigned architecture = 0;

    friend bool operator==(const ElfTarget&, const ElfTarget&) = default;
};

} // namespace strizh::images
