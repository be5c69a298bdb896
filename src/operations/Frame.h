#pragma once

#include "link/AdapterLink.h"
#include "report/ProgressSink.h"

namespace strizh::operations {

// True when the link is connected; otherwise reports not connected and the operation does
// nothing else.
[[nodiscard]] bool RequireConnection(link::AdapterLink& link);

// A loop over n pages or blocks: range 0..n, position 0.
void ProgressStart(report::ProgressSink& progress, int steps);
void ProgressStep(report::ProgressSink& progress, int index);
void ProgressEnd(report::ProgressSink& progress);

} // namespace strizh::operations
