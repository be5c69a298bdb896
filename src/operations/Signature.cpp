/*
 * Runs one programming session that reads the chip's signature into the operator's log: enable,
 * read, list, leave. After a refused enable, after the read and after leaving, StoppedBySilence is
 * asked before anything else is reported, and once it returns true the result it filled is
 * returned unchanged.
 */
#include "operations/Signature.h"

#include "images/HexText.h"
#include "link/Transactions.h"
#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "report/ReportBlocks.h"

namespace strizh::operations {
OperationResult ShowSignature(link::AdapterLink& link, const chips::ChipModel& chip) {
    OperationResult result;
    if (!chip.hasRevisionRules) {
        result.status = OperationStatus::Stopped;
        return result;
    }
    if (!link.connected) {
        return result; // silently: unlike the operation buttons, no not-connected report
    }
    const TransferFailures failures(link);
    if (!link::ProgrammingEnable(link)) {
        if (StoppedBySilence(link, failures, result)) {
            return result;
        }
        report::ReportEnableFailure(link.log, link.advice);
        link::LeaveProgramming(link);
        result.status = OperationStatus::EnableRefused;
        result.failedTransfers = failures.count();
        return result;
    }
    report::ReportLine(link.log, lines::kSignatureHeading);
    const link::SignatureReply signature = link::ReadSignature(link);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    // The loop runs over the reply's bytes even when it was lost, which keeps the number of lines
    // the same.
    for (const std::uint8_t byte : signature.bytes) {
        link.log.append(signature.received ? images::FormatHexByte(byte) : std::string(lines::kUnknownByte));
    }
    link::LeaveProgramming(link);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    result.status = OperationStatus::Completed;
    // A lost reply still ends as Completed; zero bytes read and the failure count are what tell it
    // apart.
    result.bytesRead = signature.received ? signature.bytes.size() : 0;
    result.failedTransfers = failures.count();
    return result;
}

} // namespace strizh::operations
