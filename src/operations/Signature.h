#pragma once

#include "chips/ChipModel.h"
#include "link/AdapterLink.h"
#include "operations/OperationResult.h"

namespace strizh::operations {

// Lists the three signature bytes of the chip in the socket, one line each. Offered for the
// ЛМ101 only: for any other chip, or without a connection, it sends and writes nothing.
// A signature whose reply never arrived shows "??" for each byte rather than a guess.
OperationResult ShowSignature(link::AdapterLink& link, const chips::ChipModel& chip);

} // namespace strizh::operations
