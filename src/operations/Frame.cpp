#include "operations/Frame.h"

#include "report/ReportBlocks.h"

namespace strizh::operations {

bool RequireConnection(link::AdapterLink& link) {
    if (link.connected) {
        return true;
    }
    report::ReportNotConnected(link.log);
    return false;
}

void ProgressStart(report::ProgressSink& progress, int steps) {
    progress.setRange(0, steps);
    progress.setPosition(0);
}

void ProgressStep(report::ProgressSink& progress, int index) { progress.setPosition(index); }

void ProgressEnd(report::ProgressSink& progress) { progress.setPosition(0); }

} // namespace strizh::operations
