/*
 * Turns configuration bytes into lines of Russian text by decoding them onto a temporary editor
 * and reading its controls back. The list texts therefore come from the same tables the editor
 * uses, and no caller state changes. An 8051-compatible chip gets one byte line and four list
 * lines; other chips get the low byte, the high byte and, where present, the extended byte.
 */
#include "chips/ConfigDescription.h"

#include "chips/ConfigEditor.h"

#include <cstdio>

namespace strizh::chips {
namespace {

std::string ByteLine(std::string_view label, std::uint8_t value) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "0x%02X", value);
    return std::string(label) + " " + digits;
}

// A bit pattern without an entry, such as start-up bits 11 with a group A clock source, leaves
// item() at -1; the placeholder keeps its line in the result.
std::string ItemText(const ListState& list) {
    const int item = list.item();
    return item < 0 ? std::string("(нет пункта)") : list.items[static_cast<std::size_t>(item)];
}

std::string BoxLine(std::string_view caption, bool programmed) {
    return std::string(caption) + (programmed ? ": запрограммирован" : ": не запрограммирован");
}

} // namespace

std::vector<std::string> DescribeConfigBytes(const ConfigBytes& bytes, const ChipModel& chip) {
    // Decoding selects items in lists that must already be filled, so the editor is arranged for
    // this chip first.
    ConfigEditorState editor = InitialConfigEditor(chip);
    decodeConfigBytes(bytes, chip, editor.controls);
    const ConfigControls& c = editor.controls;
    if (chip.isMcs51()) {
        return {ByteLine("Значение байта:", bytes.low), ItemText(c.clockSource), ItemText(c.startUp),
                ItemText(c.clockDoubling), ItemText(c.serialProgramming)};
    }
    std::vector<std::string> lines = {
        ByteLine("Младший байт:", bytes.low),
        ItemText(c.clockSource),
        ItemText(c.startUp),
        BoxLine("BODLEVEL", c.bodLevel),
        BoxLine("BODEN", c.bodEnable),
        ByteLine("Старший байт:", bytes.high),
        BoxLine(chip.highBit7Caption, c.highBit7),
        BoxLine(chip.highBit6Caption, c.highBit6),
        BoxLine("CKOPT", c.ckopt),
        BoxLine("EESAVE", c.eesave),
        ItemText(c.bootSize),
        BoxLine("BOOTRST", c.bootReset),
    };
    if (chip.hasExtendedConfigByte()) {
        lines.push_back(ByteLine("Расширенный байт:", bytes.extended));
        lines.push_back(BoxLine("M103", c.m103));
        lines.push_back(BoxLine("WDTON", c.extendedWdton));
    }
    return lines;
}

} // namespace strizh::chips
