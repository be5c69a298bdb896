#pragma once

#include "link/AdapterLink.h"
#include "operations/OperationResult.h"
#include "operations/SignatureChecks.h"

// Asking the socket what it holds, without a window and for every chip: whether a chip answers
// programming enable, and its signature.
namespace strizh::operations {

// True when a chip answers programming enable; the target leaves programming mode again either
// way. Nothing is logged but transfer errors, so it can be asked again and again while a
// production line waits for the next chip.
[[nodiscard]] bool ProbeChip(link::AdapterLink& link);

struct SignatureRead {
    OperationResult result; // Completed with bytesRead 3, or 0 when the reply never arrived
    Signature signature{};
    bool received = false;
};

// Enable, ReadSignature, leave. A refused enable is only returned (EnableRefused), not reported:
// the caller decides whether it is worth the hint lines. Not connected: nothing is sent or logged.
SignatureRead ReadChipSignature(link::AdapterLink& link);

} // namespace strizh::operations
