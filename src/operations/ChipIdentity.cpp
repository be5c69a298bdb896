/*
 * Opens a programming session just long enough to learn whether a chip answers and, in the longer
 * variant, which signature it returns. Both functions call LeaveProgramming on every path that has
 * called ProgrammingEnable, a refused enable included.
 */
#include "operations/ChipIdentity.h"

#include "link/Transactions.h"
#include "operations/OperationScope.h"

namespace strizh::operations {

bool ProbeChip(link::AdapterLink& link) {
    if (!link.connected) {
        return false;
    }
    const bool enabled = link::ProgrammingEnable(link);
    link::LeaveProgramming(link);
    return enabled;
}

SignatureRead ReadChipSignature(link::AdapterLink& link) {
    SignatureRead read;
    if (!link.connected) {
        return read;
    }
    const TransferFailures failures(link);
    if (!link::ProgrammingEnable(link)) {
        link::LeaveProgramming(link);
        read.result.status = OperationStatus::EnableRefused;
        read.result.failedTransfers = failures.count();
        return read;
    }
    const link::SignatureReply reply = link::ReadSignature(link);
    link::LeaveProgramming(link);
    if (StoppedBySilence(link, failures, read.result)) {
        return read;
    }
    read.signature = reply.bytes;
    read.received = reply.received;
    read.result.status = OperationStatus::Completed;
    // A lost reply still ends as Completed, with 0 bytes, so a caller must look at received before
    // using the signature.
    read.result.bytesRead = reply.received ? reply.bytes.size() : 0;
    read.result.failedTransfers = failures.count();
    return read;
}

} // namespace strizh::operations
