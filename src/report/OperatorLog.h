#pragma once

#include <string_view>

namespace strizh::report {

// The one text colour of the whole log panel.
enum class LogColour { Black, Red };

// The operator log. The engine never prints; every line goes through here, and the
// front end decides where it appears (the window's log panel, stderr, a test recorder).
class OperatorLog {
public:
    virtual ~OperatorLog() = default;
    virtual void clear() = 0;
    // Appends one line. A line may end in "\n"; it is appended unchanged.
    virtual void append(std::string_view line) = 0;
    virtual void setColour(LogColour colour) = 0;
};

// Clears the log and appends one line: start and result lines replace each other this way.
inline void ReportLine(OperatorLog& log, std::string_view line) {
    log.clear();
    log.append(line);
}

} // namespace strizh::report
