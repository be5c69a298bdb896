#include "report/ReportBlocks.h"

#include <array>

namespace strizh::report {

void ReportNotConnected(OperatorLog& log) {
    log.clear();
    log.setColour(LogColour::Red);
    log.append(kNotConnectedLine);
}

void ReportEnableFailure(OperatorLog& log) {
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
    for (std::string_view line : kHints) {
        log.append(line);
    }
}

} // namespace strizh::report
