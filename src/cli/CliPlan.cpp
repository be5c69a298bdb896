#include "cli/CliPlan.h"

#include "chips/ConfigByteList.h"
#include "chips/LockBits.h"
#include "line/AutoClocks.h"
#include "line/NumberText.h"
#include "cli/DiagnoseCommand.h"
#include "cli/NamesAndValues.h"
#include "images/ImageFiles.h"

#include <cctype>

namespace strizh::cli {
namespace {

std::string Option(ActionKind kind) {
    return "--" + std::string(ActionName(kind));
}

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
    ActionChecker(const chips::ChipModel& chip, std::string& error) : chip_(chip), error_(error) {}

    std::optional<PlannedAction> check(const ActionRequest& request) {
        PlannedAction action;
        action.kind = request.kind;
        const std::optional<Memory> memory = MemoryOf(request.kind);
        if (memory == Memory::UserPage && !chip_.hasUserPage()) {
            return fail(Option(request.kind) + ": у микросхемы " + std::string(chip_.listText) +
                        " нет массива пользователя");
        }
        if (memory) {
            action.path = request.argument;
            if (IsVerify(request.kind) && action.path.empty() && !imageKnown_[Index(*memory)]) {
                return fail(Option(request.kind) + " без файла сравнивает с образом предыдущей записи, "
                                                   "а её нет: укажите файл");
            }
            if (!IsRead(request.kind) && !action.path.empty()) {
                const images::ImageKind kind =
                    *memory == Memory::Flash ? images::ImageKind::Flash : images::ImageKind::Eeprom;
                if (images::ContentFormat(kind, action.path) == images::ImageFileFormat::None) {
                    return fail(Option(request.kind) + ": неизвестный формат файла " + action.path + " (" +
                                images::AcceptedExtensions(kind) + ")");
                }
            }
            if (IsRead(request.kind)) {
                action.output = EndsWithBin(action.path) ? OutputFormat::Binary : OutputFormat::IntelHex;
            }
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
            imageKnown_[Index(Memory::Flash)] = true;
            return action;
        case ActionKind::WriteConfig:
        case ActionKind::VerifyConfig:
            if (request.argument.empty()) {
                if (!lastConfig_) {
                    return fail(Option(request.kind) +
                                " без значений сравнивает с записанными, а записи нет");
                }
                action.config = lastConfig_;
            } else {
                action.config = ParseConfigValues(request.argument, chip_, error_);
                if (!action.config) {
                    return std::nullopt;
                }
            }
            if (request.kind == ActionKind::WriteConfig) {
                lastConfig_ = action.config;
            }
            return action;
        case ActionKind::WriteLock:
        case ActionKind::VerifyLock:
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
        default:
            return action;
        }
    }

  private:
    static std::size_t Index(Memory memory) { return static_cast<std::size_t>(memory); }

    std::optional<PlannedAction> fail(std::string message) {
        error_ = std::move(message);
        return std::nullopt;
    }

    const chips::ChipModel& chip_;
    std::string& error_;
    bool imageKnown_[3] = {false, false, false};
    std::optional<chips::ConfigBytes> lastConfig_;
    std::optional<std::uint8_t> lastLock_;
};

std::optional<std::uint8_t> ByteValue(std::string_view text, std::string_view name, std::string& error) {
    const auto value = ParseNumber(text);
    if (!value || *value > 0xFF) {
        error = "значение " + std::string(name) + " должно быть байтом: 0x00..0xFF";
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

} // namespace

line::SimulatedLineSettings SimulatedLineSettingsOf(const CliPlan& plan) {
    return {.chipIndex = plan.simulateChipIndex,
            .adapters = plan.simulateAdapters,
            .latency = std::chrono::milliseconds(plan.simulateLatencyMs),
            .faultyEvery = plan.simulateFaultyEvery,
            .eraseFailsEvery = plan.simulateEraseFailsEvery,
            .realTime = plan.simulateRealTime,
            .chips = plan.simulatedChips,
            .seed = plan.simulateSeed};
}

std::optional<chips::ConfigBytes> ParseConfigValues(std::string_view text, const chips::ChipModel& chip,
                                                    std::string& error) {
    const chips::ConfigByteListForm form{.singleByte = chip.isMcs51(),
                                         .extendedByte = chip.hasExtendedConfigByte()};
    const auto readByte = [](std::string_view valueText) -> std::optional<std::uint8_t> {
        const auto value = ParseNumber(valueText);
        if (!value || *value > 0xFF) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(*value);
    };
    chips::ConfigByteListError fault;
    const std::optional<chips::ConfigByteList> list = chips::ParseConfigByteList(text, form, readByte, fault);
    if (!list) {
        if (fault.fault == chips::ConfigByteListFault::BadValue) {
            error = "значение " + (chip.isMcs51() ? std::string("byte") : fault.name) +
                    " должно быть байтом: 0x00..0xFF";
        } else if (chip.isMcs51()) {
            error = "у микросхемы " + std::string(chip.listText) +
                    " один конфигурационный байт: 0x1E или byte=0x1E";
        } else if (fault.fault == chips::ConfigByteListFault::NoExtendedByte) {
            error = "у микросхемы " + std::string(chip.listText) + " нет расширенного байта (ext)";
        } else if (fault.fault == chips::ConfigByteListFault::Repeated) {
            error = "байт " + fault.name + " задан дважды";
        } else {
            error = "конфигурационные байты задаются как low=0xE1,high=0x99" +
                    std::string(chip.hasExtendedConfigByte() ? ",ext=0xFF" : "");
        }
        return std::nullopt;
    }
    chips::ConfigBytes bytes;
    bytes.low = list->low.value_or(0xFF);
    if (chip.isMcs51()) {
        return bytes;
    }
    if (!list->low || !list->high || (chip.hasExtendedConfigByte() && !list->extended)) {
        error = std::string("для ") + std::string(chip.listText) + " нужны все байты: low=..,high=.." +
                (chip.hasExtendedConfigByte() ? ",ext=.." : "");
        return std::nullopt;
    }
    bytes.high = *list->high;
    bytes.extended = list->extended.value_or(0xFF);
    return bytes;
}

std::optional<std::uint8_t> ParseLockValue(std::string_view text, const chips::ChipModel& chip,
                                           std::string& error) {
    const auto value = ByteValue(text, "lock", error);
    if (!value) {
        return std::nullopt;
    }
    std::uint8_t wanted = *value;
    if (chip.isMcs51()) {
        if (wanted > 7 && (wanted & 0xF8) != 0xE0) {
            error = "блокировка 8051: 0x7, 0x6, 0x4 или 0x0";
            return std::nullopt;
        }
        wanted &= 0x07;
    }
    chips::LockSelection selection;
    chips::ApplyLockByte(chip.family, wanted, selection);
    if (chips::LockValue(chip.family, selection) != wanted) {
        error = chip.isMcs51() ? "блокировка 8051: 0x7, 0x6, 0x4 или 0x0"
                               : "байт блокировки " + ByteText(*value) +
                                     " не задаёт режим защиты: биты 7..6 = 11, биты 1..0 не 01";
        return std::nullopt;
    }
    return wanted;
}

std::optional<operations::Signature> ParseSignature(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    std::string digits;
    for (const char c : text) {
        if (c == ' ' || c == ':' || c == '-') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        digits += c;
    }
    if (digits.size() != 6) {
        return std::nullopt;
    }
    operations::Signature signature{};
    for (std::size_t i = 0; i < 3; ++i) {
        signature[i] = static_cast<std::uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    }
    return signature;
}

namespace {

// How the simulated chips come and whether their time is waited out: the options of the simulator
// that only the simulator takes.
bool PlanSimulatedClocks(const CliOptions& options, CliPlan& plan, std::string& error) {
    const bool given = options.simulateRealTime || !options.simulateConfig.empty() ||
                       !options.simulateBoardClock.empty();
    if (given && !options.simulate) {
        error = "--simulate-real-time, --simulate-config и --simulate-board-clock действуют только с --simulate";
        return false;
    }
    plan.simulateRealTime = options.simulateRealTime;
    const bool mcs51 = chips::chipAt(plan.simulateChipIndex).isMcs51();
    if (!options.simulateConfig.empty() &&
        !sim::ParseSimulatedConfig(options.simulateConfig, mcs51, plan.simulatedChips, error)) {
        error = "--simulate-config " + error;
        return false;
    }
    if (!options.simulateBoardClock.empty() &&
        !sim::ParseBoardClock(options.simulateBoardClock, plan.simulatedChips, error)) {
        error = "--simulate-board-clock " + error;
        return false;
    }
    return true;
}

// The choice of adapters and the simulated bus, checked before anything else.
// The chip in the simulated socket when --simulate names one; false with `error` set when the
// name is no chip of the list.
bool PlanSimulatedChip(const CliOptions& options, CliPlan& plan, std::string& error) {
    if (options.simulate && !options.simulateChip.empty()) {
        const auto simulated = FindChip(options.simulateChip);
        if (!simulated) {
            error = "--simulate: неизвестная микросхема «" + options.simulateChip + "»";
            return false;
        }
        plan.simulateChipIndex = *simulated;
    }
    return PlanSimulatedClocks(options, plan, error);
}

std::string CheckAdapters(const CliOptions& options, CliPlan& plan) {
    if (options.simulateAdapters > 0 && !options.simulate) {
        return "--simulate-adapters действует только с --simulate";
    }
    plan.simulateAdapters = options.simulateAdapters > 0 ? options.simulateAdapters : 1;
    if (options.gang && !options.adapters.empty()) {
        return "либо --gang (все адаптеры), либо --adapter с их списком";
    }
    plan.adapters = options.adapters;
    plan.gang = options.gang || options.adapters.size() > 1;
    if (options.listAdapters) {
        if (!options.actions.empty()) {
            return "--list-adapters только перечисляет адаптеры: действия с ним не задаются";
        }
        if (options.gang || !options.adapters.empty() || options.repeat || !options.journal.empty() ||
            options.serial) {
            return "--list-adapters не сочетается с --gang, --adapter, --repeat, --journal и --serial";
        }
        plan.listAdapters = true;
    }
    return {};
}

} // namespace

PlanResult BuildPlan(const CliOptions& options) {
    PlanResult result;
    CliPlan& plan = result.plan;
    std::string& error = result.error;
    if (options.diagnose) {
        error = DiagnoseConflicts(options);
        if (!error.empty()) {
            return result;
        }
    }
    error = CheckAdapters(options, plan);
    if (!error.empty()) {
        return result;
    }
    if (plan.listAdapters && options.chip.empty()) {
        // Adapters only; a simulated socket holds the chip --simulate names, or the first of the list.
        plan.json = options.json;
        plan.quiet = options.quiet;
        plan.simulate = options.simulate;
        if (!PlanSimulatedChip(options, plan, error)) {
            return result;
        }
        return result;
    }
    if (options.chip.empty()) {
        error =
            "не указана микросхема: --chip ИМЯ (ЛМ101, Atmega16, Atmega8535, Atmega128, ЛМ102, ЛМ201, ЛМ202)";
        return result;
    }
    const std::optional<int> chipIndex = FindChip(options.chip);
    if (!chipIndex) {
        error = "неизвестная микросхема «" + options.chip +
                "»: ЛМ101, Atmega16, Atmega8535, Atmega128, ЛМ102, ЛМ201, ЛМ202";
        return result;
    }
    const chips::ChipModel& chip = chips::chipAt(*chipIndex);
    plan.chip = &chip;
    plan.clocks = operations::FamilyClocks(chip);
    if ((!options.isp.empty() || !options.clk.empty()) && !operations::ClocksSelectable(chip)) {
        error = "у микросхем 8051 частоты ISP и CLK постоянные (62,5кГц и 4МГц)";
        return result;
    }
    plan.clkAuto = line::IsAutoClock(options.clk);
    plan.ispAuto = line::IsAutoClock(options.isp) || plan.clkAuto;
    if (plan.clkAuto && !options.isp.empty() && !line::IsAutoClock(options.isp)) {
        error = "--clk auto подбирает и частоту ISP: укажите --isp auto или не указывайте --isp";
        return result;
    }
    if (!options.isp.empty() && !plan.ispAuto) {
        const auto item = FindClockItem(link::kIspClockItems, options.isp);
        if (!item) {
            error = "частота ISP «" + options.isp +
                    "» не из списка: 2МГц, 1МГц, 500кГц, 250кГц, 125кГц, 62,5кГц, 5кГц";
            return result;
        }
        plan.clocks.ispIndex = *item;
    }
    if (!options.clk.empty() && !plan.clkAuto) {
        const auto item = FindClockItem(link::kTargetClockItems, options.clk);
        if (!item) {
            error = "частота CLK «" + options.clk + "» не из списка: 4МГц, 2МГц, 1МГц, 500кГц, 250кГц, 32кГц";
            return result;
        }
        plan.clocks.targetIndex = *item;
    }
    plan.simulate = options.simulate;
    plan.simulateLatencyMs = options.simulateLatencyMs;
    plan.simulateFaultyEvery = options.simulateFaultyEvery;
    plan.simulateSeed = options.simulateSeed;
    plan.simulateEraseFailsEvery = options.simulateEraseFailsEvery;
    if (!options.simulate && (options.simulateLatencyMs > 0 || options.simulateFaultyEvery > 0 ||
                              options.simulateEraseFailsEvery > 0 || options.simulateSeed)) {
        error = "--simulate-latency, --simulate-faulty, --simulate-erase-fails и --simulate-seed действуют "
                "только с --simulate";
        return result;
    }
    plan.simulateChipIndex = chip.index;
    if (!PlanSimulatedChip(options, plan, error)) {
        return result;
    }
    plan.keepGoing = options.keepGoing;
    plan.quiet = options.quiet;
    plan.json = options.json;
    plan.repeat = options.repeat;
    plan.count = options.count;
    if (options.count && !options.repeat) {
        error = "--count действует только с --repeat";
        return result;
    }
    plan.journal = options.journal;
    plan.db = options.db;
    plan.station = options.station;
    plan.spool = options.spool;
    if (plan.db.empty() && (!options.station.empty() || !options.spool.empty())) {
        error = std::string(options.station.empty() ? "--spool" : "--station") + " действует только с --db";
        return result;
    }
    if (!options.since.empty() || !options.until.empty() || !options.html.empty() || !options.jobId.empty()) {
        error = std::string(!options.since.empty()   ? "--since"
                            : !options.until.empty() ? "--until"
                            : !options.html.empty()  ? "--html"
                                                     : "--job-id") +
                " действует только с --report";
        return result;
    }
    // With a database the numbers come from its pool, not from a state file.
    if (!plan.journal.empty() && plan.db.empty()) {
        plan.stateFile = plan.journal + ".serial";
    }

    if (plan.listAdapters) {
        return result;
    }
    if (options.diagnose) {
        plan.diagnose = true;
        return result;
    }
    if (options.actions.empty()) {
        error = "не задано ни одного действия (например --write-flash ФАЙЛ); см. --help";
        return result;
    }
    ActionChecker checker(chip, error);
    for (const ActionRequest& request : options.actions) {
        std::optional<PlannedAction> action = checker.check(request);
        if (!action) {
            return result;
        }
        plan.actions.push_back(std::move(*action));
    }

    if (!options.expectSignature.empty()) {
        plan.expectedSignature = ParseSignature(options.expectSignature);
        if (!plan.expectedSignature) {
            error =
                "--expect-signature ждёт три байта сигнатуры: шесть шестнадцатеричных цифр, например 1E9403";
            return result;
        }
        plan.signatureSource = "--expect-signature";
    }
    plan.force = options.force;
    if (!options.target.empty()) {
        const auto target = ParseProgrammingTarget(options.target);
        if (!target) {
            error = "--target: board (микросхема на плате) или socket (микросхема в панельке адаптера)";
            return result;
        }
        plan.target = *target;
    }
    if (!options.boardClock.empty()) {
        plan.boardClockHz = line::ParseFrequency(options.boardClock);
        if (!plan.boardClockHz) {
            error = "--board-clock ждёт частоту тактового сигнала платы до 32 МГц, например 8M или 32768";
            return result;
        }
        if (plan.target != operations::ProgrammingTarget::Board) {
            error = "--board-clock действует только на плате (--target board): в панельке XTAL1 получает CLK";
            return result;
        }
    }
    plan.allowClockChange = options.allowClockChange;
    plan.verifyMode = options.verifyMode;

    if (options.serialIn && !options.serial) {
        error = "--serial-in без --serial";
        return result;
    }
    if (options.serial) {
        plan.serial = options.serial;
        plan.serialMemory = options.serialIn.value_or(SerialMemory::Flash) == SerialMemory::Flash
                                ? Memory::Flash
                            : *options.serialIn == SerialMemory::Eeprom ? Memory::Eeprom
                                                                        : Memory::UserPage;
        if (plan.journal.empty() && plan.db.empty()) {
            error =
                "--serial хранит следующий номер рядом с журналом или в базе данных: укажите --journal ФАЙЛ "
                "или --db БАЗА";
            return result;
        }
        const int capacity = Capacity(plan.serialMemory, chip);
        if (static_cast<std::uint64_t>(plan.serial->address) +
                static_cast<std::uint64_t>(plan.serial->length) >
            static_cast<std::uint64_t>(capacity)) {
            error = "--serial: номер не помещается в " + std::string(MemoryName(plan.serialMemory)) +
                    " микросхемы " + std::string(chip.listText) + " (" + BytesText(static_cast<std::uint64_t>(capacity)) + ")";
            return result;
        }
        bool written = false;
        for (const PlannedAction& action : plan.actions) {
            written = written || (IsWrite(action.kind) && MemoryOf(action.kind) == plan.serialMemory) ||
                      (action.kind == ActionKind::Program && plan.serialMemory != Memory::UserPage);
        }
        if (!written) {
            error = "--serial: номер записывается вместе с образом, а записи " +
                    std::string(MemoryName(plan.serialMemory)) + " в действиях нет";
            return result;
        }
    }
    return result;
}

} // namespace strizh::cli
