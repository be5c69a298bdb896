/*
 * Turns production-line events into Russian text for the operator and, except for plain trouble
 * messages, a JSON object for programs. The handlers send both forms without testing the mode,
 * because the console itself drops the one its settings exclude. Nothing is counted here: the
 * running totals, serial number and lot progress arrive ready inside the results.
 */
#include "cli/ConsoleLineEvents.h"

#include "line/JobGate.h"

namespace strizh::cli {

void ConsoleLineEvents::waiting(line::SocketWait what) {
    const bool chip = what == line::SocketWait::Chip;
    console_.notice(chip ? "Ожидание микросхемы..." : "Извлеките микросхему");
    console_.event(JsonLine().add("event", "wait").add("for", chip ? "chip" : "removal"));
}

void ConsoleLineEvents::chipStarted(int number) {
    console_.notice("Микросхема " + std::to_string(number));
    console_.event(JsonLine().add("event", "start").add("action", "chip").add("number", number));
}

// Optional parts are appended only when present. Chip 3 passed with serial 17 and no lot gives
// "Микросхема 3: успешно, серийный номер 17 (успешно 3, с ошибками 0)" if all three so far were
// good.
void ConsoleLineEvents::chipFinished(const line::ChipResult& result) {
    std::string text =
        "Микросхема " + std::to_string(result.number) + ": " + (result.passed ? "успешно" : "с ошибками");
    if (!result.cause.empty()) {
        text += ", БРАК: " + result.cause;
    }
    if (result.serial) {
        text += ", серийный номер " + std::to_string(*result.serial);
    }
    console_.notice(text + " (успешно " + std::to_string(result.passedSoFar) + ", с ошибками " +
                    std::to_string(result.failedSoFar) + ")" +
                    (result.lot ? "; " + line::LotText(result.lot->good, result.lot->size) : std::string()));
    JsonLine json;
    json.add("event", "result").add("action", "chip").add("number", result.number).add("ok", result.passed);
    // Keys for absent values are left out rather than written as null, so a consumer must accept
    // events without them.
    if (result.serial) {
        json.add("serial", static_cast<std::int64_t>(*result.serial));
    }
    if (!result.cause.empty()) {
        json.add("cause", result.cause);
    }
    if (result.chipTime) {
        json.add("chipMs", WholeMs(*result.chipTime));
    }
    if (result.lot) {
        json.add("lot", static_cast<std::int64_t>(result.lot->good)).add("lotSize", static_cast<std::int64_t>(result.lot->size));
    }
    console_.event(json.add("passed", result.passedSoFar).add("failed", result.failedSoFar));
}

void ConsoleLineEvents::trouble(const std::string& text) {
    console_.error(text);
}

// Goes out as an error, not a notice, so that quiet mode still shows it.
void ConsoleLineEvents::droppedOut() {
    console_.error("программатор не отвечает (отключён?): его работа окончена, остальные продолжают");
    console_.event(JsonLine().add("event", "dropped"));
}

std::string LotEndText(const line::LotProgress& lot) {
    return "Партия завершена: " + std::to_string(lot.good) + " из " + std::to_string(lot.size);
}

void ConsoleLineEvents::lineFinished(const line::LineSummary& summary) {
    std::string text =
        "Итого: успешно " + std::to_string(summary.passed) + ", с ошибками " + std::to_string(summary.failed);
    JsonLine json;
    json.add("event", "summary").add("passed", summary.passed).add("failed", summary.failed);
    if (summary.chipTime) {
        text += "; на настоящем адаптере это заняло бы " + SecondsText(*summary.chipTime);
        json.add("chipMs", WholeMs(*summary.chipTime));
    }
    console_.notice(text);
    // The lot is dereferenced below, so the flag alone is not enough. The JSON key is added even
    // when sayLotEnd_ suppresses the text.
    if (summary.lotComplete && summary.lot) {
        if (sayLotEnd_) {
            console_.notice(LotEndText(*summary.lot));
        }
        json.add("lotComplete", true);
    }
    console_.event(json);
}

} // namespace strizh::cli
