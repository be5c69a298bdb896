#pragma once

#include "line/NamesAndValues.h"

// How the command line names chips, clock frequencies and numbers: as a job names them.
namespace strizh::cli {

using line::FindChip;
using line::FindClockItem;
using line::FoldCase;
using line::FrequencyHz;
using line::ParseProgrammingTarget;

// Numbers read the same on the command line as in the line's own files.
using line::ParseNumber;

using line::ByteText;
using line::BytesText;
using line::HexAddress;

} // namespace strizh::cli
