/*
 * Gives each ActionKind the text under which the options, the journal records, the JSON events and
 * the operator's lines refer to it.
 */
#include "line/Actions.h"

namespace strizh::line {

// RecordsText and the chip pass build their output from these strings, so a changed spelling
// changes the journal and the events along with the option.
std::string_view ActionName(ActionKind kind) {
    switch (kind) {
    case ActionKind::Erase:
        return "erase";
    case ActionKind::WriteFlash:
        return "write-flash";
    case ActionKind::VerifyFlash:
        return "verify-flash";
    case ActionKind::ReadFlash:
        return "read-flash";
    case ActionKind::WriteEeprom:
        return "write-eeprom";
    case ActionKind::VerifyEeprom:
        return "verify-eeprom";
    case ActionKind::ReadEeprom:
        return "read-eeprom";
    case ActionKind::WriteUserPage:
        return "write-userpage";
    case ActionKind::VerifyUserPage:
        return "verify-userpage";
    case ActionKind::ReadUserPage:
        return "read-userpage";
    case ActionKind::ReadConfig:
        return "read-config";
    case ActionKind::WriteConfig:
        return "write-config";
    case ActionKind::VerifyConfig:
        return "verify-config";
    case ActionKind::ReadLock:
        return "read-lock";
    case ActionKind::WriteLock:
        return "write-lock";
    case ActionKind::VerifyLock:
        return "verify-lock";
    case ActionKind::Signature:
        return "signature";
    case ActionKind::Reset:
        return "reset";
    case ActionKind::Program:
        return "program";
    // The two signature checks are easily mixed up: CheckSignature is "expect-signature", while
    // "check-signature" belongs to CheckChip.
    case ActionKind::CheckSignature:
        return "expect-signature";
    case ActionKind::CheckChip:
        return "check-signature";
    case ActionKind::CheckClock:
        return "check-clock";
    }
    // Reached only by a value outside the enumerators; without a default case a compiler can warn
    // when a new one lacks its name.
    return "?";
}

} // namespace strizh::line
