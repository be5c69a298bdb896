#include "cli/CliRun.h"

#include "cli/CliOptions.h"
#include "cli/CliPlan.h"
#include "cli/HelpText.h"
#include "cli/InputImages.h"
#include "cli/Production.h"
#include "cli/SerialNumbers.h"
#include "link/AdapterLink.h"
#include "link/Connection.h"
#include "operations/ChipSelection.h"
#include "report/Prompt.h"

#include <fstream>

namespace strizh::cli {
namespace {

// The window's message boxes become lines of the log.
class ConsolePrompt final : public report::Prompt {
  public:
    explicit ConsolePrompt(Console& console) : console_(console) {}
    void showError(std::string_view text) override { console_.logLine(text); }

  private:
    Console& console_;
};

int UsageError(Console& console, std::string_view message) {
    console.error(message);
    console.error("подробнее: strizh-cli --help");
    return kExitUsage;
}

} // namespace

int RunCli(const std::vector<std::string>& arguments, const CliEnvironment& environment) {
    std::ostream& out = *environment.out;
    std::ostream& err = *environment.err;
    const SteadyNow now = environment.now ? environment.now : [] { return std::chrono::steady_clock::now(); };

    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    // Until the options are known, the console only reports errors.
    Console plain(out, err, {}, now);
    if (!parsed.error.empty()) {
        return UsageError(plain, parsed.error);
    }
    if (parsed.options.help) {
        out << HelpText();
        return kExitOk;
    }
    if (parsed.options.version) {
        out << "strizh-cli 1.7\n";
        return kExitOk;
    }
    const PlanResult planned = BuildPlan(parsed.options);
    if (!planned.error.empty()) {
        return UsageError(plain, planned.error);
    }
    const CliPlan& plan = planned.plan;

    Console console(
        out, err,
        {.quiet = plan.quiet, .json = plan.json, .errIsTerminal = environment.errIsTerminal && !plan.json},
        now);
    ConsoleLog log(console);
    ConsoleProgress progress(console);
    ConsolePrompt prompt(console);

    const InputImages inputs = LoadInputImages(plan, console, log);
    if (!inputs.error.empty()) {
        return kExitUsage;
    }
    if (!plan.journal.empty() && !std::ofstream(plan.journal, std::ios::app).is_open()) {
        // Found out now, not after the first chip has been programmed without a record.
        console.error("не удаётся открыть журнал " + plan.journal);
        return kExitUsage;
    }
    std::optional<std::uint64_t> firstSerial;
    if (plan.serial) {
        const SerialState state = LoadSerialState(plan.stateFile);
        if (!state.error.empty()) {
            console.error(state.error);
            return kExitUsage;
        }
        firstSerial = state.next.value_or(plan.serial->start);
        if (state.next) {
            console.notice("Следующий серийный номер " + std::to_string(*firstSerial) + " (из файла " +
                           plan.stateFile + ")");
        }
    }

    link::AdapterLink adapter(environment.usb(plan), log);
    console.beginAction("connect");
    const link::ConnectResult connection = link::ConnectAdapter(adapter, prompt, false);
    const bool connected = connection.outcome == link::ConnectOutcome::Connected;
    console.endAction(connected, {},
                      connected ? std::string_view() : "программатор не найден или не открывается");
    if (!connected) {
        link::DisconnectAdapter(adapter);
        return kExitNoAdapter;
    }

    console.beginAction("select-chip", JsonLine().add("chip", plan.chip->listText));
    const operations::OperationResult selection =
        operations::SelectChipOnAdapter(adapter, *plan.chip, plan.clocks);
    console.endAction(selection.succeeded(), {}, "частоты и режим ядра не установлены");
    int exitCode = kExitFailed;
    if (selection.succeeded()) {
        exitCode = RunChips(plan, inputs, firstSerial, adapter, console, progress, environment);
    }
    // An adapter that left the bus part-way is no adapter, whatever the action was.
    if (exitCode == kExitFailed && adapter.deviceGone) {
        exitCode = kExitNoAdapter;
    }
    link::DisconnectAdapter(adapter);
    return exitCode;
}

} // namespace strizh::cli
