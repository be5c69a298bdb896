/*
 * Checks a request against the chosen chip and fills a LinePlan from it, stopping at the first
 * fault with a message for the user. PlanChip sets the chip pointer that PlanActions dereferences,
 * and PlanRecords sets the journal and database that the serial number check reads, so the order
 * of the calls matters. ActionChecker walks the actions in their stated order and remembers images
 * and values, which lets a later action leave out its argument. A plan is filled as the checks go,
 * so after a message it may be half done.
 */
#include "line/PlanChecks.h"

#include "images/ImageFiles.h"
#include "line/AutoClocks.h"
#include "line/NamesAndValues.h"
#include "line/PlanValues.h"

namespace strizh::line {
namespace {

std::string Option(ActionKind kind) {
    return "--" + std::string(ActionName(kind));
}

// The size test keeps size() - 4 from wrapping on short paths. Folding makes "dump.BIN" count too.
bool EndsWithBin(std::string_view path) {
    return path.size() >= 4 && FoldCase(path.substr(path.size() - 4)) == ".bin";
}

std::string_view MemoryName(Memory memory) {
    switch (memory) {
    case Memory::Flash:
        return "flash";
    case Memory::Eeprom:
        return "eeprom";
    case Memory::UserPage:
        return "userpage";
    }
    return "flash";
}

// The 0 after the switch means that no serial number fits a memory it does not know.
int Capacity(Memory memory, const chips::ChipModel& chip) {
    switch (memory) {
    case Memory::Flash:
        return chip.flashBytes;
    case Memory::Eeprom:
        return chip.eepromBytes;
    case Memory::UserPage:
        return chip.userPageBytes;
    }
    return 0;
}

// Checks one action against the chip and what ran before it; fills in what it needs.
class ActionChecker {
  public:
    // Both references are kept, so the chip and the error text must outlive the checker.
    ActionChecker(const chips::ChipModel& chip, std::string& error) : chip_(chip), error_(error) {}

    // Returns the planned action, or nullopt with the reason in error_. Kinds for which MemoryOf
    // names a memory are finished in the first half; ELF programming, configuration and lock bytes
    // go through the switch. Checks depend on the calls made before, so one checker must see all
    // actions of a plan in order.
    std::optional<PlannedAction> check(const ActionRequest& request) {
        PlannedAction action;
        action.kind = request.kind;
        const std::optional<Memory> memory = MemoryOf(request.kind);
        // Comes before the path checks, so a chip without a user page is named as the cause
        // whatever file was given.
        if (memory == Memory::UserPage && !chip_.hasUserPage()) {
            return fail(Option(request.kind) + ": у микросхемы " + std::string(chip_.listText) +
                        " нет массива пользователя");
        }
        if (memory) {
            action.path = request.argument;
            // A verify may omit its file only when an earlier action in the plan dealt with the
            // same memory.
            if (IsVerify(request.kind) && action.path.empty() && !imageKnown_[Index(*memory)]) {
                return fail(Option(request.kind) + " без файла сравнивает с образом предыдущей записи, "
                                                   "а её нет: укажите файл");
            }
            // A read names a file to be made, so there is no content to recognise yet. For the
            // other kinds the format must be known now, before any chip is touched. User page
            // files are judged by the EEPROM rules.
            if (!IsRead(request.kind) && !action.path.empty()) {
                const images::ImageKind kind =
                    *memory == Memory::Flash ? images::ImageKind::Flash : images::ImageKind::Eeprom;
                if (images::ContentFormat(kind, action.path) == images::ImageFileFormat::None) {
                    return fail(Option(request.kind) + ": неизвестный формат файла " + action.path + " (" +
                                images::AcceptedExtensions(kind) + ")");
                }
            }
            // The extension alone picks the format of a read: ".bin" gives binary, any other name
            // or none gives Intel HEX.
            if (IsRead(request.kind)) {
                action.output = EndsWithBin(action.path) ? OutputFormat::Binary : OutputFormat::IntelHex;
            }
            // Set only after the checks above have passed, and separately for each memory, so a
            // flash action does not let an EEPROM verify omit its file.
            imageKnown_[Index(*memory)] = true;
            return action;
        }
        switch (request.kind) {
        case ActionKind::Program:
            action.path = request.argument;
            if (images::ContentFormat(images::ImageKind::Flash, action.path) !=
                images::ImageFileFormat::Elf) {
                return fail(Option(request.kind) + " программирует микросхему из ELF-файла, а " +
                            action.path + " не ELF-файл");
            }
            // Only flash is marked as known: a later flash verify may go without a file, an EEPROM
            // verify still needs its own.
            imageKnown_[Index(Memory::Flash)] = true;
            return action;
        case ActionKind::WriteConfig:
        case ActionKind::VerifyConfig:
            // An empty argument takes the values of the last configuration write earlier in the
            // plan. Without such a write there is nothing to take, and the plan is refused.
            if (request.argument.empty()) {
                if (!lastConfig_) {
                    return fail(Option(request.kind) +
                                " без значений сравнивает с записанными, а записи нет");
                }
                action.config = lastConfig_;
            } else {
                // error_ is passed to the parser for its reason, so a failure returns nullopt
                // directly; going through fail() would overwrite that text.
                action.config = ParseConfigValues(request.argument, chip_, error_);
                if (!action.config) {
                    return std::nullopt;
                }
            }
            // Only a write changes the remembered values. After a write of A and a verify against
            // B, a verify without values still compares with A.
            if (request.kind == ActionKind::WriteConfig) {
                lastConfig_ = action.config;
            }
            return action;
        case ActionKind::WriteLock:
        case ActionKind::VerifyLock:
            // Follows the same rules as the configuration bytes, with a memory of its own: a
            // configuration write does not supply a lock value.
            if (request.argument.empty()) {
                if (!lastLock_) {
                    return fail(Option(request.kind) + " без значения сравнивает с записанным, а записи нет");
                }
                action.lock = lastLock_;
            } else {
                action.lock = ParseLockValue(request.argument, chip_, error_);
                if (!action.lock) {
                    return std::nullopt;
                }
            }
            if (request.kind == ActionKind::WriteLock) {
                lastLock_ = action.lock;
            }
            return action;
        // The remaining kinds carry nothing but their kind.
        default:
            return action;
        }
    }

  private:
    static std::size_t Index(Memory memory) { return static_cast<std::size_t>(memory); }

    // Returns nullopt so that a check can store its message and leave in one statement.
    std::optional<PlannedAction> fail(std::string message) {
        error_ = std::move(message);
        return std::nullopt;
    }

    const chips::ChipModel& chip_;
    std::string& error_;
    // Indexed by the value of Memory, so its enumerators must stay within 0 to 2; a fourth memory
    // needs a longer array.
    bool imageKnown_[3] = {false, false, false};
    std::optional<chips::ConfigBytes> lastConfig_;
    std::optional<std::uint8_t> lastLock_;
};


} // namespace

// An empty return means that the chip and both clocks are set. The plan keeps a pointer to the
// chip, not a copy.
std::string PlanChip(const PlanRequest& request, LinePlan& plan) {
    if (request.chip.empty()) {
        return "не указана микросхема: --chip ИМЯ (ЛМ101, Atmega16, Atmega8535, Atmega128, ЛМ102, ЛМ201, ЛМ202)";
    }
    const std::optional<int> chipIndex = FindChip(request.chip);
    if (!chipIndex) {
        return "неизвестная микросхема «" + request.chip +
               "»: ЛМ101, Atmega16, Atmega8535, Atmega128, ЛМ102, ЛМ201, ЛМ202";
    }
    const chips::ChipModel& chip = chips::chipAt(*chipIndex);
    plan.chip = &chip;
    // The family's clocks go in first and a stated frequency replaces them below. Moved further
    // down, this line would undo the user's choice.
    plan.clocks = operations::FamilyClocks(chip);
    // With fixed clocks any stated value is refused, even one equal to the fixed frequency or
    // "auto".
    if ((!request.isp.empty() || !request.clk.empty()) && !operations::ClocksSelectable(chip)) {
        return "у микросхем 8051 частоты ISP и CLK постоянные (62,5кГц и 4МГц)";
    }
    plan.clkAuto = IsAutoClock(request.clk);
    // An automatic CLK brings an automatic ISP clock with it: "--clk auto" alone sets both flags,
    // while "--clk auto --isp 125k" is refused just below.
    plan.ispAuto = IsAutoClock(request.isp) || plan.clkAuto;
    if (plan.clkAuto && !request.isp.empty() && !IsAutoClock(request.isp)) {
        return "--clk auto подбирает и частоту ISP: укажите --isp auto или не указывайте --isp";
    }
    // "auto" is not a frequency and must not reach the list lookup. In that case the family's
    // index stays in the plan.
    if (!request.isp.empty() && !plan.ispAuto) {
        const auto item = FindClockItem(link::kIspClockItems, request.isp);
        if (!item) {
            return "частота ISP «" + request.isp +
                   "» не из списка: 2МГц, 1МГц, 500кГц, 250кГц, 125кГц, 62,5кГц, 5кГц";
        }
        plan.clocks.ispIndex = *item;
    }
    if (!request.clk.empty() && !plan.clkAuto) {
        const auto item = FindClockItem(link::kTargetClockItems, request.clk);
        if (!item) {
            return "частота CLK «" + request.clk + "» не из списка: 4МГц, 2МГц, 1МГц, 500кГц, 250кГц, 32кГц";
        }
        plan.clocks.targetIndex = *item;
    }
    return {};
}

std::string PlanRecords(const PlanRequest& request, LinePlan& plan) {
    plan.keepGoing = request.keepGoing;
    plan.repeat = request.repeat;
    plan.count = request.count;
    // A count of 0 is refused here as well, because the test is whether a count was given, not its
    // value.
    if (request.count && !request.repeat) {
        return "--count действует только с --repeat";
    }
    plan.journal = request.journal;
    plan.db = request.db;
    plan.station = request.station;
    plan.spool = request.spool;
    if (plan.db.empty() && (!request.station.empty() || !request.spool.empty())) {
        // When both options are given without a database, the message names --station.
        return std::string(request.station.empty() ? "--spool" : "--station") + " действует только с --db";
    }
    // With a database the numbers come from its pool, not from a state file.
    if (!plan.journal.empty() && plan.db.empty()) {
        // A journal "line.log" gives the state file "line.log.serial".
        plan.stateFile = plan.journal + ".serial";
    }
    return {};
}

std::string PlanActions(const PlanRequest& request, LinePlan& plan) {
    // Dereferenced without a test, so PlanChip must have succeeded on this plan.
    const chips::ChipModel& chip = *plan.chip;
    if (request.actions.empty()) {
        return "не задано ни одного действия (например --write-flash ФАЙЛ); см. --help";
    }
    std::string error;
    ActionChecker checker(chip, error);
    for (const ActionRequest& one : request.actions) {
        // On failure the reason is already in error, which the checker holds by reference.
        std::optional<PlannedAction> action = checker.check(one);
        if (!action) {
            return error;
        }
        plan.actions.push_back(std::move(*action));
    }

    if (!request.expectSignature.empty()) {
        plan.expectedSignature = ParseSignature(request.expectSignature);
        if (!plan.expectedSignature) {
            return "--expect-signature ждёт три байта сигнатуры: шесть шестнадцатеричных цифр, например 1E9403";
        }
        plan.signatureSource = "--expect-signature";
    }
    plan.force = request.force;
    if (!request.target.empty()) {
        const auto target = ParseProgrammingTarget(request.target);
        if (!target) {
            return "--target: board (микросхема на плате) или socket (микросхема в панельке адаптера)";
        }
        plan.target = *target;
    }
    // Comes after the target is settled, because the check below reads plan.target. ParseFrequency
    // refuses values outside 1 Hz to 32 MHz.
    if (!request.boardClock.empty()) {
        plan.boardClockHz = ParseFrequency(request.boardClock);
        if (!plan.boardClockHz) {
            return "--board-clock ждёт частоту тактового сигнала платы до 32 МГц, например 8M или 32768";
        }
        if (plan.target != operations::ProgrammingTarget::Board) {
            return "--board-clock действует только на плате (--target board): в панельке XTAL1 получает CLK";
        }
    }
    plan.allowClockChange = request.allowClockChange;
    plan.verifyMode = request.verifyMode;

    if (request.serialIn && !request.serial) {
        return "--serial-in без --serial";
    }
    if (request.serial) {
        plan.serial = request.serial;
        // Without --serial-in the number goes to flash. The later arm may dereference serialIn
        // because an empty one has already been taken as flash.
        plan.serialMemory = request.serialIn.value_or(SerialMemory::Flash) == SerialMemory::Flash
                                ? Memory::Flash
                            : *request.serialIn == SerialMemory::Eeprom ? Memory::Eeprom
                                                                        : Memory::UserPage;
        if (plan.journal.empty() && plan.db.empty()) {
            return "--serial хранит следующий номер рядом с журналом или в базе данных: укажите --journal ФАЙЛ "
                   "или --db БАЗА";
        }
        const int capacity = Capacity(plan.serialMemory, chip);
        // Both terms are widened to 64 bits so that a high address cannot wrap round and seem to
        // fit. With 512 bytes, a 4-byte number fits at 508 (sum 512) but not at 509 (513).
        if (static_cast<std::uint64_t>(plan.serial->address) + static_cast<std::uint64_t>(plan.serial->length) >
            static_cast<std::uint64_t>(capacity)) {
            return "--serial: номер не помещается в " + std::string(MemoryName(plan.serialMemory)) +
                   " микросхемы " + std::string(chip.listText) + " (" +
                   BytesText(static_cast<std::uint64_t>(capacity)) + ")";
        }
        bool written = false;
        for (const PlannedAction& action : plan.actions) {
            // Any one action that writes the chosen memory is enough, wherever it stands in the
            // list. Programming from ELF counts for flash and EEPROM, but not for the user page.
            written = written || (IsWrite(action.kind) && MemoryOf(action.kind) == plan.serialMemory) ||
                      (action.kind == ActionKind::Program && plan.serialMemory != Memory::UserPage);
        }
        if (!written) {
            return "--serial: номер записывается вместе с образом, а записи " +
                   std::string(MemoryName(plan.serialMemory)) + " в действиях нет";
        }
    }
    return {};
}

} // namespace strizh::line
