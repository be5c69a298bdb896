#pragma once

#include <string_view>

// What a line can do to each chip, in the order it is asked to.
namespace strizh::line {

enum class ActionKind {
    Erase,
    WriteFlash,
    VerifyFlash,
    ReadFlash,
    WriteEeprom,
    VerifyEeprom,
    ReadEeprom,
    WriteUserPage,
    VerifyUserPage,
    ReadUserPage,
    ReadConfig,
    WriteConfig,
    VerifyConfig,
    ReadLock,
    WriteLock,
    VerifyLock,
    Signature,
    Reset,
    Program,        // a whole chip from one ELF file; expanded into the steps it takes
    CheckSignature, // the chip's signature against the expected one, before anything is written
    CheckChip,      // the chip's signature against the catalogue, before anything is written
    CheckClock,     // the chip's clock setting read and the plan's clock changes judged, before anything is written
};

// The option that names the action, without its dashes: "write-flash". The records and the JSON
// events use the same names.
[[nodiscard]] std::string_view ActionName(ActionKind kind);

// How much of a memory a compare reads.
enum class VerifyMode {
    Ranges, // only the blocks that hold the file's bytes (and the serial number's)
    Whole,  // the whole memory
};

} // namespace strizh::line
