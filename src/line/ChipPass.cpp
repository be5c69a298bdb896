/*
 * Carries out a line plan on one chip and gathers its records, the Flash CRC and the cause of a
 * failure. RunChipPass builds a Pass, run() walks the actions in order, and runAction hands each
 * to a handler that calls the operations layer and turns the typed result into an Outcome. The
 * handlers share images_, one image per memory filled from files or reads, and scope_, which
 * follows erases and writes so that later writes and compares can do less. A refused clock guard
 * or a failed signature check ends the pass even under keepGoing.
 */
#include "line/ChipPass.h"

#include "chips/ChipModel.h"
#include "chips/ConfigDescription.h"
#include "chips/ConfigEditor.h"
#include "chips/ConfigField.h"
#include "chips/KnownSignatures.h"
#include "chips/LockEditor.h"
#include "images/HexText.h"
#include "images/ImageFileLines.h"
#include "images/ImageFiles.h"
#include "images/ReplaceFile.h"
#include "line/ClockGuard.h"
#include "line/CompareScope.h"
#include "line/Crc32.h"
#include "line/LineAdvice.h"
#include "line/MismatchRecheck.h"
#include "line/NumberText.h"
#include "line/SerialNumbers.h"
#include "link/Transactions.h"
#include "operations/ChipIdentity.h"
#include "operations/ChipMemoryReads.h"
#include "operations/ConfigOperations.h"
#include "operations/EepromOperations.h"
#include "operations/FlashOperations.h"
#include "operations/LockOperations.h"
#include "operations/RangedCompare.h"
#include "report/ReportBlocks.h"

#include <array>
#include <vector>

namespace strizh::line {
namespace {

using operations::OperationResult;
using operations::OperationStatus;

// What one action came to.
struct Outcome {
    // Starts as a failure, so a handler that returns early without setting it can't pass a chip by
    // accident.
    bool ok = false;
    std::string code;    // for the journal
    std::string failure; // the tool's own line when it failed
    JsonLine details;
    std::string recordNote; // follows the code in the actions text: "(ranges)"
    // Set only by FromResult for a completed compare, and it is what makes recheckMismatch read
    // the address again.
    std::optional<std::uint32_t> firstMismatch; // a compare that found a difference
};

// These names go into the event's status field, apart from the outcome code: a compare that ran to
// its end but found a difference is "completed" here and "mismatch" in the code.
std::string_view StatusName(OperationStatus status) {
    switch (status) {
    case OperationStatus::NotConnected:
        return "not-connected";
    case OperationStatus::Stopped:
        return "stopped";
    case OperationStatus::EnableRefused:
        return "refused";
    case OperationStatus::Completed:
        return "completed";
    case OperationStatus::AdapterSilent:
        return "adapter-silent";
    }
    return "?";
}

// The outcome of an engine operation, from its typed result alone.
Outcome FromResult(const OperationResult& result) {
    Outcome outcome;
    outcome.ok = result.succeeded();
    // The details are filled before the status is judged, so the early returns below still carry
    // the counts and addresses gathered up to the failure.
    outcome.details.add("status", StatusName(result.status))
        .add("failedTransfers", static_cast<std::int64_t>(result.failedTransfers));
    // An operation that compared nothing leaves `matched` empty, and the event then has no such
    // field instead of a misleading false.
    if (result.matched) {
        outcome.details.add("matched", *result.matched);
    }
    if (result.firstMismatch) {
        outcome.details.add("firstMismatch", static_cast<std::int64_t>(*result.firstMismatch));
    }
    if (result.firstUnread) {
        outcome.details.add("firstUnread", static_cast<std::int64_t>(*result.firstUnread));
    }
    if (result.bytesRead > 0) {
        outcome.details.add("bytesRead", static_cast<std::int64_t>(result.bytesRead));
    }
    // An operation that did not complete is named by its status alone; a partial compare result is
    // not turned into a mismatch.
    switch (result.status) {
    case OperationStatus::NotConnected:
        outcome.code = "not-connected";
        outcome.failure = "программатор не подключен";
        return outcome;
    case OperationStatus::Stopped:
        outcome.code = "stopped";
        outcome.failure = "операция остановлена";
        return outcome;
    case OperationStatus::EnableRefused:
        outcome.code = "refused";
        outcome.failure = "микросхема не ответила на разрешение программирования";
        return outcome;
    case OperationStatus::AdapterSilent:
        outcome.code = "adapter-silent";
        outcome.failure = "программатор перестал отвечать";
        return outcome;
    case OperationStatus::Completed:
        break;
    }
    // An empty optional is not equal to false, so operations without a compare don't get here. A
    // difference takes precedence over transfer errors: with both, the code is "mismatch" and the
    // error count stays in the details.
    if (result.matched == false) {
        outcome.firstMismatch = result.firstMismatch;
        outcome.code = "mismatch";
        outcome.failure = "расхождение с микросхемой";
        if (result.firstMismatch) {
            // The address becomes part of the journal code, in the form "mismatch@" followed by
            // the HexAddress text.
            outcome.code += "@" + HexAddress(*result.firstMismatch);
            outcome.failure += " по адресу " + HexAddress(*result.firstMismatch);
        }
    } else if (result.failedTransfers > 0) {
        outcome.code = "transfer-errors";
        outcome.failure = "ошибки обмена с программатором: " + std::to_string(result.failedTransfers);
    } else {
        outcome.code = "ok";
    }
    return outcome;
}

// For steps that return just a bool, with no typed result to draw details from.
Outcome Simple(bool ok, std::string_view failure) {
    Outcome outcome;
    outcome.ok = ok;
    outcome.code = ok ? "ok" : "failed";
    outcome.failure = ok ? std::string() : std::string(failure);
    return outcome;
}

// The state of one pass over one chip. run() is meant to be called once: the images, the CRC, the
// look-alike chips and the cause build up during it and are not reset.
class Pass {
  public:
    // Everything but the serial number is held by reference, so the arguments must outlive the
    // object; plan.chip is dereferenced here and must be set.
    Pass(const LinePlan& plan, const InputImages& inputs, std::optional<std::uint64_t> serial,
         link::AdapterLink& link, LineOutput& output, report::ProgressSink& progress,
         const LowByteWritten& lowByteWritten)
        : plan_(plan), chip_(*plan.chip), inputs_(inputs), serial_(serial), link_(link), output_(output),
          progress_(progress), scope_(plan.verifyMode), lowByteWritten_(lowByteWritten) {}

    // Gives each planned action a record, also those that did not run, so the journal shows where
    // the pass stopped. One failure makes the whole result failed, even when later actions
    // succeed.
    PassResult run() {
        PassResult result;
        result.passed = true;
        // A plan that needs no clock guard counts as guarded from the start, which keeps the test
        // in the loop to one flag.
        bool clockGuarded = !GuardsClock(plan_);
        for (std::size_t i = 0; i < plan_.actions.size(); ++i) {
            const PlannedAction& action = plan_.actions[i];
            // With keepGoing the actions after an ordinary failure still run; without it they are
            // only recorded as skipped.
            if (!result.passed && !plan_.keepGoing) {
                result.records.push_back({action.kind, false, "skipped", {}});
                continue;
            }
            // The guard waits for the first action that changes the chip, so a plan that only
            // reads never runs it. The flag is set before the call, so it runs once per pass.
            if (!clockGuarded && ChangesChip(action.kind)) {
                clockGuarded = true;
                if (!guardClock(result)) {
                    // Nothing may be written to a chip whose clock setting would lock it out.
                    for (std::size_t j = i; j < plan_.actions.size(); ++j) {
                        result.records.push_back({plan_.actions[j].kind, false, "skipped", {}});
                    }
                    break;
                }
            }
            JsonLine start;
            if (!action.path.empty()) {
                start.add("file", action.path);
            }
            output_.notice("[" + std::to_string(i + 1) + "/" + std::to_string(plan_.actions.size()) + "] " +
                           std::string(ActionName(action.kind)) +
                           (action.path.empty() ? "" : " " + action.path));
            output_.beginAction(ActionName(action.kind), start);
            Outcome outcome = runAction(i, action);
            const std::string failure =
                outcome.ok ? std::string() : std::string(ActionName(action.kind)) + ": " + outcome.failure;
            output_.endAction(outcome.ok, outcome.details.add("outcome", outcome.code), failure);
            // The note is joined to the code here, so a ranged compare that passed is recorded as
            // "ok(ranges)", while the event above carries the plain "ok".
            result.records.push_back({action.kind, outcome.ok, outcome.code + outcome.recordNote, {}});
            result.passed = result.passed && outcome.ok;
            // Called only after a successful write, since only then may the chip run from another
            // clock; the text it returns follows this action's record in the journal.
            if (action.kind == ActionKind::WriteConfig && outcome.ok && lowByteWritten_ && !chip_.isMcs51()) {
                // The new clock setting takes effect at the next programming enable.
                result.records.back().after = lowByteWritten_(writtenLow_);
            }
            // Stops the pass regardless of keepGoing. Under --force checkSignature returns ok, so
            // a forced mismatch doesn't come here.
            if (!outcome.ok &&
                (action.kind == ActionKind::CheckSignature || action.kind == ActionKind::CheckChip)) {
                // Nothing may be written to a chip that is not the one the files were made for.
                for (std::size_t j = i + 1; j < plan_.actions.size(); ++j) {
                    result.records.push_back({plan_.actions[j].kind, false, "skipped", {}});
                }
                break;
            }
        }
        // Empty unless the pass reached a Flash write; set even when that write failed.
        result.flashCrc = flashCrc_;
        result.cause = cause_;
        return result;
    }

  private:
    // The enumerator's value is the index, so Memory must stay within 0 to 2 as long as images_
    // has three elements.
    images::MemoryImage& image(Memory memory) { return images_[static_cast<std::size_t>(memory)]; }

    // Decides when the clock guard is due. A new action that alters the chip must be added here,
    // or it would run ahead of the guard.
    static bool ChangesChip(ActionKind kind) {
        return kind == ActionKind::Erase || IsWrite(kind) || kind == ActionKind::WriteConfig ||
               kind == ActionKind::WriteLock;
    }

    // The clock guard, once before the pass first erases or writes; false when it refused.
    bool guardClock(PassResult& result) {
        output_.beginAction(ActionName(ActionKind::CheckClock));
        const ClockGuardOutcome guard = GuardClockChanges(plan_, link_, output_);
        output_.endAction(!guard.refused, JsonLine().add("outcome", guard.code),
                          guard.refused ? std::string(ActionName(ActionKind::CheckClock)) + ": " + guard.failure
                                        : std::string());
        // The guard gets its own record ahead of the action that called for it, although it is not
        // an action of the plan's list at that point.
        result.records.push_back({ActionKind::CheckClock, !guard.refused, guard.code, {}});
        result.passed = result.passed && !guard.refused;
        return !guard.refused;
    }

    // A write or a verify with a file starts from the file's image, numbered when its memory
    // carries the serial number.
    void takeInput(std::size_t index, Memory memory) {
        // Without a file the memory's image stays as an earlier action of this pass left it, so a
        // read can feed a later write or verify.
        if (!inputs_.byAction[index]) {
            return;
        }
        // The assignment comes before the number is placed: the other way round the file's bytes
        // would overwrite the serial number.
        image(memory) = *inputs_.byAction[index];
        if (serial_ && plan_.serial && plan_.serialMemory == memory) {
            line::PutSerial(image(memory), *plan_.serial, *serial_);
        }
    }

    // The one place where an action kind meets its handler. `memory` is empty for configuration,
    // lock, signature and reset actions, so only the cases for Flash, EEPROM and user page
    // dereference it.
    Outcome runAction(std::size_t index, const PlannedAction& action) {
        const std::optional<Memory> memory = MemoryOf(action.kind);
        // Reads are left out because their image is filled from the chip.
        if (memory && !IsRead(action.kind)) {
            takeInput(index, *memory);
        }
        switch (action.kind) {
        case ActionKind::Erase:
            return erase();
        case ActionKind::WriteFlash: {
            // Asked before wrote() is noted: afterwards the scope would count this very write and
            // the Flash would no longer pass as erased.
            const bool erased = scope_.flashStillErased();
            scope_.wrote(Memory::Flash, imageBytes(Memory::Flash));
            return writeFlash(erased);
        }
        case ActionKind::WriteEeprom:
        case ActionKind::WriteUserPage: {
            // Same order as for the Flash: the question about the erase comes before the write is
            // noted.
            const bool erased = eepromErasedForWrite(index, *memory);
            scope_.wrote(*memory, imageBytes(*memory));
            return writeEeprom(*memory, erased);
        }
        case ActionKind::VerifyFlash:
        case ActionKind::VerifyEeprom:
        case ActionKind::VerifyUserPage:
            // The compare runs and leaves programming first; its outcome then goes through the
            // recheck, which returns it unchanged when there was no difference.
            return recheckMismatch(*memory, verify(*memory));
        case ActionKind::ReadFlash:
        case ActionKind::ReadEeprom:
        case ActionKind::ReadUserPage:
            return read(action, *memory);
        case ActionKind::ReadConfig:
            return readConfig();
        case ActionKind::WriteConfig:
            if (action.configFromFile) {
                // The operator sees what the bytes of the file mean before they reach the chip.
                link_.log.append("Конфигурационные байты из файла:");
                for (const std::string& line : chips::DescribeConfigBytes(*action.config, chip_)) {
                    link_.log.append(line);
                }
            }
            // Noted before the write runs, so the scope knows of it even when the write fails
            // halfway.
            scope_.wroteConfig();
            return writeConfig(*action.config);
        case ActionKind::VerifyConfig:
            // Compares by way of the same editor controls that writeConfig encodes from, so a bit
            // those controls can't express is handled alike in both.
            return FromResult(operations::CompareConfigBytes(link_, chip_, controlsFor(*action.config)));
        case ActionKind::ReadLock:
            return readLock();
        case ActionKind::WriteLock:
            return writeLock(*action.lock);
        case ActionKind::VerifyLock:
            return FromResult(operations::CompareLock(link_, chip_, selectionFor(*action.lock)));
        case ActionKind::Signature:
            return signature();
        case ActionKind::Reset:
            // A failed reset has only the adapter's yes or no behind it, hence the fixed text.
            return Simple(link::ResetTarget(link_), "сброс не прошёл");
        case ActionKind::CheckSignature:
            return checkSignature();
        case ActionKind::CheckChip:
            return checkChip();
        case ActionKind::Program:
        case ActionKind::CheckClock:
            break; // expanded into its steps before any chip is touched; run by the pass itself
        }
        return Simple(false, "неизвестное действие");
    }

    Outcome erase() {
        Outcome outcome = FromResult(operations::EraseChip(link_, chip_, progress_, button_));
        if (outcome.ok) {
            scope_.erased();
        } else {
            // After a failed erase the chip may be erased in part, so nothing known about its
            // contents can be kept.
            scope_.forget();
        }
        return outcome;
    }

    // The addresses the image's file held data for, and the serial number's where it was placed.
    images::AddressRanges imageBytes(Memory memory) {
        // Tells the scope and the ranged compare which bytes matter. The serial number is added
        // because it may lie at addresses the file holds no data for, which would otherwise go
        // uncompared.
        images::AddressRanges bytes = image(memory).fileData();
        if (serial_ && plan_.serial && plan_.serialMemory == memory) {
            // The range is given as start and end past the last byte: address 0x10 with length 4
            // gives 0x10 and 0x14. The sum is made in 64 bits, so a number ending at the top of a
            // 32-bit address space doesn't wrap to 0.
            bytes.add(plan_.serial->address, std::uint64_t{plan_.serial->address} +
                                                 static_cast<std::uint64_t>(plan_.serial->length));
        }
        return bytes;
    }

    // Lets the scope choose between a whole and a ranged compare, then runs the Flash or the
    // EEPROM variant; the user page goes the EEPROM way with a flag. Both paths share the
    // look-alike judgement and record in the details which compare was made.
    Outcome verify(Memory memory) {
        const bool userPage = memory == Memory::UserPage;
        const images::AddressRanges bytes = imageBytes(memory);
        // The question whether an erase empties the EEPROM goes to the chip over the link, so it
        // is passed as a function and costs nothing when choose() doesn't call it.
        const CompareScope::Compare compare =
            scope_.choose(memory, bytes, [this] { return operations::ChipEraseEmptiesEeprom(link_, chip_); });
        if (compare == CompareScope::Compare::Whole) {
            const OperationResult whole =
                memory == Memory::Flash
                    ? operations::CompareFlash(link_, chip_, image(memory), progress_, button_)
                    : operations::CompareEeprom(link_, chip_, userPage, image(memory), progress_, button_);
            Outcome outcome = FromResult(whole);
            outcome.details.add("compare", "whole");
            judgeLookAlike(memory, whole, outcome);
            if (whole.completed()) {
                output_.notice("сравнивалась вся память");
            }
            return outcome;
        }
        const operations::RangedCompareResult ranged =
            memory == Memory::Flash
                ? operations::CompareFlashRanges(link_, chip_, image(memory), bytes, progress_, button_)
                : operations::CompareEepromRanges(link_, chip_, userPage, image(memory), bytes, progress_,
                                                  button_);
        Outcome outcome = FromResult(ranged.result);
        judgeLookAlike(memory, ranged.result, outcome);
        const auto blocksRead = static_cast<std::int64_t>(ranged.blocksRead.size());
        // blocksRead against blocks shows how much of the memory the compare covered, so a passed
        // ranged compare isn't taken for proof about the rest.
        outcome.details.add("compare", "ranges")
            .add("bytesCompared", static_cast<std::int64_t>(ranged.bytesCompared))
            .add("blocksRead", blocksRead)
            .add("blocks", static_cast<std::int64_t>(ranged.memoryBlocks));
        // Only a pass is marked: a mismatch names its address and needs no note on the scope.
        if (outcome.ok) {
            outcome.recordNote = "(ranges)";
        }
        if (ranged.result.completed()) {
            output_.notice("сравнивались только данные файла: " + BytesText(ranged.bytesCompared) +
                           ", прочитано блоков " + std::to_string(blocksRead) + " из " +
                           std::to_string(ranged.memoryBlocks));
        }
        return outcome;
    }

    // A difference is read again at the slowest ISP clock before a slower clock is advised.
    Outcome recheckMismatch(Memory memory, Outcome outcome) {
        // Without a difference there is nothing to read again, and with a silent or vanished
        // adapter another read would only fail in its turn.
        if (!outcome.firstMismatch || link_.silent || link_.deviceGone) {
            return outcome;
        }
        // On a chip without a user page the recheck reads the EEPROM instead, while the expected
        // value still comes from the image of the memory that was asked for.
        const Memory read = memory == Memory::UserPage && !chip_.hasUserPage() ? Memory::Eeprom : memory;
        const MismatchRecheck recheck =
            RecheckMismatch(link_, chip_, read, image(memory), *outcome.firstMismatch);
        link_.log.append(recheck.line);
        switch (recheck.cause) {
        // The recheck explains the failure but doesn't lift it: ok and the code stay, and only the
        // reason is added to the text and the cause to the details.
        case MismatchCause::CellDoesNotHold:
            outcome.details.add("cause", "cell");
            outcome.failure += ": " + recheck.reason;
            break;
        case MismatchCause::IspClock:
            outcome.details.add("cause", "isp-clock");
            outcome.failure += ": " + recheck.reason;
            break;
        // The second read gave no answer, so no cause is claimed; its line in the log is all that
        // remains.
        case MismatchCause::NotRead:
            break;
        }
        return outcome;
    }

    // A chip whose signature another catalogue chip shares is told apart by what this run's erase
    // left: at a differing address the write did not touch, the other chip's erased value.
    void judgeLookAlike(Memory memory, const OperationResult& compare, Outcome& outcome) {
        // Applies only where an erased value can tell chips apart: checkChip found others with
        // this signature, a Flash compare differed at a known address, and this run erased the
        // chip.
        if (lookAlikes_.empty() || memory != Memory::Flash || compare.matched != false ||
            !compare.firstMismatch || !scope_.erasedInRun()) {
            return;
        }
        const std::uint32_t address = *compare.firstMismatch;
        // Only an address where the image holds this chip's own erased value is of use: there a
        // differing byte can be what the erase left, and not a failed write.
        if (image(memory).cellText(address) != images::FormatHexByte(chip_.blankByte)) {
            return;
        }
        // Whole blocks are read, so the address is turned into a block number: with blocks of 128
        // bytes, address 421 lies in block 3, which spans 384 to 511.
        const int block[] = {static_cast<int>(address) / operations::FlashBlockBytes(chip_)};
        // The read needs programming mode, and every way out from here leaves it again, the
        // refused enable included, so the target isn't left held.
        if (!link::ProgrammingEnable(link_)) {
            link::LeaveProgramming(link_);
            return;
        }
        report::ProgressSink& quiet = noProgress_;
        const operations::ChipBytes read = operations::ReadFlashBlocks(link_, chip_, block, quiet);
        link::LeaveProgramming(link_);
        // A byte that did not arrive proves nothing, and the outcome stays the plain mismatch.
        if (!read.received(address)) {
            return;
        }
        const std::uint8_t held = read.bytes[address];
        for (const chips::ChipModel* other : lookAlikes_) {
            // A look-alike with the same erased value can't be told from the selected chip this
            // way and is passed over. With FF for the selected chip and 00 for the other, a held
            // 00 names the other.
            if (other->blankByte != chip_.blankByte && held == other->blankByte) {
                // Replaces the mismatch code and text, since a wrong chip explains the difference
                // better than a bad cell or clock; firstMismatch stays, so the recheck still
                // follows.
                outcome.code = "other-chip@" + HexAddress(address);
                outcome.failure = "другая микросхема: после стирания по адресу " + HexAddress(address) +
                                  " байт " + images::FormatHexByte(held) + " — стёртое значение " +
                                  std::string(other->listText) + ", а не " + std::string(chip_.listText) +
                                  " (сигнатура у них одна)";
                cause_ = kOtherChip;
                return;
            }
        }
    }

    // `erased`: the Flash holds only the erased value, so its pages of that value need not go out.
    Outcome writeFlash(bool erased) {
        images::MemoryImage& flash = image(Memory::Flash);
        // The buffer spans the whole Flash, so the CRC covers every address, the ones the file
        // leaves out too, and two files with equal contents but different layout give the same
        // value.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(chip_.flashBytes));
        flash.copyBytes(0, bytes);
        // Taken before the write, from the image with the serial number already in it, so it
        // differs from chip to chip when the number lies in the Flash.
        flashCrc_ = line::Crc32(bytes);
        // Erase and verify are switched off because they are actions of their own in the plan,
        // with their own records and their own choice of compare.
        const operations::FlashWriteSwitches switches{
            .eraseFirst = false, .verifyAfter = false, .imageWindowVisible = true, .skipErasedPages = erased};
        return FromResult(operations::WriteFlash(link_, chip_, flash, image(Memory::Eeprom), switches,
                                                 progress_, {button_, button_, button_}));
    }

    // The EEPROM write need not read the chip first when this run's erase emptied the EEPROM and
    // the next action on it is a whole compare: a byte the erase left behind is not written over,
    // and that compare finds it.
    bool eepromErasedForWrite(std::size_t index, Memory memory) {
        // The shortcut is for the EEPROM alone; under Ranges the compare would not cover bytes
        // outside the file, so a leftover there would go unseen.
        if (memory != Memory::Eeprom || chip_.isMcs51() || plan_.verifyMode != VerifyMode::Whole) {
            return false;
        }
        bool compareNext = false;
        // Only the next action on the EEPROM counts; those on other memories are stepped over. For
        // write-eeprom, verify-flash, verify-eeprom the answer is true; with a second write-eeprom
        // before the verify it is false for the first.
        for (std::size_t i = index + 1; i < plan_.actions.size(); ++i) {
            if (MemoryOf(plan_.actions[i].kind) == Memory::Eeprom) {
                compareNext = plan_.actions[i].kind == ActionKind::VerifyEeprom;
                break;
            }
        }
        // The look-ahead is tested first, so the chip is not asked about its erase when no compare
        // follows.
        return compareNext && scope_.erasedSinceWritten(memory, [this] {
            return operations::ChipEraseEmptiesEeprom(link_, chip_);
        });
    }

    // Serves both the EEPROM and the user page; `erased` is false for the latter, as
    // eepromErasedForWrite refuses it.
    Outcome writeEeprom(Memory memory, bool erased) {
        const operations::EepromWriteSwitches switches{.userPage = memory == Memory::UserPage,
                                                       .verifyAfter = false,
                                                       .imageWindowVisible = true,
                                                       .chipErased = erased};
        return FromResult(operations::WriteEeprom(link_, chip_, image(memory), image(Memory::Flash), switches,
                                                  progress_, {button_, button_}));
    }

    // Reads into the pass's image and saves it as Intel HEX or as raw bytes. The image stays in
    // images_, where a later verify without a file can use it.
    Outcome read(const PlannedAction& action, Memory memory) {
        images::MemoryImage& target = image(memory);
        const bool userPage = memory == Memory::UserPage;
        const OperationResult result =
            memory == Memory::Flash
                ? operations::ReadFlash(link_, chip_, target, progress_, button_)
                : operations::ReadEeprom(link_, chip_, userPage, target, progress_, button_);
        Outcome outcome = FromResult(result);
        if (!outcome.ok) {
            // A file that does not hold the chip's contents would be worse than none.
            outcome.failure += "; файл " + action.path + " не записан";
            return outcome;
        }
        const images::ImageKind kind =
            memory == Memory::Flash ? images::ImageKind::Flash : images::ImageKind::Eeprom;
        bool saved = false;
        if (action.output == OutputFormat::IntelHex) {
            saved = images::SaveImageFile(target, kind, chip_, userPage, action.path, link_.log).status ==
                    images::SaveStatus::Saved;
        } else {
            // The raw file is as long as the memory's capacity, so the offset in the file equals
            // the address on the chip.
            std::vector<std::uint8_t> bytes(
                static_cast<std::size_t>(images::ImageCapacity(kind, chip_, userPage)));
            target.copyBytes(0, bytes);
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // Goes through the file replacement helper instead of writing in place, and its error
            // code decides both the log line and the outcome.
            const std::error_code error = images::ReplaceFileContents(action.path, text);
            saved = !error;
            report::ReportLine(link_.log, saved ? images::SavedLine(action.path)
                                                : images::UnsavedFileLine(action.path, error));
        }
        if (!saved) {
            // The chip was read without fault, but the action exists to produce the file, so the
            // outcome is turned into a failure.
            outcome.ok = false;
            outcome.code = "file-error";
            outcome.failure = "не удалось записать файл " + action.path;
        }
        outcome.details.add("file", action.path);
        return outcome;
    }

    // Turns raw bytes into the editor's controls, the form the write and the compare take. It
    // starts from the chip's initial editor state, so whatever the bytes don't settle keeps that
    // state's value.
    chips::ConfigControls controlsFor(const chips::ConfigBytes& bytes) const {
        chips::ConfigEditorState editor = chips::InitialConfigEditor(chip_);
        chips::decodeConfigBytes(bytes, chip_, editor.controls);
        return editor.controls;
    }

    // The operation reports through the editor's text fields, so the bytes are parsed back from
    // them, and only after a success: otherwise the fields may not hold what the chip has.
    Outcome readConfig() {
        chips::ConfigEditorState editor = chips::InitialConfigEditor(chip_);
        Outcome outcome = FromResult(operations::ReadConfigBytes(link_, chip_, editor));
        if (outcome.ok) {
            // The fields show what the chip returned.
            chips::ConfigBytes bytes;
            bytes.low = chips::parseConfigField(editor.low.text).value;
            bytes.high = chips::parseConfigField(editor.high.text).value;
            bytes.extended = chips::parseConfigField(editor.extended.text).value;
            const std::string text = ConfigValuesText(bytes, chip_);
            outcome.details.add("config", text);
            output_.data("config: " + text);
        }
        return outcome;
    }

    Outcome writeConfig(const chips::ConfigBytes& wanted) {
        const chips::ConfigControls controls = controlsFor(wanted);
        // Encodes the controls back to learn what will really go out, since the trip through the
        // controls can change bits; the notice below tells the operator when it did.
        const chips::ConfigBytes written = chips::encodeConfigBytes(controls, chip_);
        if (written != wanted) {
            // The editor cannot express every bit (the window writes high bit 5 as 0, the 8051 bit 0
            // as 0, ...): the chip gets what the window would write for these values.
            output_.notice("записываются " + ConfigValuesText(written, chip_) +
                           " (как записало бы окно для " + ConfigValuesText(wanted, chip_) + ")");
        }
        Outcome outcome = FromResult(operations::WriteConfig(link_, chip_, controls, false));
        // The details show the bytes as encoded, not as planned, so the event matches what was
        // sent.
        outcome.details.add("config", ConfigValuesText(written, chip_));
        // Kept for run(), which hands it to lowByteWritten_ and only after checking that the write
        // succeeded.
        writtenLow_ = written.low;
        return outcome;
    }

    // Takes the lock byte apart by chip family; writing and verifying share it, so both work from
    // the same selection.
    chips::LockSelection selectionFor(std::uint8_t value) const {
        chips::LockSelection selection;
        chips::ApplyLockByte(chip_.family, value, selection);
        return selection;
    }

    Outcome readLock() {
        // A fresh editor serves each call: the read leaves the text in editor.display, and nothing
        // carries over to a later write.
        chips::LockEditorState editor;
        Outcome outcome = FromResult(operations::ReadLock(link_, chip_, editor));
        if (outcome.ok) {
            outcome.details.add("lock", editor.display);
            output_.data("lock: " + editor.display);
        }
        return outcome;
    }

    Outcome writeLock(std::uint8_t value) {
        chips::LockEditorState editor;
        editor.selection = selectionFor(value);
        // The operation takes its permission from the editor state, which in the window belongs to
        // the user; here the plan has already asked for the write.
        editor.writeEnabled = true;
        const OperationResult result = operations::WriteLock(link_, chip_, editor, false);
        // The lock write leaves the target in programming mode; the window's next operation takes it
        // out. Here there may be no next operation, and a target held in programming mode does not run.
        if (result.status != OperationStatus::NotConnected) {
            link::LeaveProgramming(link_);
        }
        Outcome outcome = FromResult(result);
        outcome.details.add("lock", chips::LockValueText(chips::LockValue(chip_.family, editor.selection)));
        return outcome;
    }

    // Reads and shows the signature without judging it; the checks against an expected value or
    // the catalogue are separate actions.
    Outcome signature() {
        const operations::SignatureRead read = operations::ReadChipSignature(link_);
        if (read.result.status == OperationStatus::EnableRefused) {
            report::ReportEnableFailure(link_.log, link_.advice);
        }
        Outcome outcome = FromResult(read.result);
        if (read.result.completed()) {
            std::string text;
            for (const std::uint8_t byte : read.signature) {
                text += text.empty() ? "" : " ";
                text += read.received ? images::FormatHexByte(byte) : std::string("??");
            }
            outcome.details.add("signature", text);
            if (outcome.ok) {
                output_.data("signature: " + text);
            }
            adviseOnBlankSignature(read);
        }
        return outcome;
    }

    // A chip that does not listen reads 00 00 00 or FF FF FF: the line says why it may be.
    void adviseOnBlankSignature(const operations::SignatureRead& read) {
        // Advice needs bytes that did arrive and a link that carries advice; without either the
        // log stays as it is.
        if (!read.received || link_.advice == nullptr) {
            return;
        }
        for (const std::string& line : BlankSignatureLines(read.signature, *link_.advice)) {
            link_.log.append(line);
        }
    }

    // Upper bound on nothing but layout: the bytes are joined by single spaces, the same form
    // signature() prints, so expected and actual values can be compared by eye.
    static std::string SignatureText(const operations::Signature& signature) {
        std::string text;
        for (const std::uint8_t byte : signature) {
            text += text.empty() ? "" : " ";
            text += images::FormatHexByte(byte);
        }
        return text;
    }

    // The chip's signature against the one expected, before anything is written.
    Outcome checkSignature() {
        // The plan must hold an expected signature whenever it holds this action, as it is
        // dereferenced without a test.
        const std::string expected = SignatureText(*plan_.expectedSignature);
        const operations::SignatureRead read = operations::ReadChipSignature(link_);
        Outcome outcome;
        outcome.details.add("expected", expected);
        std::string line;
        // A read that completed but brought no bytes counts as no answer, and the journal keeps it
        // apart from a missing adapter.
        if (!read.result.completed() || !read.received) {
            outcome.code =
                read.result.status == OperationStatus::NotConnected ? "not-connected" : "no-answer";
            outcome.failure = "микросхема не ответила на чтение сигнатуры (ожидалась " + expected + ")";
            line = "Микросхема не ответила на чтение сигнатуры; ожидалась сигнатура " + expected + " (" +
                   plan_.signatureSource + ")";
        } else {
            const std::string actual = SignatureText(read.signature);
            outcome.details.add("signature", actual);
            if (read.signature == *plan_.expectedSignature) {
                outcome.ok = true;
                outcome.code = "ok";
                report::ReportLine(link_.log, "Сигнатура микросхемы " + actual + " совпадает с ожидаемой");
                return outcome;
            }
            adviseOnBlankSignature(read);
            outcome.code = "mismatch";
            outcome.failure = "сигнатура микросхемы " + actual + ", а ожидалась " + expected;
            line = "Сигнатура микросхемы " + actual + " не совпадает с ожидаемой " + expected + " (" +
                   plan_.signatureSource + ")";
        }
        // Force turns a failure into a pass but leaves a trace: the code becomes "mismatch-forced"
        // or "no-answer-forced", and the log says why the work went on.
        if (plan_.force) {
            report::ReportLine(link_.log, line + "; продолжение по --force");
            outcome.ok = true;
            outcome.code += "-forced";
            outcome.failure.clear();
        } else {
            report::ReportLine(link_.log, line + "; ничего не записано");
        }
        return outcome;
    }

    // The cause a line names when a chip fails its check, or is found to be another chip.
    static constexpr std::string_view kOtherChip = "другая микросхема";
    static constexpr std::string_view kNoAnswer = "нет ответа";

    // Adds the revision where the catalogue tells it, since the same chip may be listed with a
    // signature for each revision.
    static std::string ChipName(const chips::KnownSignature& known) {
        std::string name(chips::chipAt(known.chipIndex).listText);
        if (known.revision == chips::Revision::Revised) {
            name += " (новая ревизия)";
        } else if (known.revision == chips::Revision::Older) {
            name += " (старая ревизия)";
        }
        return name;
    }

    static std::string ChipNames(const std::vector<chips::KnownSignature>& owners) {
        std::string names;
        for (std::size_t i = 0; i < owners.size(); ++i) {
            // The last name is joined by "или", the earlier ones by commas: one name stands alone,
            // two give "A или B", three "A, B или C".
            names += (i == 0 ? "" : i + 1 == owners.size() ? " или " : ", ") + ChipName(owners[i]);
        }
        return names;
    }

    // Words a refusal the same way for each cause: the text for the record, the cause for the line
    // and the log entry. The caller sets the code and must pass an outcome that is still not ok.
    Outcome refuseChip(Outcome outcome, std::string_view cause, const std::string& detail,
                       const std::string& line) {
        outcome.failure = std::string(cause) + ": " + detail;
        cause_ = std::string(cause);
        report::ReportLine(link_.log, line + "; ничего не записано");
        return outcome;
    }

    // The chip's signature against the catalogue, before anything is written: a socket whose lines
    // read all zeros or all ones holds no answering chip, and another chip's signature is another
    // chip. Bytes that only the selected chip, or no catalogue chip, reports go on.
    Outcome checkChip() {
        const operations::SignatureRead read = operations::ReadChipSignature(link_);
        Outcome outcome;
        if (!read.result.completed() || !read.received) {
            outcome.code =
                read.result.status == OperationStatus::NotConnected ? "not-connected" : "no-answer";
            outcome = refuseChip(std::move(outcome), kNoAnswer, "микросхема не ответила на чтение сигнатуры",
                                 "Микросхема не ответила на чтение сигнатуры");
            // Comes after the refusal, so the log first says that nothing was written and then
            // gives the hints on the failed enable.
            if (read.result.status == OperationStatus::EnableRefused) {
                report::ReportEnableFailure(link_.log);
            }
            return outcome;
        }
        const std::string actual = SignatureText(read.signature);
        outcome.details.add("signature", actual);
        // Judged against the selected chip's index, because one signature can belong to several
        // catalogue chips and the selected one may be among them.
        const chips::SignatureJudgement judgement = chips::JudgeSignature(read.signature, chip_.index);
        switch (judgement.fit) {
        case chips::SignatureFit::NoAnswer:
            outcome.code = "no-answer";
            return refuseChip(std::move(outcome), kNoAnswer, "сигнатура " + actual,
                              "Сигнатура микросхемы " + actual + ": микросхема не отвечает");
        case chips::SignatureFit::OtherChip:
            outcome.code = "other-chip";
            return refuseChip(std::move(outcome), kOtherChip,
                              "сигнатура " + actual + " у " + ChipNames(judgement.owners) + ", а выбрана " +
                                  std::string(chip_.listText),
                              "Сигнатура микросхемы " + actual + " — это " + ChipNames(judgement.owners) +
                                  ", а выбрана " + std::string(chip_.listText));
        case chips::SignatureFit::Fits:
            break;
        }
        outcome.ok = true;
        outcome.code = "ok";
        // With no owner in the catalogue the line ends after the bytes; the chip passes, and the
        // operator can see that its signature is unlisted.
        report::ReportLine(link_.log,
                           "Сигнатура микросхемы " + actual +
                               (judgement.owners.empty() ? "" : ": " + ChipNames(judgement.owners)));
        // A shared signature can't settle which chip is in the socket. The others are kept for
        // judgeLookAlike, which may tell them apart after the erase; the selected chip itself is
        // left out.
        if (judgement.shared()) {
            for (const chips::KnownSignature& known : judgement.owners) {
                if (known.chipIndex != chip_.index) {
                    lookAlikes_.push_back(&chips::chipAt(known.chipIndex));
                }
            }
        }
        return outcome;
    }

    const LinePlan& plan_;
    const chips::ChipModel& chip_;
    const InputImages& inputs_;
    std::optional<std::uint64_t> serial_;
    link::AdapterLink& link_;
    LineOutput& output_;
    report::ProgressSink& progress_;
    // Indexed by Memory through image(). It lasts for the whole pass, so what one action loads or
    // reads is there for the next.
    std::array<images::MemoryImage, 3> images_;
    operations::NoButton button_; // the window disables its buttons; here there are none
    // Optional, so that a pass without a Flash write differs from one whose CRC happens to be 0.
    std::optional<std::uint32_t> flashCrc_;
    CompareScope scope_;
    const LowByteWritten& lowByteWritten_;
    // The byte as sent by the last writeConfig; it means nothing until a configuration write has
    // succeeded.
    std::uint8_t writtenLow_ = 0xFF;
    std::vector<const chips::ChipModel*> lookAlikes_; // other chips with the signature just read
    // Set by a refused chip check or a look-alike verdict; empty after other failures, whose
    // reason is in their records.
    std::string cause_;
    report::NoProgress noProgress_;
};

} // namespace

// Joins the records into one line, with the text after a record as an item of its own:
// "write-config=ok;isp=1M(auto);verify-flash=ok(ranges)".
std::string RecordsText(const std::vector<ActionRecord>& records) {
    std::string text;
    for (const ActionRecord& record : records) {
        text += text.empty() ? "" : ";";
        text += std::string(ActionName(record.kind)) + "=" + record.outcome;
        text += record.after.empty() ? "" : ";" + record.after;
    }
    return text;
}

PassResult RunChipPass(const LinePlan& plan, const InputImages& inputs, std::optional<std::uint64_t> serial,
                       link::AdapterLink& link, LineOutput& output, report::ProgressSink& progress,
                       const LowByteWritten& lowByteWritten) {
    // Each chip gets a new Pass, so images, erase knowledge and look-alikes from the previous chip
    // can't reach this one.
    return Pass(plan, inputs, serial, link, output, progress, lowByteWritten).run();
}

} // namespace strizh::line
