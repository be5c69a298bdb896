#pragma once

#include "line/InputImages.h"
#include "line/LineOutput.h"
#include "line/LinePlan.h"
#include "link/AdapterLink.h"
#include "report/ProgressSink.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One chip's run through the planned actions, with the engine operations the window's buttons
// call. The first failing action stops the run unless the plan keeps going.
namespace strizh::line {

struct ActionRecord {
    ActionKind kind = ActionKind::Erase;
    bool ok = false;
    std::string outcome; // "ok", "refused", "mismatch@1f0h", "transfer-errors", "skipped", ...
    std::string after;   // what followed the action in the record: "isp=250k(auto)" after a clock change
};

struct PassResult {
    bool passed = false;
    std::vector<ActionRecord> records;
    std::optional<std::uint32_t> flashCrc; // CRC-32 of the Flash image written, over the chip's Flash size
    // Why the chip is no good when that is not a fault of its own: "другая микросхема" (another
    // chip's signature, or a look-alike told apart by its erase), "нет ответа"; empty otherwise.
    std::string cause;
};

// "erase=ok;write-flash=ok;verify-flash=mismatch@1f0h"
[[nodiscard]] std::string RecordsText(const std::vector<ActionRecord>& records);

// Called after the pass wrote the low configuration byte; returns what the record shows after the
// write (empty: nothing).
using LowByteWritten = std::function<std::string(std::uint8_t low)>;

// `serial`: the number to place into the images of the plan's serial memory, or none.
PassResult RunChipPass(const LinePlan& plan, const InputImages& inputs, std::optional<std::uint64_t> serial,
                       link::AdapterLink& link, LineOutput& output, report::ProgressSink& progress,
                       const LowByteWritten& lowByteWritten = {});

} // namespace strizh::line
