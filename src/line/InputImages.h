#pragma once

#include "images/MemoryImage.h"
#include "line/LineOutput.h"
#include "line/LinePlan.h"
#include "report/OperatorLog.h"

#include <optional>
#include <vector>

namespace strizh::line {

// The files of the write and verify actions, each opened once before the adapter is touched,
// exactly as the window's open button opens them. A chip pass copies them.
struct InputImages {
    std::vector<std::optional<images::MemoryImage>> byAction; // index = the action's position
    std::string error;           // empty when every file was read; otherwise the exit code is "usage"
    std::vector<FileRead> reads; // one per file loaded, with the sum of the bytes loaded
};

// Opens every file. A file that cannot be read, holds records that are no Intel HEX, records that
// give one address different bytes, holds no data, or holds data beyond the chip's memory is an
// error: nothing is programmed from it.
[[nodiscard]] InputImages LoadInputImages(const LinePlan& plan, LineOutput& output, report::OperatorLog& log);

} // namespace strizh::line
