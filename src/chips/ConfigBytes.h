#pragma once

#include "chips/ChipModel.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The configuration (fuse) bytes and the controls that stand for their bits. A checked box
// is a programmed bit, that is 0, as in the AVR data sheets.
namespace strizh::chips {

// A drop-down list: its items and the selected one. The lists accept typed text, and text that
// is no entry leaves no item selected (-1); such a list contributes 0 to its bits and fails
// every compare it takes part in.
struct ListState {
    std::vector<std::string> items;
    int selected = -1;

    // The selected item, or -1 when none is (an index past the items counts as none).
    [[nodiscard]] int item() const {
        return selected >= 0 && selected < static_cast<int>(items.size()) ? selected : -1;
    }
    bool operator==(const ListState&) const = default;
};

[[nodiscard]] ListState FilledList(std::span<const std::string_view> texts, int selected);

// The controls of the configuration tab: the editor's state. The fields are views of it.
struct ConfigControls {
    // High byte.
    bool highBit7 = false;  // CheckBox1, captioned highBit7Caption
    bool highBit6 = false;  // CheckBox2, captioned highBit6Caption
    bool ckopt = false;     // CheckBox3, bit 4
    bool eesave = false;    // CheckBox4, bit 3
    bool bootReset = false; // CheckBox7, bit 0
    ListState bootSize;     // ComboBox1, item k = bits 2..1
    // Low byte; the single byte of an 8051-compatible chip uses the four lists.
    bool bodLevel = false;       // CheckBox5, bit 7
    bool bodEnable = false;      // CheckBox6, bit 6
    ListState startUp;           // ComboBox2: start-up delay (bits 5..4, bit 0 in group D); 8051: user page
    ListState clockSource;       // ComboBox3: clock source (bits 3..0); 8051: oscillator
    ListState serialProgramming; // ComboBox11, 8051 only, display only
    ListState clockDoubling;     // ComboBox12, 8051 only
    // Extended byte.
    bool m103 = false;          // CheckBox12, bit 1
    bool extendedWdton = false; // CheckBox13, bit 0

    bool operator==(const ConfigControls&) const = default;
};

// The bytes of a chip. A byte that the chip lacks is 0xFF; an 8051-compatible chip keeps its
// single byte in `low`.
struct ConfigBytes {
    std::uint8_t low = 0xFF;
    std::uint8_t high = 0xFF;
    std::uint8_t extended = 0xFF;

    bool operator==(const ConfigBytes&) const = default;
};

// Encoding, one byte at a time.
[[nodiscard]] std::uint8_t EncodeHighByte(const ConfigControls& controls); // bit 5 always 0
[[nodiscard]] std::uint8_t EncodeLowByte(const ConfigControls& controls);
[[nodiscard]] std::uint8_t EncodeExtendedByte(const ConfigControls& controls); // bits 7..2 always 1
// The 8051 single byte as its field shows it (bits 0 and 4..7 are 0) and as it is written
// (bit 4 set; bit 0 always 0 so that serial programming stays allowed).
[[nodiscard]] std::uint8_t SingleByteView(const ConfigControls& controls);
[[nodiscard]] std::uint8_t EncodeSingleByte(const ConfigControls& controls);

// The bytes to write, by the chip's layout.
[[nodiscard]] ConfigBytes encodeConfigBytes(const ConfigControls& controls, const ChipModel& chip);

// Decoding onto the controls, one byte at a time. The low byte refills the start-up list for
// the decoded clock source before it selects the start-up item.
void DecodeHighByte(std::uint8_t value, ConfigControls& controls);
void DecodeLowByte(std::uint8_t value, ConfigControls& controls);
void DecodeExtendedByte(std::uint8_t value, ConfigControls& controls);
void DecodeSingleByte(std::uint8_t value, ConfigControls& controls);

// Decodes every byte the chip has; controls of bytes it lacks keep their state.
void decodeConfigBytes(const ConfigBytes& bytes, const ChipModel& chip, ConfigControls& controls);

// Whether every control that a decode of the byte would set already shows that value. Never
// compared: high bit 5, extended bits 7..2, the 8051 bits 4..7 and bit 0 (the write always sends
// serial programming enabled, whatever its display-only list shows), and start-up bits 11 of a
// clock source in group A or C (they have no item).
[[nodiscard]] bool HighByteMatches(std::uint8_t value, const ConfigControls& controls);
[[nodiscard]] bool LowByteMatches(std::uint8_t value, const ConfigControls& controls);
[[nodiscard]] bool ExtendedByteMatches(std::uint8_t value, const ConfigControls& controls);
[[nodiscard]] bool SingleByteMatches(std::uint8_t value, const ConfigControls& controls);

[[nodiscard]] bool configBytesMatch(const ConfigBytes& bytes, const ChipModel& chip,
                                    const ConfigControls& controls);

} // namespace strizh::chips
