#pragma once

#include "chips/ChipModel.h"
#include "chips/ConfigEditor.h"
#include "chips/LockEditor.h"
#include "report/OperatorLog.h"

#include <string>

namespace strizh::operations {

struct TakenFromFile {
    bool config = false; // the configuration editor now holds the file's .fuse bytes
    bool lock = false;   // the lock editor now holds the file's .lock byte
};

// The configuration and lock bytes an ELF file carries, put into the editors as a read from the
// chip would put them, so that the configuration and lock writes send what the file says. Before
// that the log shows the decoded fields ("Конфигурационные байты из файла:" and the lines of
// DescribeConfigBytes) and the lock value. A .fuse section whose size is not the chip's number of
// bytes is left out with a line saying so. Anything that is no usable ELF file, or firmware built
// for another chip, changes nothing.
TakenFromFile TakeConfigFromElf(const std::string& path, const chips::ChipModel& chip,
                                chips::ConfigEditorState& config, chips::LockEditorState& lock,
                                report::OperatorLog& log);

} // namespace strizh::operations
