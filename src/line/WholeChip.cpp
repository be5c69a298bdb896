#include "line/WholeChip.h"

#include "line/NamesAndValues.h"
#include "images/ElfChipFit.h"
#include "images/ElfReader.h"
#include "line/PlanValues.h"
#include "line/SoundDefaults.h"

namespace strizh::line {
namespace {

int ConfigByteCount(const chips::ChipModel& chip) {
    if (chip.isMcs51()) {
        return 1;
    }
    return chip.hasExtendedConfigByte() ? 3 : 2;
}

PlannedAction Step(ActionKind kind, std::string path = {}) {
    PlannedAction action;
    action.kind = kind;
    action.path = std::move(path);
    return action;
}

// "файл P: ELF-файл собран для другой микросхемы: ..., а выбрана ..."
std::string OtherChipText(const std::string& path, const images::ElfChipFit& fit) {
    return "файл " + path + ": " + fit.line;
}

// A file without .signature is judged here by the device or architecture it was built for; one with
// it, by the chip's own signature before anything is written. Returns why the file cannot be
// written into the plan's chip, or an empty text; with --force a notice says it goes on.
std::string CheckFileChip(const images::ElfFirmware& firmware, const std::string& path, LinePlan& plan) {
    const images::ElfChipFit fit = images::FitElfToChip(firmware.target, *plan.chip);
    if (fit.fits || firmware.signature) {
        return {};
    }
    if (plan.force) {
        plan.notices.push_back(OtherChipText(path, fit) + "; продолжение по --force");
        return {};
    }
    return OtherChipText(path, fit) + "; ничего не записано";
}

// The steps of one file, or the reason it cannot be programmed.
std::string AddSteps(const std::string& path, LinePlan& plan, std::vector<PlannedAction>& steps) {
    const chips::ChipModel& chip = *plan.chip;
    const images::ElfRead read = images::ReadElfFile(path);
    if (!read.fileRead) {
        return "--program: не удалось прочитать файл " + path;
    }
    plan.fileReads.push_back({path, read.sha256});
    if (!read.firmware) {
        return "--program: " + images::ElfRefusedLine(path, read.reason);
    }
    const images::ElfFirmware& firmware = *read.firmware;
    if (std::string error = CheckFileChip(firmware, path, plan); !error.empty()) {
        return "--program: " + error;
    }
    steps.push_back(Step(ActionKind::Erase));
    steps.push_back(Step(ActionKind::WriteFlash, path));
    steps.push_back(Step(ActionKind::VerifyFlash));
    if (!firmware.eeprom.empty()) {
        steps.push_back(Step(ActionKind::WriteEeprom, path));
        steps.push_back(Step(ActionKind::VerifyEeprom));
    }
    if (!firmware.fuses.empty()) {
        const int wanted = ConfigByteCount(chip);
        if (static_cast<int>(firmware.fuses.size()) != wanted) {
            // Fuses of another chip say less than the file's own word on what it was built for.
            if (const images::ElfChipFit fit = images::FitElfToChip(firmware.target, chip); !fit.fits) {
                return "--program: " + OtherChipText(path, fit);
            }
            return "--program: в разделе .fuse файла " + path + " " + BytesText(firmware.fuses.size()) +
                   ", а у микросхемы " + std::string(chip.listText) + " конфигурационных байтов " +
                   std::to_string(wanted);
        }
        chips::ConfigBytes bytes;
        bytes.low = firmware.fuses[0];
        if (wanted > 1) {
            bytes.high = firmware.fuses[1];
        }
        if (wanted > 2) {
            bytes.extended = firmware.fuses[2];
        }
        PlannedAction write = Step(ActionKind::WriteConfig);
        write.config = bytes;
        write.configFromFile = true;
        PlannedAction verify = Step(ActionKind::VerifyConfig);
        verify.config = bytes;
        steps.push_back(std::move(write));
        steps.push_back(std::move(verify));
    }
    if (firmware.lock) {
        std::string error;
        const auto lock = ParseLockValue(ByteText(*firmware.lock), chip, error);
        if (!lock) {
            return "--program: раздел .lock файла " + path + ": " + error;
        }
        PlannedAction write = Step(ActionKind::WriteLock);
        write.lock = lock;
        PlannedAction verify = Step(ActionKind::VerifyLock);
        verify.lock = lock;
        steps.push_back(std::move(write));
        steps.push_back(std::move(verify));
    }
    if (firmware.signature && !plan.expectedSignature) {
        plan.expectedSignature = *firmware.signature;
        plan.signatureSource = path;
    }
    return {};
}

} // namespace

std::string ExpandWholeChip(LinePlan& plan) {
    std::vector<PlannedAction> actions;
    for (PlannedAction& action : plan.actions) {
        if (IsWrite(action.kind) && images::HasElfMagic(action.path)) {
            // An ELF file written in part still names the chip it was built for.
            const images::ElfRead read = images::ReadElfFile(action.path);
            if (read.fileRead) {
                plan.fileReads.push_back({action.path, read.sha256});
            }
            if (read.firmware) {
                if (std::string error = CheckFileChip(*read.firmware, action.path, plan); !error.empty()) {
                    return error;
                }
                if (read.firmware->signature && !plan.expectedSignature) {
                    plan.expectedSignature = *read.firmware->signature;
                    plan.signatureSource = action.path;
                }
            }
        }
        if (action.kind != ActionKind::Program) {
            actions.push_back(std::move(action));
            continue;
        }
        if (std::string error = AddSteps(action.path, plan, actions); !error.empty()) {
            return error;
        }
    }
    plan.actions = std::move(actions);
    line::ApplySoundDefaults(plan);
    return {};
}

} // namespace strizh::line
