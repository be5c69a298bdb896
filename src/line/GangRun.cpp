/*
 * Runs one plan on several adapters at once. RunGang scans the buses, picks adapters with
 * ChooseGangAdapters, builds a Member for each and prepares them one after another on the caller's
 * thread. It then opens the records once and starts a RunChips thread for each ready member. The
 * threads share the plan, the images, the records and the environment by reference, and write
 * their outcome into their own Member. After the joins the links are disconnected and the results
 * gathered in slot order, with an entry for members that never became ready too.
 */
#include "line/GangRun.h"

#include "link/AdapterList.h"
#include "link/Connection.h"
#include "operations/ChipSelection.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace strizh::line {
namespace {

// One adapter of the gang with everything its thread uses; nothing in it is shared.
struct Member {
    // `adapter` refers into the caller's list, which must outlive the member. The log is declared
    // before the link that takes it, so it is built first and destroyed last.
    Member(const link::ListedAdapter& listed, link::UsbApi& usb, LineOutput& output, LineEvents& events)
        : adapter(listed), output(output), events(events), log(output), progress(output), prompt(output),
          link(usb, log) {
        role.adapter = listed.identity;
        role.gang = true;
    }

    const link::ListedAdapter& adapter;
    LineOutput& output;
    LineEvents& events;
    OutputLog log;
    OutputProgress progress;
    OutputPrompt prompt;
    link::AdapterLink link;
    LineRole role;
    bool ready = false;
    LineOutcome outcome;
    std::optional<std::chrono::microseconds> chipStarted; // a simulated adapter's clock at the start
};

// Numbers the adapters from 1, for the message about one not found: two adapters A and B give "1
// A, 2 B".
std::string Identities(const std::vector<link::ListedAdapter>& adapters) {
    std::string text;
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(i + 1) + " " + adapters[i].identity;
    }
    return text.empty() ? "ни одного" : text;
}

// Connects the adapter and chooses the chip on it, on the caller's thread; true when it can work.
bool Prepare(Member& member, const LinePlan& plan) {
    LineOutput& output = member.output;
    output.beginAction("connect");
    const link::ConnectResult connection =
        link::ConnectListedAdapter(member.link, member.prompt, member.adapter);
    const bool connected = connection.outcome == link::ConnectOutcome::Connected;
    output.endAction(connected, {}, connected ? std::string_view() : "программатор не открывается");
    if (!connected) {
        return false;
    }
    output.beginAction("select-chip", JsonLine().add("chip", plan.chip->listText));
    const bool selected = operations::SelectChipOnAdapter(member.link, *plan.chip, plan.clocks).succeeded();
    output.endAction(selected, {}, "частоты и режим ядра не установлены");
    return selected;
}

} // namespace

bool GangOutcome::anyReady() const {
    return std::any_of(adapters.begin(), adapters.end(),
                       [](const GangAdapter& adapter) { return adapter.ready; });
}

// Rejects count against an adapter unless its lot is complete: three failed chips with lotComplete
// set are well, the same three without it are not.
bool GangOutcome::allWell() const {
    return !someMissing && std::all_of(adapters.begin(), adapters.end(), [](const GangAdapter& adapter) {
        const LineOutcome& outcome = adapter.outcome;
        // A lot that reached its good chips ended well, its rejects counted as rejects.
        return adapter.ready && !outcome.droppedOut && !outcome.recordLost &&
               (outcome.failed == 0 || outcome.lotComplete);
    });
}

// With A, B and C listed, the names C, X and A give chosen {2, 0} and missing {X}.
GangChoice ChooseGangAdapters(const std::vector<link::ListedAdapter>& listed,
                              const std::vector<std::string>& named) {
    GangChoice choice;
    // With no names the loop below has nothing to do, so the whole list is the choice.
    if (named.empty()) {
        for (std::size_t i = 0; i < listed.size(); ++i) {
            choice.chosen.push_back(i);
        }
    }
    for (const std::string& text : named) {
        const std::optional<std::size_t> found = link::FindListedAdapter(listed, text);
        if (!found) {
            choice.missing.push_back(text);
            continue;
        }
        // Compares list positions, not the texts, so one adapter named once by position and once
        // by identity is still caught.
        if (std::find(choice.chosen.begin(), choice.chosen.end(), *found) != choice.chosen.end()) {
            choice.namedTwice = listed[*found].identity;
            break;
        }
        choice.chosen.push_back(*found);
    }
    return choice;
}

// The early returns come before any adapter is connected and leave result.adapters empty.
GangOutcome RunGang(const LinePlan& plan, const InputImages& inputs, const OpenRecords& openRecords,
                    link::UsbApi& usb, LineOutput& run, GangFrontEnd& frontEnd,
                    const LineEnvironment& environment) {
    GangOutcome result;
    // The one scan of the run: libusb-0.1 rebuilds its lists in it, which no thread may be using.
    const std::vector<link::ListedAdapter> listed = link::ListAdapters(usb);
    const GangChoice choice = ChooseGangAdapters(listed, plan.adapters);
    // A missing adapter does not stop the others; it is reported, and someMissing keeps allWell
    // false.
    for (const std::string& text : choice.missing) {
        run.error("адаптер «" + text + "» не найден; есть: " + Identities(listed));
        result.someMissing = true;
    }
    // Going on would give one device two members, and so two threads.
    if (!choice.namedTwice.empty()) {
        run.error("адаптер " + choice.namedTwice + " назван в --adapter дважды");
        result.namedTwice = true;
        return result;
    }
    const std::vector<std::size_t>& chosen = choice.chosen;
    if (chosen.empty()) {
        run.error(listed.empty() ? "адаптеры 03EB:2050 не найдены"
                                 : "ни один из названных адаптеров не найден");
        return result;
    }

    std::vector<std::string> identities;
    for (const std::size_t index : chosen) {
        identities.push_back(listed[index].identity);
    }
    // The front end must know the slots before output(slot) and events(slot) are asked for below.
    frontEnd.chosen(identities);
    // Held by pointer so that a member stays at its address while the vector grows: its link was
    // given its log.
    std::vector<std::unique_ptr<Member>> members;
    for (std::size_t slot = 0; slot < chosen.size(); ++slot) {
        members.push_back(std::make_unique<Member>(listed[chosen[slot]], usb, frontEnd.output(slot),
                                                   frontEnd.events(slot)));
        Member& member = *members.back();
        member.output.setChipClock(ChipClockOf(environment, member.adapter.identity));
        // Read before Prepare, so a run that does not repeat counts connecting and chip selection
        // in its chip time.
        member.chipStarted = member.output.chipTime();
        member.ready = Prepare(member, plan);
    }
    const bool anyReady =
        std::any_of(members.begin(), members.end(), [](const auto& member) { return member->ready; });
    // Records are opened only for a gang with a ready member. A null result then means a refusal,
    // while with no member ready openRecords is not called and recordsRefused stays false.
    const RunShared* records = anyReady ? openRecords() : nullptr;
    result.recordsRefused = anyReady && records == nullptr;
    if (records != nullptr) {
        const RunShared& shared = *records;
        // Called once, before the first thread starts, and only when the line repeats.
        if (plan.repeat && environment.catchInterrupt) {
            environment.catchInterrupt();
        }
        std::vector<std::thread> threads;
        for (const auto& member : members) {
            if (member->ready) {
                Member& own = *member;
                // `own` refers to the Member itself, not to the loop variable, which is gone by
                // the time the thread works. The other captures live until the joins below.
                threads.emplace_back([&plan, &inputs, &shared, &environment, &own] {
                    own.outcome = RunChips(plan, inputs, shared, own.role, own.link, own.output, own.events,
                                           own.progress, environment);
                });
            }
        }
        // The joins must come before the outcomes are read and before the members, which the
        // threads use, are destroyed.
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (const auto& member : members) {
        link::DisconnectAdapter(member->link);
        GangAdapter adapter{.identity = member->adapter.identity,
                            .ready = member->ready,
                            .outcome = member->outcome,
                            .chipTime = std::nullopt};
        // Without a chip clock there was no start time and chipTime stays empty. A repeating line
        // reports the time from its outcome, or zero when it has none; otherwise a clock at 2 s
        // before and 9 s now gives 7 s.
        if (member->chipStarted) {
            adapter.chipTime = plan.repeat ? member->outcome.chipTime.value_or(std::chrono::microseconds(0))
                                           : *member->output.chipTime() - *member->chipStarted;
        }
        result.adapters.push_back(adapter);
    }
    return result;
}

} // namespace strizh::line
