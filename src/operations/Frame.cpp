/*
 * Holds the steps the memory operations share: the connection test at the start, the ending on
 * adapter silence, and the moves of the progress bar.
 */
#include "operations/Frame.h"

#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "report/ReportBlocks.h"

namespace strizh::operations {

bool RequireConnection(link::AdapterLink& link) {
    if (link.connected) {
        return true;
    }
    report::ReportNotConnected(link.log);
    return false;
}

// Operations call this after steps that use the link. While the adapter answers, nothing is
// changed; on silence the result is filled in, so the caller only has to return it.
bool StoppedBySilence(link::AdapterLink& link, const TransferFailures& failures, OperationResult& result) {
    if (!link.silent) {
        return false;
    }
    link.log.append(lines::kAdapterSilent);
    result.status = OperationStatus::AdapterSilent;
    result.failedTransfers = failures.count();
    result.adapterGone = link.deviceGone;
    return true;
}

void ProgressStart(report::ProgressSink& progress, int steps) {
    progress.setRange(0, steps);
    progress.setPosition(0);
}

void ProgressStep(report::ProgressSink& progress, int index) { progress.setPosition(index); }

void ProgressEnd(report::ProgressSink& progress) { progress.setPosition(0); }

} // namespace strizh::operations
