#pragma once

#include "chips/ChipModel.h"
#include "chips/ConfigBytes.h"

#include <string>
#include <vector>

namespace strizh::chips {

// Configuration bytes as the configuration tab would show them after a read: each byte with the
// label of its field, then the text of every list item and the state of every check box it
// decodes to ("Внешний кварцевый резонатор: 3.0 - 8.0 МГц", "CKOPT: запрограммирован"). Only
// the bytes the chip has.
[[nodiscard]] std::vector<std::string> DescribeConfigBytes(const ConfigBytes& bytes, const ChipModel& chip);

} // namespace strizh::chips
