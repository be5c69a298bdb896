/*
 * Runs one job on a set of adapters at once. Open does all that can fail before a chip is touched:
 * it builds the plan, loads the inputs and checks their sums, passes the job gate and picks the
 * adapters, returning null with a reason at the first refusal. run then drives the gang with that
 * prepared state and turns the outcome into an exit code. The station's stop flag reaches the line
 * through the wrapped environment that Open installs.
 */
#include "line/JobStation.h"

#include "line/DatabaseLine.h"
#include "line/GangRun.h"
#include "line/JobFile.h"
#include "line/JobGate.h"
#include "line/Journal.h"
#include "line/LineRecords.h"
#include "line/QuietOutput.h"
#include "line/RunExit.h"
#include "line/WholeChip.h"
#include "link/AdapterList.h"

#include <algorithm>
#include <thread>

namespace strizh::line {
namespace {

// The longest single sleep inside a wait, and so roughly the longest delay before a stop request
// is noticed. A 50 ms wait sleeps about 20, 20 and 10 ms.
constexpr auto kStopSlice = std::chrono::milliseconds(20);

// Each adapter's words are dropped but its errors, which go to its tile as troubles.
class StationFrontEnd final : public GangFrontEnd {
  public:
    explicit StationFrontEnd(const std::function<LineEvents&(std::size_t)>& eventsFor)
        : eventsFor_(eventsFor) {}

    // Must run before output() is called for a slot, since it creates the outputs in slot order.
    // Each output keeps a reference to its slot's events, so the object eventsFor returns has to
    // stay alive for the whole run.
    void chosen(const std::vector<std::string>& identities) override {
        for (std::size_t slot = 0; slot < identities.size(); ++slot) {
            LineEvents& events = eventsFor_(slot);
            outputs_.push_back(std::make_unique<QuietOutput>(
                [&events](std::string_view text) { events.trouble(std::string(text)); }));
        }
    }
    LineOutput& output(std::size_t slot) override { return *outputs_.at(slot); }
    LineEvents& events(std::size_t slot) override { return eventsFor_(slot); }

  private:
    // A reference, not a copy: the function passed to the constructor must outlive this object. In
    // run() it is the caller's own argument.
    const std::function<LineEvents&(std::size_t)>& eventsFor_;
    std::vector<std::unique_ptr<QuietOutput>> outputs_;
};

// The identities of the chosen adapters; empty, with the reason, when one is missing or none is there.
std::vector<std::string> ChooseAdapters(link::UsbApi& usb, const std::vector<std::string>& wanted,
                                        std::string& error) {
    const std::vector<link::ListedAdapter> listed = link::ListAdapters(usb);
    const GangChoice choice = ChooseGangAdapters(listed, wanted);
    // An adapter that was asked for and is missing stops the run; the others are not started
    // without it. The error text is written on failure alone, and the empty result is what tells
    // the caller.
    if (!choice.missing.empty()) {
        error = "адаптер «" + choice.missing.front() + "» не найден";
        return {};
    }
    if (!choice.namedTwice.empty()) {
        error = "адаптер " + choice.namedTwice + " назван в --adapter дважды";
        return {};
    }
    if (choice.chosen.empty()) {
        error = "адаптеры 03EB:2050 не найдены";
        return {};
    }
    std::vector<std::string> chosen;
    for (const std::size_t index : choice.chosen) {
        chosen.push_back(listed[index].identity);
    }
    return chosen;
}

} // namespace

JobStation::~JobStation() = default;

std::unique_ptr<JobStation> JobStation::Open(const std::string& jobFile, const StationChoices& choices,
                                             link::UsbApi& usb, const LineEnvironment& environment,
                                             std::string& error) {
    std::unique_ptr<JobStation> station(new JobStation(usb, environment));
    // The station asks its own line to stop, besides what the front end asks.
    JobStation* self = station.get();
    // Copied out before the member is replaced, so the new function calls the caller's one and not
    // itself.
    const std::function<bool()> outerStop = environment.stopRequested;
    station->environment_.stopRequested = [self, outerStop] {
        return self->stopRequested() || (outerStop && outerStop());
    };
    // A wait between polls ends early when a stop is asked for; the environment's own wait (virtual
    // time in tests) takes its place when given.
    const auto outerSleep = environment.sleep;
    station->environment_.sleep = [self, outerSleep](std::chrono::milliseconds interval,
                                                     const std::string& adapter) {
        if (outerSleep) {
            outerSleep(interval, adapter);
        } else {
            const auto until = std::chrono::steady_clock::now() + interval;
            while (!self->stopRequested() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(
                    std::min<std::chrono::nanoseconds>(kStopSlice, until - std::chrono::steady_clock::now()));
            }
        }
        // Runs after a wait of either kind, including one cut short by a stop.
        if (self->afterWait_) {
            self->afterWait_(adapter);
        }
    };

    JobRequest fromJob = RequestFromJob(jobFile, choices);
    if (!fromJob.error.empty()) {
        error = fromJob.error;
        return nullptr;
    }
    // The checks here and the job gate get the caller's environment; the wrapped one is for the
    // line itself in run().
    if (std::string refused = StationDatabaseFor(fromJob, choices, environment); !refused.empty()) {
        error = std::move(refused);
        return nullptr;
    }
    LinePlan& plan = station->plan_;
    if (std::string refused = PlanJob(jobFile, fromJob, plan); !refused.empty()) {
        error = std::move(refused);
        return nullptr;
    }
    // Comes before the inputs are loaded, because loading works from the plan as this step leaves
    // it.
    if (const std::string expanded = ExpandWholeChip(plan); !expanded.empty()) {
        error = expanded;
        return nullptr;
    }
    std::string firstError;
    // Keeps the first message only. It is preferred to the general error of the load, which serves
    // when nothing was said.
    QuietOutput reading([&firstError](std::string_view text) {
        if (firstError.empty()) {
            firstError = std::string(text);
        }
    });
    OutputLog log(reading);
    station->inputs_ = LoadInputImages(plan, reading, log);
    if (!station->inputs_.error.empty()) {
        error = firstError.empty() ? station->inputs_.error : firstError;
        return nullptr;
    }
    // Added to the reads the plan already holds, so that the sum check below sees both together.
    plan.fileReads.insert(plan.fileReads.end(), station->inputs_.reads.begin(), station->inputs_.reads.end());
    if (const std::string refused = CheckJobSums(*fromJob.job, jobFile, plan.fileReads); !refused.empty()) {
        error = refused;
        return nullptr;
    }
    plan.jobText = JobText(*fromJob.job);
    plan.jobId = fromJob.identity;
    plan.lot = fromJob.job->lot;
    // Before the adapters are even listed: a station refuses a job it may not run without a word
    // to any chip.
    const GateResult gate = PassJobGate({.identity = fromJob.identity,
                                         .name = fromJob.name,
                                         .journal = plan.journal,
                                         .database = plan.db,
                                         .requireRelease = fromJob.requireRelease,
                                         .lot = plan.lot,
                                         .newLot = choices.newLot},
                                        environment);
    if (gate.status == GateStatus::Refused) {
        error = gate.message;
        return nullptr;
    }
    plan.lotGoodAtStart = gate.lotGood;
    station->identity_ = fromJob.identity;
    station->released_ = fromJob.requireRelease;
    // A complete lot still yields a usable station, so the front end can show the lot and its
    // notice. run() then returns at once without taking a chip.
    station->lotComplete_ = gate.status == GateStatus::LotComplete;
    if (plan.lot) {
        station->lot_ = LotProgress{gate.lotGood, *plan.lot};
        station->lotNotice_ = gate.message;
    }
    // The plan held the station's wishes until now; from here it holds the identities of adapters
    // that are present. An empty wish list becomes a concrete one.
    plan.adapters = ChooseAdapters(usb, choices.adapters, error);
    if (plan.adapters.empty()) {
        return nullptr;
    }
    station->name_ = fromJob.name;
    station->jobFile_ = jobFile;
    // The command line that run() hands to the records, rebuilt from the choices; an option
    // appears only if it was given.
    station->arguments_ = {"--job", jobFile};
    if (!choices.station.empty()) {
        station->arguments_.insert(station->arguments_.end(), {"--station", choices.station});
    }
    if (!choices.database.empty()) {
        station->arguments_.insert(station->arguments_.end(), {"--db", choices.database});
    }
    if (choices.newLot) {
        station->arguments_.emplace_back("--new-lot");
    }
    return station;
}

std::string JobStation::stationName() const {
    return StationName(plan_);
}

// The exit code is decided in order: records refused, then no adapter ready, then success only if
// the records were kept and every adapter did well.
int JobStation::run(const std::function<LineEvents&(std::size_t)>& eventsFor,
                    const std::function<void(const std::string&)>& trouble) {
    QuietOutput said([&trouble](std::string_view text) {
        if (trouble) {
            trouble(std::string(text));
        }
    });
    // Set before the early return, so a run refused for a complete lot has a start time as well.
    runStart_ =
        IsoTimestamp(environment_.wallClock ? environment_.wallClock() : std::chrono::system_clock::now());
    if (lotComplete_) {
        return kExitOk; // said by lotNotice(); a new lot is the engineer's
    }
    // Passed to the gang as an opener, which leaves the moment of opening the records to the
    // gang's run.
    DeferredRecords records(plan_, arguments_, said, environment_);
    StationFrontEnd frontEnd(eventsFor);
    const GangOutcome gang =
        RunGang(plan_, inputs_, records.opener(), usb_, said, frontEnd, environment_);
    // One adapter reporting the lot complete is enough, as they all work on the same lot.
    lotReached_ = std::any_of(gang.adapters.begin(), gang.adapters.end(),
                              [](const GangAdapter& adapter) { return adapter.outcome.lotComplete; });
    if (records.refused()) {
        return kExitUsage;
    }
    // Closed before the adapters are judged, so the records are finished even when none was ready.
    // A failed close turns an otherwise good run into a failed one.
    const bool kept = records.close(said);
    if (!gang.anyReady()) {
        return kExitNoAdapter;
    }
    return kept && gang.allWell() ? kExitOk : kExitFailed;
}

} // namespace strizh::line
