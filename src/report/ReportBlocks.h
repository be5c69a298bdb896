#pragma once

#include "report/FailureAdvice.h"
#include "report/OperatorLog.h"

#include <string_view>

namespace strizh::report {

inline constexpr std::string_view kNotConnectedLine = "USB программатор не подключен! Проверьте подключение";
inline constexpr std::string_view kTransferErrorLine = "ERR\n";

// Clears the log, turns it red and leaves the single not-connected line.
void ReportNotConnected(OperatorLog& log);

// Appends the eight hint lines of a refused programming enable (the log is not cleared); the
// advice's causes, when given, come first among the possible causes.
void ReportEnableFailure(OperatorLog& log, const FailureAdvice* advice = nullptr);

} // namespace strizh::report
