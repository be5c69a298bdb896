#pragma once

#include "chips/ChipModel.h"
#include "images/MemoryImage.h"
#include "link/AdapterLink.h"
#include "operations/OperationResult.h"
#include "report/ProgressSink.h"

// The operations of the EEPROM tab. On a chip with a user page and the user-page switch ticked
// they work on the 64-byte user page instead of the EEPROM; on any other chip the switch is
// ignored, whatever state it kept. Each reports into the link's log and the EEPROM progress bar,
// disables its button while it runs (after the connection test has passed) and enables it again
// at its end, whatever the outcome.
namespace strizh::operations {

// True when the operations work on the user page rather than the EEPROM.
[[nodiscard]] bool UsesUserPage(const chips::ChipModel& chip, bool userPageSwitch);

// Reads the EEPROM (or the user page) into the image. A block whose reply never arrived is
// stored as the chip's erased value and named by a line after "Чтение выполнено". A user-page
// read empties the image's file name. On completion the result asks for the EEPROM image window.
OperationResult ReadEeprom(link::AdapterLink& link, const chips::ChipModel& chip, bool userPageSwitch,
                           images::MemoryImage& eepromImage, report::ProgressSink& progress,
                           ButtonState& button);

// Compares the chip with the image's texts, both taken in upper case; an address in a block
// whose reply never arrived counts as a mismatch.
OperationResult CompareEeprom(link::AdapterLink& link, const chips::ChipModel& chip, bool userPageSwitch,
                              images::MemoryImage& eepromImage, report::ProgressSink& progress,
                              ButtonState& button);

struct EepromWriteSwitches {
    bool userPage = false;
    bool verifyAfter = false;
    // A visible window means the image is written as shown; a hidden one reloads it from its file
    // (EEPROM mode only).
    bool imageWindowVisible = false;
    // The caller knows the EEPROM holds only the erased value (an erase just emptied it): the
    // byte method takes that for the chip's bytes instead of reading them first. Only sound when a
    // whole compare follows, which finds any byte the erase left behind.
    bool chipErased = false;
};

// The buttons a write touches: its own, and the compare's it may run as if it had been pressed.
struct EepromWriteButtons {
    ButtonState& write;
    ButtonState& compare;
};

// Writes the image. The AVR-compatible chips read the EEPROM first and get only the bytes whose
// cell text is not exactly the chip byte as two upper-case digits (and every byte of a block
// whose reply never arrived); the 8051-compatible chips get every byte in 32-byte pages, the
// user page in two halves. The verify-after switch runs CompareEeprom in the same mode after a
// write whose enable was accepted; the result carries its outcome.
OperationResult WriteEeprom(link::AdapterLink& link, const chips::ChipModel& chip,
                            images::MemoryImage& eepromImage, images::MemoryImage& flashImage,
                            const EepromWriteSwitches& switches, report::ProgressSink& progress,
                            const EepromWriteButtons& buttons);

} // namespace strizh::operations
