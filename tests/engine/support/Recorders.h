#pragma once

#include "report/OperatorLog.h"
#include "report/ProgressSink.h"
#include "report/Prompt.h"

#include <string>
#include <utility>
#include <vector>

namespace strizh::testing {

// Records the log as the panel would show it: the current lines, the colour, and every event.
class RecordingLog final : public report::OperatorLog {
public:
    void clear() override {
        lines.clear();
        // Counts only calls to clear(); fixtures that empty lines directly leave this count and
        // the colour as they were.
        ++clears;
    }
    void append(std::string_view line) override { lines.emplace_back(line); }
    void setColour(report::LogColour newColour) override { colour = newColour; }

    std::vector<std::string> lines;
    report::LogColour colour = report::LogColour::Black;
    int clears = 0;
};

// Records every range and position change, in order.
class RecordingProgress final : public report::ProgressSink {
public:
    struct Event {
        enum Kind { Range, Position } kind;
        int a;
        // The maximum for Range; 0 for Position, so setPosition(5) equals {Position, 5, 0} under
        // the defaulted comparison.
        int b;
        bool operator==(const Event&) const = default;
    };
    void setRange(int minimum, int maximum) override {
        events.push_back({Event::Range, minimum, maximum});
        // The parameters hide the fields, so this-> is needed to reach them.
        this->minimum = minimum;
        this->maximum = maximum;
    }
    void setPosition(int value) override {
        events.push_back({Event::Position, value, 0});
        position = value;
    }

    std::vector<Event> events;
    int minimum = 0;
    int maximum = 0;
    int position = 0;
};

class RecordingPrompt final : public report::Prompt {
public:
    void showError(std::string_view text) override { messages.emplace_back(text); }
    // Grows with each error; the fixtures do not empty it after connecting.
    std::vector<std::string> messages;
};

// The eight hint lines of a refused programming enable, for expectations.
inline const std::vector<std::string>& EnableFailureLines() {
    // One shared vector, built on the first call: LinesThenHints takes begin() and end() from
    // separate calls, which must refer to the same object.
    static const std::vector<std::string> lines = {
        "Проверка на разрешение программирования не пройдена.",
        "Возможные причины:",
        " - отсутствие микросхемы;",
        " - отсутствие питания;",
        " - неправильное подключение микросхемы;",
        " - отсутствие подключения или проблемы коммутации USB;",
        " - проблемы коммутации ISP-коннектора и микросхемы;",
        " - отсутствие тактирования ИМС",
    };
    return lines;
}

} // namespace strizh::testing
