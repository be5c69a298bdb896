/*
 * Runs the command-line programmer from its arguments to an exit code. Options are parsed,
 * optionally replaced by those of a job file, planned, and the input files read, all before any
 * adapter is opened; help, release, report, listing, diagnosis and job saving each leave on the
 * way. A job must then match its files and pass the gate before the run goes to a gang or to one
 * adapter. The records are opened through a callback late in the run and closed at the end, and
 * both a refusal and a failed close can change the exit code.
 */
#include "cli/CliRun.h"

#include "cli/AdapterListing.h"
#include "cli/CliOptions.h"
#include "cli/CliPlan.h"
#include "cli/ConsoleLineEvents.h"
#include "cli/DiagnoseCommand.h"
#include "cli/GangConsole.h"
#include "cli/HelpText.h"
#include "cli/JobOptions.h"
#include "cli/ReleaseCommand.h"
#include "line/JobGate.h"
#include "cli/ReportCommand.h"
#include "line/WholeChip.h"
#include "line/DatabaseLine.h"
#include "line/InputImages.h"
#include "line/JobFile.h"
#include "line/LineRecords.h"
#include "line/Production.h"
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

using line::InputImages;
using line::LineOutcome;
using line::LineRole;
using line::RunShared;

// Hands back the usage exit code so that a caller can report and leave in one return statement.
int UsageError(Console& console, std::string_view message) {
    console.error(message);
    console.error("подробнее: strizh-cli --help");
    return kExitUsage;
}

// The summary that ends the work of one adapter without --repeat: standard error says what it
// would have taken on silicon (simulated only), JSON says it in a "summary" event.
void ReportSessionSummary(Console& console, bool ok, std::optional<std::chrono::microseconds> chipTime) {
    JsonLine summary;
    summary.add("event", "summary").add("ok", ok);
    if (chipTime) {
        console.notice("На настоящем адаптере это заняло бы " + SecondsText(*chipTime) +
                       " (модель имитатора)");
        // The field is present only when a chip time was passed in, so a reader of the JSON must
        // accept a summary without it.
        summary.add("chipMs", WholeMs(*chipTime));
    }
    console.event(summary);
}

// The one adapter of a run without a gang: the one --adapter names, or the first listed.
int RunOneAdapter(const CliPlan& plan, const InputImages& inputs, const line::OpenRecords& openRecords,
                  link::UsbApi& usb, Console& console, ConsoleLog& log, ConsoleProgress& progress,
                  const CliEnvironment& environment) {
    ConsolePrompt prompt(console);
    link::AdapterLink adapter(usb, log);
    const std::vector<link::ListedAdapter> listed = link::ListAdapters(usb);
    if (!plan.adapters.empty()) {
        // Only the first name matters here: a plan with two or more names is a gang and never
        // reaches this function.
        const std::optional<std::size_t> found = link::FindListedAdapter(listed, plan.adapters.front());
        if (!found) {
            console.error("адаптер «" + plan.adapters.front() + "» не найден (см. --list-adapters)");
            return kExitNoAdapter;
        }
        adapter.identity = listed[*found].identity;
    } else if (!listed.empty()) {
        // With nothing listed and nothing named the run still goes on, and the connection attempt
        // below decides how it ends.
        adapter.identity = listed.front().identity;
    }
    // The clock is looked up by identity, so this must come after the adapter is chosen and before
    // the starting time is taken.
    console.setChipClock(ChipClockOf(environment, adapter.identity));
    // The summary reports a difference, not the clock itself: a start at 1,500,000 µs and an end
    // at 4,000,000 µs give a chipMs of 2500.
    const std::optional<std::chrono::microseconds> chipStarted = console.chipTime();
    // Without --repeat the run ends with its summary; production mode sums up its chips itself.
    auto finish = [&](int exitCode) {
        // Both returns after the connection attempt pass through here, so a run without --repeat
        // ends with one summary whether or not it connected.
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
        // A failed attempt is followed by a disconnect as well, so both ways out leave the adapter
        // in the same manner.
        link::DisconnectAdapter(adapter);
        return finish(kExitNoAdapter);
    }

    console.beginAction("select-chip", JsonLine().add("chip", plan.chip->listText));
    const operations::OperationResult selection =
        operations::SelectChipOnAdapter(adapter, *plan.chip, plan.clocks);
    console.endAction(selection.succeeded(), {}, "частоты и режим ядра не установлены");
    // Stays as the result when the chip cannot be selected; the branches below replace it
    // otherwise.
    int exitCode = kExitFailed;
    // The records are opened only once the chip is selected, so a run that fails earlier does not
    // open them. A null pointer after a successful selection means that they could not be opened.
    const RunShared* shared = selection.succeeded() ? openRecords() : nullptr;
    if (selection.succeeded() && shared == nullptr) {
        exitCode = kExitUsage; // the records cannot be kept: no chip is started
    } else if (shared != nullptr) {
        // Interrupts are caught only for production, and only from the moment chips are about to
        // be run. The hook may be empty.
        if (plan.repeat && environment.catchInterrupt) {
            environment.catchInterrupt();
        }
        const LineRole role{.adapter = adapter.identity, .gang = false};
        ConsoleLineEvents events(console);
        // The outcome becomes the exit code below: three failed chips still give kExitOk if the
        // lot is complete, but a lost record gives kExitFailed even when no chip failed.
        const LineOutcome outcome =
            RunChips(plan, inputs, *shared, role, adapter, console, events, progress, environment);
        // A lot that reached its good chips ended well, its rejects counted as rejects.
        exitCode = (outcome.failed == 0 || outcome.lotComplete) && !outcome.recordLost ? kExitOk : kExitFailed;
    }
    // An adapter that left the bus part-way is no adapter, whatever the action was.
    if (exitCode == kExitFailed && adapter.deviceGone) {
        // Only kExitFailed is replaced, so kExitUsage from records that could not be opened is
        // kept, and so is kExitOk.
        exitCode = kExitNoAdapter;
    }
    link::DisconnectAdapter(adapter);
    return finish(exitCode);
}

// --save-job: every input file has been read as a run would read it; nothing is programmed.
int SaveJob(line::Job job, const std::string& path, const CliPlan& plan, Console& console) {
    // The job arrives by value, so the sums go into this copy alone. plan.fileReads must already
    // hold the reads of the input images, which RunCli appends before it calls here. The job file
    // is written only if the sums could be filled in.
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
    // An environment without a clock gets the steady one. The same function goes to each console
    // made below, so a test that supplies its own controls all their timings.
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
    if (!parsed.options.releaseJob.empty()) {
        const CliOptions& options = parsed.options;
        // A list of what is allowed, not of what is forbidden: --release-job with --chip is
        // refused and the message names --chip, and an option added later is refused until it is
        // listed here.
        for (const std::string& given : options.given) {
            if (given != "release-job" && given != "db" && given != "quiet" && given != "json") {
                return UsageError(plain, "--release-job только записывает выпуск задания: --" + given +
                                             " с ним не задаётся (можно --db, -q и --json)");
            }
        }
        Console console(out, err, {.quiet = options.quiet, .json = options.json}, now);
        return RunRelease(options, console, environment);
    }
    if (parsed.options.lot && parsed.options.saveJob.empty()) {
        return UsageError(plain, "--lot записывается в задание: задайте его вместе с --save-job");
    }
    if (parsed.options.newLot && parsed.options.job.empty()) {
        return UsageError(plain, "--new-lot начинает новую партию задания: задайте его вместе с --job");
    }
    // With --job the options come from the job file; the station adds only its own.
    JobOptions fromJob;
    if (!parsed.options.job.empty()) {
        fromJob = OptionsFromJob(parsed.options, environment);
        if (!fromJob.error.empty()) {
            return UsageError(plain, fromJob.error);
        }
    }
    // With a job the options built from it take over. What must come from the command line itself,
    // such as --new-lot, is read from parsed.options further down.
    CliOptions options = fromJob.job ? fromJob.options : parsed.options;
    std::optional<line::Job> savedJob;
    if (!options.saveJob.empty()) {
        // Must be set before JobFromOptions and BuildPlan, as both are given these options.
        options.repeat = true; // a job is a production line; its plan is checked as one
        std::string error;
        savedJob = JobFromOptions(options, options.saveJob, error);
        if (!error.empty()) {
            return UsageError(plain, error);
        }
    }
    // Has to leave before BuildPlan, which refuses --since, --until, --html and --job-id.
    if (options.report && !options.diagnose) {
        Console console(out, err, {.quiet = options.quiet, .json = options.json}, now);
        return RunReport(options, console, environment);
    }
    const PlanResult planned = BuildPlan(options);
    if (!planned.error.empty()) {
        return UsageError(plain, planned.error);
    }
    // A copy that can be changed: the whole-chip expansion, the file reads, the job's identity and
    // the lot are all written into it before the run.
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
                               {.quiet = plan.quiet, .json = plan.json, .errIsTerminal = false}, now,
                               environment);
    }
    for (const std::string& notice : plan.notices) {
        console.notice(notice);
    }
    ConsoleLog log(console);
    ConsoleProgress progress(console);

    // The input files are read before the bus is asked for, so an unreadable file ends the run
    // with no adapter opened.
    const InputImages inputs = LoadInputImages(plan, console, log);
    if (!inputs.error.empty()) {
        return kExitUsage;
    }
    // Joins the reads made while planning with those of the images, so that the sums of a job,
    // whether saved or checked, are worked out over both.
    plan.fileReads.insert(plan.fileReads.end(), inputs.reads.begin(), inputs.reads.end());
    if (savedJob) {
        return SaveJob(*savedJob, options.saveJob, plan, console);
    }
    if (fromJob.job) {
        // Checked before the gate, so a job whose files are refused does not get as far as
        // starting a new lot.
        if (const std::string refused = CheckJobSums(*fromJob.job, options.job, plan.fileReads);
            !refused.empty()) {
            console.error(refused);
            return kExitUsage;
        }
        // The job's text, identity and lot go into the plan, because the records are made from the
        // plan and not from the job.
        plan.jobText = line::JobText(*fromJob.job);
        plan.jobId = fromJob.identity;
        plan.lot = fromJob.job->lot;
        console.notice("Задание «" + fromJob.name + "» " + line::ShortIdentity(fromJob.identity) + " (" +
                       options.job + ")");
        JsonLine event;
        event.add("event", "job").add("name", fromJob.name).add("file", options.job).add("identity", fromJob.identity);
        console.event(event);
        // Before the adapter is even opened: a job this station may not run touches no chip.
        const line::GateResult gate = line::PassJobGate({.identity = fromJob.identity,
                                                         .name = fromJob.name,
                                                         .journal = plan.journal,
                                                         .database = plan.db,
                                                         .requireRelease = fromJob.requireRelease,
                                                         .lot = plan.lot,
                                                         .newLot = parsed.options.newLot},
                                                        environment);
        if (gate.status == line::GateStatus::Refused) {
            console.error(gate.message);
            return kExitUsage;
        }
        if (plan.lot) {
            // A job with a lot reports its count whether the lot is open or complete, so this
            // comes before the return for a complete one.
            console.notice(gate.message);
            JsonLine lot;
            lot.add("event", "lot").add("good", static_cast<std::int64_t>(gate.lotGood));
            lot.add("size", static_cast<std::int64_t>(*plan.lot)).add("complete", gate.status == line::GateStatus::LotComplete);
            console.event(lot.add("newLot", gate.lotStarted));
        }
        if (gate.status == line::GateStatus::LotComplete) {
            return kExitOk; // no chip: a new lot is the engineer's (--new-lot)
        }
        // Carries the good chips counted before this run into the plan, so that the run does not
        // start the lot from zero.
        plan.lotGoodAtStart = gate.lotGood;
    }
    // Only prepares the records: the runs get an opener and call it when they need it. The object
    // must outlive the run, since it is asked about a refusal and closed afterwards.
    line::DeferredRecords records(plan, arguments, console, environment);
    link::UsbApi& usb = environment.usb(plan);
    int exitCode =
        plan.gang ? RunGang(plan, inputs, records.opener(), usb, console, environment)
                  : RunOneAdapter(plan, inputs, records.opener(), usb, console, log, progress, environment);
    // Outranks whatever the run returned: without records the answer is kExitUsage, and there is
    // nothing to close.
    if (records.refused()) {
        return kExitUsage;
    }
    if (!records.close(console)) {
        // A failed close spoils only a good result; kExitNoAdapter, for example, stays as it is
        // because it says more.
        exitCode = exitCode == kExitOk ? kExitFailed : exitCode;
    }
    return exitCode;
}

} // namespace strizh::cli
