/*
 * Diagnoses the chip in one or more adapters and reports the findings as numbered Russian text and
 * JSON events. DiagnoseCommand lists the bus, resolves the adapters asked for and runs
 * DiagnoseAdapter on them in turn; that connects, leaves the probing to operations::DiagnoseChip,
 * disconnects and only then reports. Report pairs the wording from Describe with the fields from
 * Details and passes both to Print. Describe and Details dereference optional parts of the
 * Diagnosis according to the finding's code, so a change in what a code guarantees must be matched
 * in both.
 */
#include "cli/DiagnoseCommand.h"

#include "cli/CliPlan.h"
#include "cli/NamesAndValues.h"
#include "line/Production.h"
#include "images/HexText.h"
#include "link/AdapterList.h"
#include "link/ClockCodes.h"
#include "link/Connection.h"
#include "operations/Diagnosis.h"

#include <memory>

namespace strizh::cli {
namespace {

using operations::ClockSource;
using operations::Diagnosis;
using operations::FindingCode;

// Where the package installs the rule that opens the adapter to the user at the seat.
constexpr std::string_view kUdevRule = "/usr/lib/udev/rules.d/60-strizh.rules";

// Satisfies the connection's need for a prompt but discards its messages: DiagnoseAdapter words a
// failed connection itself, from the returned outcome.
class NoPrompt final : public report::Prompt {
  public:
    void showError(std::string_view) override {}
};

// One finding in words: what was found and what to do about it.
struct Said {
    std::string text;
    std::string advice; // empty: nothing to do
};

// The index is used unchecked, so it must be a valid position in the ISP clock table. The table's
// text is also what the advice prints after --isp.
std::string Isp(int index) {
    return std::string(link::kIspClockItems[static_cast<std::size_t>(index)].text);
}

// Same precondition as Isp, but for the table of CLK frequencies.
std::string Clk(int index) {
    return std::string(link::kTargetClockItems[static_cast<std::size_t>(index)].text);
}

// Joins the bytes with single spaces and no trailing one, as in "1E 95 0F".
std::string SignatureText(const chips::SignatureBytes& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += (text.empty() ? "" : " ") + images::FormatHexByte(byte);
    }
    return text;
}

// The suffix tells apart revisions that share one list text; an entry with any other revision
// value gets the bare name.
std::string ChipName(const chips::KnownSignature& known) {
    std::string name(chips::chipAt(known.chipIndex).listText);
    if (known.revision == chips::Revision::Revised) {
        name += " (новая ревизия)";
    } else if (known.revision == chips::Revision::Older) {
        name += " (прежняя ревизия)";
    }
    return name;
}

// The last separator is "или" and the earlier ones are commas: two names give "A или B", three
// give "A, B или C". With one match, i == 0 is tested first, so no separator appears; no matches
// give an empty string.
std::string ChipNames(const std::vector<chips::KnownSignature>& matches) {
    std::string text;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == matches.size() ? " или " : ", ") + ChipName(matches[i]);
    }
    return text;
}

// Anything that is not AVR is named 8051, so a third family would need its own case here.
std::string_view FamilyName(chips::ChipFamily family) {
    return family == chips::ChipFamily::Avr ? "AVR" : "8051";
}

// The signatures the chip asked for reports, for a line that says what it should have read.
std::string OwnSignatures(const chips::ChipModel& chip) {
    std::string text;
    for (const chips::KnownSignature& known : chips::KnownSignatures()) {
        // A chip may have several known signatures, so the loop does not stop at the first match
        // but joins them with "или".
        if (known.chipIndex == chip.index) {
            text += (text.empty() ? "" : " или ") + SignatureText(known.bytes);
        }
    }
    return text;
}

// These codes are the values of "clockSource" in the JSON events, so programs may depend on their
// spelling. The final return serves only a value outside the listed ones.
std::string_view SourceCode(ClockSource source) {
    switch (source) {
    case ClockSource::InternalRc:
        return "internal-rc";
    case ClockSource::Xtal1FromClk:
        return "xtal1-clk";
    case ClockSource::Xtal1OnBoard:
        return "xtal1-board";
    }
    return "?";
}

// "«Внешний тактовый сигнал», с XTAL1 от CLK адаптера (1МГц)".
std::string ClockText(const Diagnosis& diagnosis, const chips::ChipModel& chip) {
    // Both lowConfig and clockSource are dereferenced without a test, so this may be called only
    // for findings that come with both filled in.
    std::string text = "«" + std::string(operations::ClockSettingText(chip, *diagnosis.lowConfig)) + "»";
    switch (*diagnosis.clockSource) {
    case ClockSource::InternalRc:
        break;
    case ClockSource::Xtal1FromClk:
        text += ", с XTAL1 от CLK адаптера";
        break;
    case ClockSource::Xtal1OnBoard:
        text += ", с XTAL1 от генератора платы (микросхема на плате со своим тактовым сигналом)";
        break;
    }
    return text;
}

// The rate is quoted with the CLK it was found at, since a chip clocked from XTAL1 may keep up
// with it only at that CLK.
std::string FastestText(const Diagnosis& diagnosis) {
    return diagnosis.fastestIsp
               ? Isp(*diagnosis.fastestIsp) + " (при CLK " + Clk(diagnosis.fastestIspClk) + ")"
               : "не найдена";
}

// The 8051 case comes first because --isp is no remedy where the rate is fixed: there the chip's
// own clock has to go up. For the rest the limit is a quarter of the chip's clock, so a chip
// running at 1 MHz needs an ISP rate below 250 kHz.
std::string SlowIspAdvice(const Diagnosis& diagnosis, const chips::ChipModel& chip) {
    if (!operations::ClocksSelectable(chip)) {
        return "у микросхем 8051 частота ISP постоянная (" + Isp(diagnosis.start.ispIndex) +
               "): такт микросхемы должен быть более чем в 16 раз выше частоты ISP — подайте его на "
               "XTAL1 или перенесите микросхему в панельку адаптера";
    }
    if (!diagnosis.fastestIsp) {
        return "понизьте частоту ISP";
    }
    return "задайте --isp " + Isp(*diagnosis.fastestIsp) +
           ": частота ISP должна быть меньше четверти тактовой частоты микросхемы";
}

// Words one finding. Cases dereference the optional fields they mention (lowConfig, neededClk,
// signature, lockByte, otherFamily) without a test, relying on the diagnosis to have set them for
// that code; fields that may be absent, such as fastestIsp, are tested. The start frequencies
// quoted are those in diagnosis.start.
Said Describe(FindingCode code, const Diagnosis& diagnosis, const chips::ChipModel& chip) {
    const std::string chipName(chip.listText);
    const std::string startIsp = Isp(diagnosis.start.ispIndex);
    const std::string startClk = Clk(diagnosis.start.targetIndex);
    switch (code) {
    case FindingCode::NoChip:
        return {"В панельке нет микросхемы или кабель ISP не подключён к плате",
                "вставьте микросхему в панельку или подключите кабель ISP к плате"};
    case FindingCode::NoPower:
        return {"На микросхему не подано питание",
                "включите питание платы и проверьте напряжение между VCC и GND"};
    case FindingCode::NoClock:
        return {
            "У микросхемы нет тактового сигнала: её настройка берёт такт с XTAL1, а на плате нет генератора",
            "подайте такт на XTAL1 или перенесите микросхему в панельку адаптера, где XTAL1 получает CLK"};
    case FindingCode::Wiring:
        return {"Ошибка в подключении: MOSI, MISO, SCK, RESET или GND",
                "проверьте кабель ISP и разводку выводов"};
    case FindingCode::DeadChip:
        return {"Микросхема неисправна", "замените микросхему"};
    case FindingCode::OtherFamily: {
        const std::string other(FamilyName(*diagnosis.otherFamily));
        std::string text = "Микросхема отвечает только в режиме ядра " + other + ", а " + chipName +
                           " — микросхема " + std::string(FamilyName(chip.family)) +
                           ": в панельке микросхема другого семейства";
        // The signature may be missing even though the family is known. If it was read, the text
        // says either that it is unknown or which chips it belongs to.
        if (diagnosis.signature) {
            text += "; её сигнатура " + SignatureText(*diagnosis.signature) +
                    (diagnosis.signatureMatches.empty() ? " не известна"
                                                        : " — это " + ChipNames(diagnosis.signatureMatches));
        }
        // --chip takes a single name, so the first match is proposed even when the text above
        // lists several. With no match only the family can be advised.
        const std::string choose =
            diagnosis.signatureMatches.empty()
                ? "выберите микросхему семейства " + other
                : "выберите --chip " +
                      std::string(chips::chipAt(diagnosis.signatureMatches.front().chipIndex).listText);
        return {text, choose + " или вставьте " + chipName};
    }
    case FindingCode::SlowIspOnly:
        return {"Микросхема надёжно отвечает только на более медленной частоте ISP: на " + startIsp +
                    " (при CLK " + startClk + ") — нет, самая быстрая надёжная — " + FastestText(diagnosis) +
                    "; такт: " + ClockText(diagnosis, chip),
                SlowIspAdvice(diagnosis, chip)};
    case FindingCode::ClockFromXtal1:
        // The advice always needs neededClk, while --isp is added only if a reliable rate was
        // found, because the two settings work together.
        return {"Микросхема отвечает только при другой частоте CLK: её настройка такта «" +
                    std::string(operations::ClockSettingText(chip, *diagnosis.lowConfig)) +
                    "» берёт такт с XTAL1, который в панельке адаптера даёт CLK; при CLK " + startClk +
                    " она не отвечает на частоте ISP " + startIsp,
                "задайте --clk " + Clk(*diagnosis.neededClk) +
                    (diagnosis.fastestIsp ? " --isp " + Isp(*diagnosis.fastestIsp) +
                                                ": это самая быстрая надёжная частота ISP при этом CLK"
                                          : "")};
    case FindingCode::WatchCrystalClk:
        return {"CLK " + startClk + " быстрее, чем нужно микросхеме: её настройка такта «" +
                    std::string(operations::ClockSettingText(chip, *diagnosis.lowConfig)) +
                    "» рассчитана на часовой кварц 32кГц на XTAL1, а в панельке адаптера XTAL1 получает CLK; на "
                    "более быстром такте её генератор работает ненадёжно",
                "задайте --clk " + Clk(*diagnosis.neededClk) +
                    (diagnosis.fastestIsp ? " --isp " + Isp(*diagnosis.fastestIsp) : std::string()) +
                    " (или --clk auto --isp auto)"};
    case FindingCode::SignatureZero:
        return {"Сигнатура 00 00 00: микросхема отвечает на разрешение программирования, но выдаёт одни нули "
                "(линия MISO прижата к нулю или микросхема не слушает)",
                "проверьте линию MISO; у исправной микросхемы " + chipName + " сигнатура " +
                    OwnSignatures(chip)};
    case FindingCode::SignatureOnes:
        return {"Сигнатура FF FF FF: линия MISO не опускается (не подключена или подтянута к питанию)",
                "проверьте линию MISO и вывод RESET; у исправной микросхемы " + chipName + " сигнатура " +
                    OwnSignatures(chip)};
    case FindingCode::SignatureUnknown:
        return {"Сигнатура " + SignatureText(*diagnosis.signature) +
                    " не принадлежит ни одной известной микросхеме",
                "проверьте маркировку микросхемы: у " + chipName + " сигнатура " + OwnSignatures(chip)};
    case FindingCode::SignatureOtherChip:
        return {"Сигнатура " + SignatureText(*diagnosis.signature) + " — это " +
                    ChipNames(diagnosis.signatureMatches) + ", а не " + chipName,
                "выберите --chip " +
                    std::string(chips::chipAt(diagnosis.signatureMatches.front().chipIndex).listText) +
                    " или вставьте " + chipName};
    case FindingCode::ReadLocked:
        return {"Биты защиты запрещают чтение (байт блокировки " + ByteText(*diagnosis.lockByte) +
                    "): чтение покажет стёртые ячейки, сравнение не совпадёт",
                "стирание (--erase) снимает защиту вместе с содержимым микросхемы"};
    case FindingCode::ChipFine: {
        // A smaller index means a faster ISP rate, hence the "less than". With start index 4 and
        // fastest index 2 the advice names a faster --isp; with equal indices it stays empty and
        // no advice is printed. Where the clocks are not selectable, none is offered either.
        const bool faster = operations::ClocksSelectable(chip) && diagnosis.fastestIsp &&
                            *diagnosis.fastestIsp < diagnosis.start.ispIndex;
        return {"Микросхема в порядке: " + chipName + ", сигнатура " + SignatureText(*diagnosis.signature) +
                    "; такт: " + ClockText(diagnosis, chip) + "; самая быстрая надёжная частота ISP — " +
                    FastestText(diagnosis),
                faster ? "можно задать --isp " + Isp(*diagnosis.fastestIsp) : std::string()};
    }
    }
    // Reached only by a code that no case handles; it yields an empty text and no advice.
    return {};
}

std::string NumberLine(int rank, const std::string& text) {
    return std::to_string(rank) + ". " + text;
}

// Sends the same finding in both forms, and the console keeps the one that suits its mode. The
// advice line and the "advice" key are both omitted when there is nothing to do. The extra fields
// are merged after the common ones.
void Print(Console& console, int rank, std::string_view code, const Said& said, JsonLine details) {
    console.data(NumberLine(rank, said.text));
    if (!said.advice.empty()) {
        console.data("   Что сделать: " + said.advice);
    }
    JsonLine event;
    event.add("event", "finding").add("code", code).add("rank", rank).add("text", said.text);
    if (!said.advice.empty()) {
        event.add("advice", said.advice);
    }
    console.event(event.merge(details));
}

// Collects the fields peculiar to a code, to be merged into its "finding" event. Codes without any
// get an empty object.
JsonLine Details(FindingCode code, const Diagnosis& diagnosis) {
    JsonLine details;
    switch (code) {
    case FindingCode::OtherFamily:
        details.add("family", FamilyName(*diagnosis.otherFamily));
        break;
    case FindingCode::SlowIspOnly:
    case FindingCode::ClockFromXtal1:
    case FindingCode::WatchCrystalClk:
    case FindingCode::ChipFine:
        if (diagnosis.neededClk) {
            details.add("neededClk", Clk(*diagnosis.neededClk));
        }
        if (diagnosis.fastestIsp) {
            details.add("isp", Isp(*diagnosis.fastestIsp)).add("clk", Clk(diagnosis.fastestIspClk));
        }
        // Unlike the two optional fields above, the clock source is written unconditionally, so
        // all four codes sharing this branch must come with it set.
        details.add("clockSource", SourceCode(*diagnosis.clockSource));
        break;
    case FindingCode::ReadLocked:
        details.add("lock", ByteText(*diagnosis.lockByte));
        break;
    default:
        break;
    }
    // The signature accompanies only findings about which chip is in the socket or whether it is
    // good. Others, such as SlowIspOnly and ReadLocked, leave it out even if it was read.
    const bool aboutTheChip = code == FindingCode::OtherFamily || code == FindingCode::SignatureZero ||
                              code == FindingCode::SignatureOnes || code == FindingCode::SignatureUnknown ||
                              code == FindingCode::SignatureOtherChip || code == FindingCode::ChipFine;
    if (diagnosis.signature && aboutTheChip) {
        details.add("signature", SignatureText(*diagnosis.signature));
        if (!diagnosis.signatureMatches.empty()) {
            details.add("matches", ChipNames(diagnosis.signatureMatches));
        }
    }
    return details;
}

// Prints the findings in the order given, with the ranks they already carry; nothing is sorted
// here. The introduction appears only when NoChip leads the list, since the entries are then
// alternative causes of one silence rather than separate facts. It is data, so JSON mode does not
// show it.
void Report(Console& console, const Diagnosis& diagnosis, const chips::ChipModel& chip) {
    if (!diagnosis.findings.empty() && diagnosis.findings.front().code == FindingCode::NoChip) {
        console.data(
            "Микросхема не отвечает ни в режиме ядра AVR, ни в режиме 8051, ни на одной частоте ISP и "
            "CLK. Возможные причины, от вероятных к менее вероятным:");
    }
    for (const operations::Finding& finding : diagnosis.findings) {
        Print(console, finding.rank, operations::FindingCodeName(finding.code),
              Describe(finding.code, diagnosis, chip), Details(finding.code, diagnosis));
    }
}

// NotOpened also covers an adapter that vanished from the bus during the diagnosis; Trouble means
// the diagnosis ran but did not come out fine.
enum class Outcome { Fine, Trouble, NotOpened };

// Handles one adapter from connection to closing event. A "diagnosis" event ends both the
// failed-connection path and the completed one, so a JSON reader can wait for it.
Outcome DiagnoseAdapter(const CliPlan& plan, link::UsbApi& usb, const link::ListedAdapter& adapter,
                        Console& console, const CliEnvironment& environment) {
    ConsoleLog log(console);
    NoPrompt prompt;
    link::AdapterLink link(usb, log);
    // The chip clock must be set before the first reading below, which is the starting point for
    // "chipMs".
    console.setChipClock(ChipClockOf(environment, adapter.identity));
    const std::optional<std::chrono::microseconds> started = console.chipTime();
    console.data("Диагностика: " + std::string(plan.chip->listText) + ", адаптер " + adapter.identity);
    const link::ConnectResult connection = link::ConnectListedAdapter(link, prompt, adapter);
    if (connection.outcome != link::ConnectOutcome::Connected) {
        // A connection can fail after the device has been opened, for instance when claiming its
        // interface, so the link is closed on this path too.
        link::DisconnectAdapter(link);
        // A refused configuration or claim is read as another program holding the adapter; any
        // other failure is put down to permissions. The text for the busy case still adds
        // permissions as a second possibility, while the JSON "cause" names just one.
        const bool busy = connection.outcome == link::ConnectOutcome::ConfigurationRefused ||
                          connection.outcome == link::ConnectOutcome::ClaimRefused;
        const std::string text = "Адаптер " + adapter.identity + " есть на шине, но не открывается";
        const std::string permissions =
            "вероятно, нет прав на устройство /dev/bus/usb/" + adapter.busName + "/" + adapter.deviceName +
            ": пакет strizh ставит правило udev " + std::string(kUdevRule) +
            ", которое открывает адаптер пользователю за этим компьютером; без пакета скопируйте правило "
            "туда, выполните «sudo udevadm control --reload» и переподключите адаптер";
        const std::string other =
            "адаптер занят другой программой (окно СТРИЖ или другой strizh-cli): закройте её";
        Print(console, 1, "adapter-not-opened", {text, busy ? other + "; или " + permissions : permissions},
              JsonLine().add("cause", busy ? "busy" : "permissions"));
        console.event(
            JsonLine().add("event", "diagnosis").add("chip", plan.chip->listText).add("fine", false));
        return Outcome::NotOpened;
    }
    const Diagnosis diagnosis = operations::DiagnoseChip(link, *plan.chip, plan.clocks);
    // Copied before disconnecting, so that the message and the outcome below do not depend on what
    // closing does to the link.
    const bool gone = link.deviceGone;
    link::DisconnectAdapter(link);
    Report(console, diagnosis, *plan.chip);
    // Findings made before the loss have already been reported above. Here gone only selects the
    // wording: vanished from the bus, or still there but silent.
    if (diagnosis.adapterLost) {
        console.error(gone ? "адаптер пропал с шины во время диагностики"
                           : "адаптер перестал отвечать во время диагностики");
    }
    JsonLine summary;
    summary.add("event", "diagnosis").add("chip", plan.chip->listText).add("fine", diagnosis.fine());
    // The difference of two readings, so time counted before this diagnosis is excluded: from 2000
    // µs to 17000 µs gives 15. Without a chip clock reading at both ends the key is omitted.
    if (const std::optional<std::chrono::microseconds> now = console.chipTime(); now && started) {
        summary.add("chipMs", WholeMs(*now - *started));
    }
    console.event(summary);
    // Takes precedence over the findings, so a vanished adapter does not count as opened in the
    // exit code.
    if (gone) {
        return Outcome::NotOpened;
    }
    return diagnosis.fine() ? Outcome::Fine : Outcome::Trouble;
}

} // namespace

// Returns the message for the user, or an empty string when the options can go together. Actions
// are checked first, so they give their own message even if other conflicting options are present
// as well.
std::string DiagnoseConflicts(const CliOptions& options) {
    if (!options.actions.empty()) {
        return "--diagnose выполняется отдельно: действия с ним не задаются";
    }
    // The message lists the whole group instead of the option that clashed, so an option added to
    // this condition must be added to the text too.
    if (options.listAdapters || options.repeat || options.count || !options.journal.empty() ||
        options.serial || !options.db.empty() || !options.expectSignature.empty() || options.force ||
        options.report) {
        return "--diagnose не сочетается с --list-adapters, --repeat, --count, --journal, --serial, --db, "
               "--expect-signature, --force и --report";
    }
    return {};
}

// Exit codes: kExitNoAdapter when the bus is empty, a named adapter is not found or none could be
// used; kExitOk when every chosen adapter came out fine; otherwise kExitFailed.
int DiagnoseCommand(const CliPlan& plan, link::UsbApi& usb, std::ostream& out, std::ostream& err,
                    const ConsoleSettings& settings, const SteadyNow& now,
                    const CliEnvironment& environment) {
    // Serves the messages that precede the work on a particular adapter; the loop below makes a
    // separate console for each one.
    Console console(out, err, settings, now);
    const std::vector<link::ListedAdapter> listed = link::ListAdapters(usb);
    if (listed.empty()) {
        Print(console, 1, "no-adapter",
              {"На шине USB нет адаптера 03EB:2050",
               "подключите адаптер и проверьте кабель USB (lsusb должен показать 03eb:2050)"},
              {});
        return kExitNoAdapter;
    }
    // Holds pointers into listed, which therefore must stay alive and unchanged until the last
    // loop ends.
    std::vector<const link::ListedAdapter*> chosen;
    // All names are resolved before any adapter is touched, so one unknown name ends the command
    // without a partial diagnosis.
    for (const std::string& name : plan.adapters) {
        const std::optional<std::size_t> found = link::FindListedAdapter(listed, name);
        if (!found) {
            console.error("адаптер «" + name + "» не найден (см. --list-adapters)");
            return kExitNoAdapter;
        }
        chosen.push_back(&listed[*found]);
    }
    // No names given means all adapters on the bus, in the order listed.
    if (chosen.empty()) {
        for (const link::ListedAdapter& adapter : listed) {
            chosen.push_back(&adapter);
        }
    }
    int opened = 0;
    bool allFine = true;
    for (const link::ListedAdapter* adapter : chosen) {
        ConsoleSettings own = settings;
        // The tag is set only when there are several adapters to tell apart; with one, the
        // caller's settings apply unchanged.
        if (chosen.size() > 1) {
            own.adapter = adapter->identity;
        }
        // A console of its own gives each adapter its tag and its chip clock, so neither carries
        // over to the next.
        Console adapterConsole(out, err, own, now);
        const Outcome outcome = DiagnoseAdapter(plan, usb, *adapter, adapterConsole, environment);
        opened += outcome == Outcome::NotOpened ? 0 : 1;
        // An adapter that did not open also clears allFine. One fine and one unopened give opened
        // == 1 and allFine == false, hence kExitFailed; kExitNoAdapter needs all of them to have
        // failed to open or vanished.
        allFine = allFine && outcome == Outcome::Fine;
    }
    return opened == 0 ? kExitNoAdapter : allFine ? kExitOk : kExitFailed;
}

} // namespace strizh::cli
