#pragma once

#include "line/LineEvents.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace strizh::app {

// What the shift report of a run reads and where it goes.
struct StationRunPlace {
    std::string jobFile;  // the report is written beside it
    std::string database; // as the station opened it; empty: the job has none
    std::string station;  // the name its chips are recorded under
    std::string runStart; // local time as the record writes a chip's; empty: the run did not begin
};

// What the production window drives: a job opened on its adapters.
class StationEngine {
  public:
    virtual ~StationEngine() = default;
    [[nodiscard]] virtual std::string jobName() const = 0;
    // The first 8 hex digits of the job's identity (the SHA-256 of its file), to compare with the
    // paper traveller; empty when not known.
    [[nodiscard]] virtual std::string jobIdentity() const { return {}; }
    // The job's lot as the station opened: its good chips so far and its size; none without a lot.
    [[nodiscard]] virtual std::optional<line::LotProgress> lot() const { return std::nullopt; }
    // The lot had all its good chips when the station opened: run() takes no chip. lotNotice() says
    // so in the line's words.
    [[nodiscard]] virtual bool lotComplete() const { return false; }
    [[nodiscard]] virtual std::string lotNotice() const { return {}; }
    [[nodiscard]] virtual std::vector<std::string>
    adapters() const = 0; // identities, one tile each, in order
    // Runs the line on every adapter until the count or a stop; blocks; called on a worker thread the
    // window starts. `eventsFor(i)` is adapter i's sink; it lives until run returns.
    virtual int run(const std::function<line::LineEvents&(std::size_t)>& eventsFor) = 0;
    // Once run has returned: why it was refused before its first chip (the journal, the database or
    // the station's name), one Russian line; empty when it was not.
    [[nodiscard]] virtual std::string refusal() const { return {}; }
    // Once run has returned: the run's place for its shift report.
    [[nodiscard]] virtual StationRunPlace runPlace() const { return {}; }
    // From any thread: finish the chips in hand, then end.
    virtual void requestStop() = 0;
};

} // namespace strizh::app
