/*
 * Writes the fixed Russian text blocks for a missing programmer and a refused programming enable
 * to the operator log, line by line.
 */
#include "report/ReportBlocks.h"

#include <array>

namespace strizh::report {

void ReportNotConnected(OperatorLog& log) {
    // Clearing first leaves the red line alone in the log. The colour belongs to the whole panel
    // and stays red until someone sets it again.
    log.clear();
    log.setColour(LogColour::Red);
    log.append(kNotConnectedLine);
}

void ReportEnableFailure(OperatorLog& log, const FailureAdvice* advice) {
    static constexpr std::array<std::string_view, 8> kHints = {
        "Проверка на разрешение программирования не пройдена.",
        "Возможные причины:",
        " - отсутствие микросхемы;",
        " - отсутствие питания;",
        " - неправильное подключение микросхемы;",
        " - отсутствие подключения или проблемы коммутации USB;",
        " - проблемы коммутации ISP-коннектора и микросхемы;",
        " - отсутствие тактирования ИМС",
    };
    for (std::size_t i = 0; i < kHints.size(); ++i) {
        log.append(kHints[i]);
        // Index 1 is the heading of the causes, so the advice's lines land right below it, before
        // the first built-in cause. Null advice or an empty list leaves just the eight lines.
        if (i == 1 && advice != nullptr) {
            for (const std::string& cause : advice->enableRefusedCauses()) {
                log.append(cause);
            }
        }
    }
}

} // namespace strizh::report
