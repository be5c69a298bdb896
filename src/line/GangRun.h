#pragma once

#include "line/InputImages.h"
#include "line/LineEnvironment.h"
#include "line/LineEvents.h"
#include "line/LineOutput.h"
#include "line/LinePlan.h"
#include "line/Production.h"
#include "link/AdapterList.h"
#include "link/UsbApi.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A gang run: the same actions on every chosen adapter at once, one thread per adapter. The buses
// are scanned once, before any thread starts; an adapter that drops out stays out until the end.
namespace strizh::line {

// Where each adapter of the gang reports. The calls for one slot come from that adapter's thread
// once the threads run; `chosen` comes first, on the caller's thread.
class GangFrontEnd {
  public:
    virtual ~GangFrontEnd() = default;
    // The adapters of the run, by identity, in the order of their slots.
    virtual void chosen(const std::vector<std::string>& identities) = 0;
    [[nodiscard]] virtual LineOutput& output(std::size_t slot) = 0;
    [[nodiscard]] virtual LineEvents& events(std::size_t slot) = 0;
};

struct GangAdapter {
    std::string identity;
    bool ready = false; // connected, with the chip selected
    LineOutcome outcome;
    // On a simulated adapter, what its work would have taken on silicon: its chips when the line
    // repeats, else all of it.
    std::optional<std::chrono::microseconds> chipTime;
};

struct GangOutcome {
    std::vector<GangAdapter> adapters; // the chosen ones, in slot order
    bool someMissing = false;          // an adapter named by the plan was not found
    bool namedTwice = false;           // the plan names one adapter twice: nothing ran
    bool recordsRefused = false;       // the run's records could not be opened: no chip started
    [[nodiscard]] bool anyReady() const;
    // Every named adapter was there and worked to the end, every chip passed (or the job's lot has
    // its good chips), every record was kept.
    [[nodiscard]] bool allWell() const;
};

// The adapters of a gang among those listed: every one when none is named, else those named (by
// list position or identity), in the order named, up to the first named twice.
struct GangChoice {
    std::vector<std::size_t> chosen;  // positions in the list
    std::vector<std::string> missing; // named, not found
    std::string namedTwice;           // the identity of one named twice; empty when none is
};
[[nodiscard]] GangChoice ChooseGangAdapters(const std::vector<link::ListedAdapter>& listed,
                                            const std::vector<std::string>& named);

// `run` carries the run's own lines: an adapter not found, none found. The records are opened once
// an adapter is ready, before its first chip.
GangOutcome RunGang(const LinePlan& plan, const InputImages& inputs, const OpenRecords& openRecords,
                    link::UsbApi& usb, LineOutput& run, GangFrontEnd& frontEnd,
                    const LineEnvironment& environment);

} // namespace strizh::line
