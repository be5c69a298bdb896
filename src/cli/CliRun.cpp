#include "cli/CliRun.h"

#include "cli/AdapterListing.h"
#include "cli/CliOptions.h"
#include "cli/CliPlan.h"
#include "cli/ClockChangeCheck.h"
#include "cli/ConsoleLineEvents.h"
#include "cli/DatabaseLine.h"
#include "cli/DiagnoseCommand.h"
#include "cli/GangRun.h"
#include "cli/HelpText.h"
#include "cli/InputImages.h"
#include "cli/JobOptions.h"
#include "cli/Production.h"
#include "cli/ReportCommand.h"
#include "cli/WholeChip.h"
#include "line/FileSerialSequence.h"
#include "line/JobFile.h"
#include "link/AdapterLink.h"
#include "link/AdapterList.h"
#include "link/Connection.h"
#include "operations/ChipSelection.h"
#include "production/Spool.h"
#include "report/Prompt.h"

#include <fstream>
#include <memory>

namespace strizh::cli {
namespace {

int UsageError(Console& console, std::string_view message) {
    console.error(message);
    console.error("подробнее: strizh-cli --help");
    return kExitUsage;
}

std::string NumbersText(const std::vector<std::uint64_t>& numbers) {
    std::string text;
    for (const std::uint64_t number : numbers) {
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    }
    return text;
}

// The one adapter of a run without a gang: the one --adapter names, or the first listed.
int RunOneAdapter(const CliPlan& plan, const InputImages& inputs, const RunShared& shared, link::UsbApi& usb,
                  Console& console, ConsoleLog& log, ConsoleProgress& progress, const CliEnvironment& environment) {
    ConsolePrompt prompt(console);
    link::AdapterLink adapter(usb, log);
    const std::vector<link::ListedAdapter> listed = link::ListAdapters(usb);
    if (!plan.adapters.empty()) {
        const std::optional<std::size_t> found = link::FindListedAdapter(listed, plan.adapters.front());
        if (!found) {
            console.error("адаптер «" + plan.adapters.front() + "» не найден (см. --list-adapters)");
            return kExitNoAdapter;
        }
        adapter.identity = listed[*found].identity;
    } else if (!listed.empty()) {
        adapter.identity = listed.front().identity;
    }
    console.setChipClock(ChipClockOf(environment, adapter.identity));
    const std::optional<std::chrono::microseconds> chipStarted = console.chipTime();
    // Without --repeat the run ends with its summary; production mode sums up its chips itself.
    auto finish = [&](int exitCode) {
        if (!plan.repeat) {
            const std::optional<std::chrono::microseconds> chipNow = console.chipTime();
            ReportSessionSummary(console, exitCode == kExitOk,
                                 chipNow ? std::optional(*chipNow - *chipStarted) : std::nullopt);
        }
        return exitCode;
    };
    console.beginAction("connect");
    const link::ConnectResult connection = link::ConnectAdapter(adapter, prompt, false);
    const bool connected = connection.outcome == link::ConnectOutcome::Connected;
    console.endAction(connected, {},
                      connected ? std::string_view() : "программатор не найден или не открывается");
    if (!connected) {
        link::DisconnectAdapter(adapter);
        return finish(kExitNoAdapter);
    }

    console.beginAction("select-chip", JsonLine().add("chip", plan.chip->listText));
    const operations::OperationResult selection =
        operations::SelectChipOnAdapter(adapter, *plan.chip, plan.clocks);
    console.endAction(selection.succeeded(), {}, "частоты и режим ядра не установлены");
    int exitCode = kExitFailed;
    if (selection.succeeded()) {
        if (plan.repeat && environment.catchInterrupt) {
            environment.catchInterrupt();
        }
        const LineRole role{.adapter = adapter.identity, .gang = false};
        ConsoleLineEvents events(console);
        const LineOutcome outcome =
            RunChips(plan, inputs, shared, role, adapter, console, events, progress, environment);
        exitCode = outcome.failed == 0 && !outcome.recordLost ? kExitOk : kExitFailed;
    }
    // An adapter that left the bus part-way is no adapter, whatever the action was.
    if (exitCode == kExitFailed && adapter.deviceGone) {
        exitCode = kExitNoAdapter;
    }
    link::DisconnectAdapter(adapter);
    return finish(exitCode);
}

// --save-job: every input file has been read as a run would read it; nothing is programmed.
int SaveJob(line::Job job, const std::string& path, const CliPlan& plan, Console& console) {
    std::string error = FillJobSums(job, path, plan.fileReads);
    if (error.empty()) {
        error = line::WriteJobFile(path, job);
    }
    if (!error.empty()) {
        console.error(error);
        return kExitUsage;
    }
    console.notice("Задание записано в " + path);
    JsonLine event;
    event.add("event", "job-saved").add("file", path);
    console.event(event);
    return kExitOk;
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
    // With --job the options come from the job file; the station adds only its own.
    JobOptions fromJob;
    if (!parsed.options.job.empty()) {
        fromJob = OptionsFromJob(parsed.options);
        if (!fromJob.error.empty()) {
            return UsageError(plain, fromJob.error);
        }
    }
    CliOptions options = fromJob.job ? fromJob.options : parsed.options;
    std::optional<line::Job> savedJob;
    if (!options.saveJob.empty()) {
        options.repeat = true; // a job is a production line; its plan is checked as one
        std::string error;
        savedJob = JobFromOptions(options, options.saveJob, error);
        if (!error.empty()) {
            return UsageError(plain, error);
        }
    }
    if (options.report && !options.diagnose) {
        Console console(out, err, {.quiet = options.quiet, .json = options.json}, now);
        return RunReport(options, console, environment);
    }
    const PlanResult planned = BuildPlan(options);
    if (!planned.error.empty()) {
        return UsageError(plain, planned.error);
    }
    CliPlan plan = planned.plan;
    if (const std::string error = ExpandWholeChip(plan); !error.empty()) {
        return UsageError(plain, error);
    }

    Console console(
        out, err,
        {.quiet = plan.quiet, .json = plan.json, .errIsTerminal = environment.errIsTerminal && !plan.json},
        now);
    if (plan.listAdapters) {
        return ListAdaptersCommand(plan, environment.usb(plan), console);
    }
    if (plan.diagnose) {
        return DiagnoseCommand(plan, environment.usb(plan), out, err,
                               {.quiet = plan.quiet, .json = plan.json, .errIsTerminal = false}, now, environment);
    }
    for (const std::string& notice : plan.notices) {
        console.notice(notice);
    }
    ConsoleLog log(console);
    ConsoleProgress progress(console);

    const InputImages inputs = LoadInputImages(plan, console, log);
    if (!inputs.error.empty()) {
        return kExitUsage;
    }
    // A clock setting that would lock the chip out is refused before the chip is touched.
    const ClockChangeCheck clockCheck = CheckClockChanges(plan);
    for (const std::string& notice : clockCheck.notices) {
        console.notice(notice);
    }
    if (!clockCheck.refusal.empty()) {
        console.error(clockCheck.refusal);
        return kExitUsage;
    }
    plan.fileReads.insert(plan.fileReads.end(), inputs.reads.begin(), inputs.reads.end());
    if (savedJob) {
        return SaveJob(*savedJob, options.saveJob, plan, console);
    }
    if (fromJob.job) {
        if (const std::string refused = CheckJobSums(*fromJob.job, options.job, plan.fileReads);
            !refused.empty()) {
            console.error(refused);
            return kExitUsage;
        }
        plan.jobText = line::JobText(*fromJob.job);
        console.notice("Задание «" + fromJob.name + "» (" + options.job + ")");
        JsonLine event;
        event.add("event", "job").add("name", fromJob.name).add("file", options.job);
        console.event(event);
    }
    std::optional<line::JournalFile> journal;
    if (!plan.journal.empty()) {
        if (!std::ofstream(plan.journal, std::ios::app).is_open()) {
            // Found out now, not after the first chip has been programmed without a record.
            console.error("не удаётся открыть журнал " + plan.journal);
            return kExitUsage;
        }
        journal.emplace(plan.journal);
        if (const std::string refused = journal->check(); !refused.empty()) {
            console.error(refused);
            return kExitUsage;
        }
    }
    std::unique_ptr<line::FileSerialSequence> serials;
    if (plan.serial && plan.db.empty()) {
        std::string error;
        serials = std::make_unique<line::FileSerialSequence>(plan.stateFile, *plan.serial, error);
        if (!error.empty()) {
            console.error(error);
            return kExitUsage;
        }
        const std::vector<std::uint64_t> burned = serials->burnUnknown(error);
        if (!error.empty()) {
            console.error(error);
            return kExitUsage;
        }
        if (!burned.empty()) {
            console.error("серийные номера " + NumbersText(burned) +
                          " были в работе, когда программа прервалась: судьба их микросхем неизвестна, "
                          "номера сожжены и больше не выдаются (см. " + plan.stateFile + ")");
            JsonLine event;
            event.add("event", "burned").add("serials", NumbersText(burned));
            console.event(event);
        }
        if (serials->fromFile()) {
            console.notice("Следующий серийный номер " + std::to_string(serials->upcoming()) + " (из файла " +
                           plan.stateFile + ")");
        }
    }
    // With a database, its pool gives the numbers, and each chip's record goes there with its number.
    std::unique_ptr<DatabaseLine> database;
    if (!plan.db.empty()) {
        database = DatabaseLine::Open(plan, arguments, console, environment);
        if (!database) {
            return kExitUsage;
        }
    }
    line::ChipQuota quota(plan.count);
    const RunShared shared{.serials = serials.get(),
                           .journal = journal ? &*journal : nullptr,
                           .quota = &quota,
                           .database = database.get()};

    link::UsbApi& usb = environment.usb(plan);
    int exitCode = plan.gang ? RunGang(plan, inputs, shared, usb, console, environment)
                             : RunOneAdapter(plan, inputs, shared, usb, console, log, progress, environment);
    if (database && database->spooled() > 0) {
        console.error("в буфере " + database->spoolPath() +
                      " остались записи микросхем: " + std::to_string(database->spooled()) +
                      "; они будут записаны в базу данных при следующем запуске станции");
        exitCode = exitCode == kExitOk ? kExitFailed : exitCode;
    }
    if (database && database->superseded()) {
        exitCode = exitCode == kExitOk ? kExitFailed : exitCode;
    }
    if (database && database->setAside() > 0) {
        console.error("строки буфера, которые не прочитать, отложены в " +
                      production::SetAsidePath(database->spoolPath()) + ": " +
                      std::to_string(database->setAside()) + "; их микросхемы не записаны в базу данных");
        exitCode = exitCode == kExitOk ? kExitFailed : exitCode;
    }
    return exitCode;
}

} // namespace strizh::cli
