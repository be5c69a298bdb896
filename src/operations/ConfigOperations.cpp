/*
 * Reads, compares and writes a chip's configuration bytes, each as one programming session on the
 * adapter link. After its transfers a session leaves programming first and checks for a silent
 * adapter second, before it fills the editor, judges a match or logs completion. Replies are
 * gathered in a struct that notes for each byte whether it arrived, so a lost reply neither
 * reaches the editor nor passes as a match. A write with automatic verify is two sessions, the
 * second being the ordinary compare.
 */
#include "operations/ConfigOperations.h"

#include "chips/ConfigField.h"
#include "link/Transactions.h"
#include "operations/ConfigLockLines.h"
#include "operations/Frame.h"
#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "report/ReportBlocks.h"

namespace strizh::operations {
namespace {

// The bytes a read took from the chip; a byte the chip lacks counts as arrived, as 0xFF.
struct ChipConfigBytes {
    chips::ConfigBytes bytes;
    // The flags start true so that a byte outside the chip's layout cannot hold back allArrived().
    // ReadChipBytes changes only the flags of bytes it asks for: on an 8051 chip only lowArrived
    // can turn false.
    bool lowArrived = true;
    bool highArrived = true;
    bool extendedArrived = true;

    // Starts at 0 although the flags start true, so after a refused enable it stays 0 while
    // allArrived() still holds. A full read gives 1 on an 8051 chip, otherwise 2, or 3 with the
    // extended byte.
    std::size_t readFromChip = 0; // bytes whose reply arrived

    [[nodiscard]] bool allArrived() const { return lowArrived && highArrived && extendedArrived; }
};

// The value is stored even when no reply was received, so `arrived` must be tested before the
// value is used.
void Take(const link::ByteReply& reply, std::uint8_t& value, bool& arrived, std::size_t& count) {
    value = reply.value;
    arrived = reply.received;
    count += reply.received ? 1 : 0;
}

// In programming mode: low (or single), then high, then extended, as the layout has them.
ChipConfigBytes ReadChipBytes(link::AdapterLink& link, const chips::ChipModel& chip) {
    ChipConfigBytes read;
    Take(link::ReadLowConfigByte(link), read.bytes.low, read.lowArrived, read.readFromChip);
    // The single byte of an 8051 chip travels in `low`; high and extended keep their defaults.
    if (chip.isMcs51()) {
        return read;
    }
    Take(link::ReadHighConfigByte(link), read.bytes.high, read.highArrived, read.readFromChip);
    if (chip.hasExtendedConfigByte()) {
        Take(link::ReadExtendedConfigByte(link), read.bytes.extended, read.extendedArrived,
             read.readFromChip);
    }
    return read;
}

void ShowByte(chips::ConfigField& field, std::uint8_t value) {
    field.text = chips::formatConfigByte(value, chips::ByteDigits::TwoDigits);
}

// Only the bytes that arrived reach the editor.
void ShowChipBytes(const ChipConfigBytes& read, const chips::ChipModel& chip,
                   chips::ConfigEditorState& editor) {
    chips::ConfigControls& controls = editor.controls;
    if (chip.isMcs51()) {
        if (read.lowArrived) {
            chips::DecodeSingleByte(read.bytes.low, controls);
        }
    } else {
        if (read.highArrived) {
            chips::DecodeHighByte(read.bytes.high, controls);
        }
        if (read.lowArrived) {
            chips::DecodeLowByte(read.bytes.low, controls);
        }
        // The layout test is needed beside the flag, which stays true on a chip without an
        // extended byte.
        if (chip.hasExtendedConfigByte() && read.extendedArrived) {
            chips::DecodeExtendedByte(read.bytes.extended, controls);
        }
    }
    // The fields follow the flags alone, without a layout test: a byte the chip lacks counts as
    // arrived and its field shows 0xFF.
    if (read.extendedArrived) {
        ShowByte(editor.extended, read.bytes.extended);
    }
    if (read.lowArrived) {
        ShowByte(editor.low, read.bytes.low);
    }
    if (read.highArrived) {
        ShowByte(editor.high, read.bytes.high);
    }
}

bool ChipBytesMatch(const ChipConfigBytes& read, const chips::ChipModel& chip,
                    const chips::ConfigControls& controls) {
    // Arrival is tested first, since the value left by a lost reply could equal the encoded
    // controls by chance.
    return read.allArrived() && chips::configBytesMatch(read.bytes, chip, controls);
}

} // namespace

OperationResult ReadConfigBytes(link::AdapterLink& link, const chips::ChipModel& chip,
                                chips::ConfigEditorState& editor) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const TransferFailures failures(link);
    report::ReportLine(link.log, lines::kReading);
    ChipConfigBytes read; // every byte 0xFF unless the chip gives another
    const bool enabled = link::ProgrammingEnable(link);
    if (enabled) {
        read = ReadChipBytes(link, chip);
        link::LeaveProgramming(link);
    } else {
        report::ReportEnableFailure(link.log, link.advice);
        link::LeaveProgramming(link);
    }
    // Must come before ShowChipBytes, so that a session cut short by silence leaves the editor as
    // it was.
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    // Runs after a refused enable too: `read` is then untouched, its flags are true, and 0xFF is
    // shown and decoded.
    ShowChipBytes(read, chip, editor);
    // `enabled` has to be tested as well, because allArrived() is also true when nothing was read.
    if (enabled && read.allArrived()) {
        report::ReportLine(link.log, lines::kRead);
    }
    // A lost byte still gives Completed; the caller learns of it from bytesRead and
    // failedTransfers.
    result.status = enabled ? OperationStatus::Completed : OperationStatus::EnableRefused;
    result.bytesRead = read.readFromChip;
    result.failedTransfers = failures.count();
    return result;
}

OperationResult CompareConfigBytes(link::AdapterLink& link, const chips::ChipModel& chip,
                                   const chips::ConfigControls& controls) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const TransferFailures failures(link);
    report::ReportLine(link.log, lines::kComparing);
    const bool enabled = link::ProgrammingEnable(link);
    ChipConfigBytes read;
    if (enabled) {
        read = ReadChipBytes(link, chip);
    }
    // Programming is left whether or not the enable was accepted, and a refusal is reported only
    // once silence is ruled out.
    link::LeaveProgramming(link);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    if (!enabled) {
        report::ReportEnableFailure(link.log, link.advice);
        result.status = OperationStatus::EnableRefused;
        result.failedTransfers = failures.count();
        return result;
    }
    // A lost byte and a differing byte end alike, in the compare error line and its advice.
    const bool matched = ChipBytesMatch(read, chip, controls);
    if (matched) {
        report::ReportLine(link.log, lines::kMatch);
    } else {
        report::ReportLine(link.log, lines::kCompareError);
        if (link.advice != nullptr) {
            for (const std::string& line : link.advice->compareMismatchAdvice(report::Compared::ConfigOrLock)) {
                link.log.append(line);
            }
        } else {
            link.log.append(lines::kSlowDownInSettingsMenu);
        }
    }
    // Completed says only that the compare ran; `matched` holds its outcome.
    result.status = OperationStatus::Completed;
    result.matched = matched;
    result.bytesRead = read.readFromChip;
    result.failedTransfers = failures.count();
    return result;
}

OperationResult WriteConfigBytes(link::AdapterLink& link, const chips::ChipModel& chip,
                                 const chips::ConfigBytes& bytes, ConfigWriteGate* gate) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const TransferFailures failures(link);
    report::ReportLine(link.log, lines::kWriting);
    if (!link::ProgrammingEnable(link)) {
        report::ReportEnableFailure(link.log, link.advice);
        link::LeaveProgramming(link);
        result.status = OperationStatus::EnableRefused;
        result.failedTransfers = failures.count();
        return result;
    }
    // The gate works inside the open session, so programming must be left here too. Silence during
    // the gate takes precedence: Stopped is set only when the adapter still answers.
    if (gate != nullptr && !gate->proceed(link, chip, bytes)) {
        link::LeaveProgramming(link);
        if (!StoppedBySilence(link, failures, result)) {
            result.status = OperationStatus::Stopped;
            result.failedTransfers = failures.count();
        }
        return result;
    }
    bool allWritten = link::WriteLowConfigByte(link, bytes.low);
    if (!chip.isMcs51()) {
        // The write call stands left of && so that it runs even after an earlier failure. With the
        // operands swapped, a failed low byte would keep the high byte from being sent.
        allWritten = link::WriteHighConfigByte(link, bytes.high) && allWritten;
        if (chip.hasExtendedConfigByte()) {
            allWritten = link::WriteExtendedConfigByte(link, bytes.extended) && allWritten;
        }
    }
    link::LeaveProgramming(link);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    // A byte that may not have reached the chip is no completed write: its error line stays.
    if (allWritten) {
        report::ReportLine(link.log, lines::kWritten);
    }
    // Set even when a byte's transfer failed, so WriteConfig still runs its verify in that case.
    result.status = OperationStatus::Completed;
    result.failedTransfers = failures.count();
    return result;
}

OperationResult WriteConfig(link::AdapterLink& link, const chips::ChipModel& chip,
                            const chips::ConfigControls& controls, bool autoVerify, ConfigWriteGate* gate) {
    OperationResult result = WriteConfigBytes(link, chip, chips::encodeConfigBytes(controls, chip), gate);
    // A refused or stopped write skips the compare, leaving `verify` unset by this function.
    if (autoVerify && result.completed()) {
        const OperationResult verify = CompareConfigBytes(link, chip, controls);
        result.verify = verify.status;
        result.matched = verify.matched;
        // Added, not assigned: one failure in the write and two in the compare give 3.
        result.failedTransfers += verify.failedTransfers;
    }
    return result;
}

} // namespace strizh::operations
