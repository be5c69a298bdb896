/*
 * Decides whether an ELF file's target matches the selected chip and words the line for the
 * operator. A device name decides when both sides have one; otherwise the architecture does.
 */
#include "images/ElfChipFit.h"

#include <algorithm>

namespace strizh::images {
namespace {

// The architecture values of avr-gcc's e_flags from which the families are numbered anew.
constexpr unsigned kAvrTiny = 100;
// These seven values map to avrxmega1 to avrxmega7: 102 gives 102 - 101 + 1, so "avrxmega2".
constexpr unsigned kAvrXmegaFirst = 101;
constexpr unsigned kAvrXmegaLast = 107;

// "atmega8535 (avr4)", or the architecture alone when the file names no device.
std::string BuiltFor(const ElfTarget& target) {
    const std::string architecture = ArchitectureName(target.architecture);
    if (target.device.empty()) {
        return "архитектуры " + architecture + " (устройство в файле не указано)";
    }
    return target.device + " (" + architecture + ")";
}

} // namespace

std::string ArchitectureName(unsigned architecture) {
    if (architecture == kAvrTiny) {
        return "avrtiny";
    }
    if (architecture >= kAvrXmegaFirst && architecture <= kAvrXmegaLast) {
        return "avrxmega" + std::to_string(architecture - kAvrXmegaFirst + 1);
    }
    return "avr" + std::to_string(architecture);
}

ElfChipFit FitElfToChip(const ElfTarget& target, const chips::ChipModel& chip) {
    ElfChipFit fit;
    const std::string chipName(chip.listText);
    // An architecture of 0 marks a chip compatible with 8051, which no AVR file can fit.
    if (chip.elfArchitecture == 0) {
        fit.line = "ELF-файл собран для AVR: " + BuiltFor(target) + ", а выбрана микросхема " + chipName +
                   ", совместимая с 8051";
        return fit;
    }
    // Only the first entry is looked at, so a chip's device names must fill the list from the
    // front.
    const bool hasDevices = !chip.elfDevices.front().empty();
    if (hasDevices && !target.device.empty()) {
        // Here a file for another device is refused even if its architecture is the same.
        fit.fits =
            std::find(chip.elfDevices.begin(), chip.elfDevices.end(), target.device) != chip.elfDevices.end();
    } else {
        fit.fits = target.architecture == chip.elfArchitecture;
    }
    if (!fit.fits) {
        fit.line = "ELF-файл собран для другой микросхемы: " + BuiltFor(target) + ", а выбрана " + chipName +
                   " (" + ArchitectureName(chip.elfArchitecture) + ")";
    } else if (!hasDevices) {
        // This line accompanies a file that fits, so callers have to test fits and not whether the
        // line is empty.
        fit.line = "ELF-файл собран для " + BuiltFor(target);
    }
    return fit;
}

} // namespace strizh::images
