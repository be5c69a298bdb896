/*
 * Takes the fuse and lock bytes stored in an ELF file into the configuration and lock editors and
 * logs what was taken. Nothing is sent to a chip here. The file must be readable and fit the
 * selected chip before either part is looked at; after that the two parts are independent, and the
 * result tells which of them changed its editor.
 */
#include "operations/ConfigFromFile.h"

#include "chips/ConfigDescription.h"
#include "chips/ConfigField.h"
#include "chips/LockBits.h"
#include "images/ElfChipFit.h"
#include "images/ElfReader.h"

namespace strizh::operations {
namespace {

// The number of fuse bytes a file must hold for this chip. It also decides below which of the
// bytes are read from the file.
int ConfigByteCount(const chips::ChipModel& chip) {
    if (chip.isMcs51()) {
        return 1;
    }
    return chip.hasExtendedConfigByte() ? 3 : 2;
}

} // namespace

TakenFromFile TakeConfigFromElf(const std::string& path, const chips::ChipModel& chip,
                                chips::ConfigEditorState& config, chips::LockEditorState& lock,
                                report::OperatorLog& log) {
    TakenFromFile taken;
    const images::ElfRead read = images::ReadElfFile(path);
    if (!read.firmware) {
        return taken;
    }
    const images::ElfFirmware& firmware = *read.firmware;
    // Fuses and lock bits of firmware for another chip mean nothing for this one; the open has
    // named that chip already.
    if (!images::FitElfToChip(firmware.target, chip).fits) {
        return taken;
    }
    const int count = ConfigByteCount(chip);
    // A count that does not match is refused as a whole, since it would be unclear which byte is
    // which: 3 bytes for a chip with 2 are logged and dropped. An empty section is passed over
    // without a line.
    if (!firmware.fuses.empty() && static_cast<int>(firmware.fuses.size()) != count) {
        log.append("Раздел .fuse файла содержит " + std::to_string(firmware.fuses.size()) +
                   " байт(а), а у микросхемы " + std::string(chip.listText) + " конфигурационных байтов " +
                   std::to_string(count) + ": конфигурация из файла не взята");
    } else if (!firmware.fuses.empty()) {
        chips::ConfigBytes bytes;
        bytes.low = firmware.fuses[0];
        // The file's order is low, high, extended. A byte the chip does not have is set to 0xFF,
        // and the index is not touched, as the vector ends before it.
        bytes.high = count > 1 ? firmware.fuses[1] : 0xFF;
        bytes.extended = count > 2 ? firmware.fuses[2] : 0xFF;
        log.append("Конфигурационные байты из файла:");
        for (const std::string& line : chips::DescribeConfigBytes(bytes, chip)) {
            log.append(line);
        }
        // As a read shows them: decoded onto the controls, each field with two digits.
        chips::decodeConfigBytes(bytes, chip, config.controls);
        config.low.text = chips::formatConfigByte(bytes.low, chips::ByteDigits::TwoDigits);
        config.high.text = chips::formatConfigByte(bytes.high, chips::ByteDigits::TwoDigits);
        config.extended.text = chips::formatConfigByte(bytes.extended, chips::ByteDigits::TwoDigits);
        taken.config = true;
    }
    // Reached even when the fuses were refused, so a result can have lock set and config not.
    if (firmware.lock) {
        // The text shows the value ApplyLockByte returns, not the raw file byte, so the display
        // and the log line agree with each other.
        const std::uint8_t value = chips::ApplyLockByte(chip.family, *firmware.lock, lock.selection);
        lock.display = chips::LockValueText(value);
        log.append("Байт блокировки из файла: " + lock.display);
        taken.lock = true;
    }
    return taken;
}

} // namespace strizh::operations
