/*
 * Sorts action kinds by the memory they touch and by direction, and writes configuration bytes as
 * option text. A new memory action must be added both to MemoryOf and to the matching direction
 * test, since neither is derived from the other.
 */
#include "line/LinePlan.h"

#include "line/NumberText.h"

namespace strizh::line {

std::optional<Memory> MemoryOf(ActionKind kind) {
    switch (kind) {
    case ActionKind::WriteFlash:
    case ActionKind::VerifyFlash:
    case ActionKind::ReadFlash:
        return Memory::Flash;
    case ActionKind::WriteEeprom:
    case ActionKind::VerifyEeprom:
    case ActionKind::ReadEeprom:
        return Memory::Eeprom;
    case ActionKind::WriteUserPage:
    case ActionKind::VerifyUserPage:
    case ActionKind::ReadUserPage:
        return Memory::UserPage;
    // Actions such as erase, and those on configuration or lock bytes, have no file-backed memory
    // and give none.
    default:
        return std::nullopt;
    }
}

bool IsWrite(ActionKind kind) {
    return kind == ActionKind::WriteFlash || kind == ActionKind::WriteEeprom ||
           kind == ActionKind::WriteUserPage;
}

bool IsVerify(ActionKind kind) {
    return kind == ActionKind::VerifyFlash || kind == ActionKind::VerifyEeprom ||
           kind == ActionKind::VerifyUserPage;
}

bool IsRead(ActionKind kind) {
    return kind == ActionKind::ReadFlash || kind == ActionKind::ReadEeprom ||
           kind == ActionKind::ReadUserPage;
}

std::string ConfigValuesText(const chips::ConfigBytes& bytes, const chips::ChipModel& chip) {
    // The 8051 family keeps its single configuration byte in the low field, so it is written
    // without a "low=" key.
    if (chip.isMcs51()) {
        return ByteText(bytes.low);
    }
    std::string text = "low=" + ByteText(bytes.low) + ",high=" + ByteText(bytes.high);
    // The extended byte is left out for a chip without one, so the text names no field that the
    // chip lacks.
    if (chip.hasExtendedConfigByte()) {
        text += ",ext=" + ByteText(bytes.extended);
    }
    return text;
}

} // namespace strizh::line
