#include "shiftreport/ActionWords.h"

#include <array>
#include <utility>

namespace strizh::shiftreport {
namespace {

// The one table of these words: the production window's tiles say them too. Both spellings of the
// user page: the options' ("write-userpage") and the spelled-out one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 25> kActionWords{{
    {"erase", "стирание"},
    {"write-flash", "запись Flash"},
    {"verify-flash", "сравнение Flash"},
    {"read-flash", "чтение Flash"},
    {"write-eeprom", "запись EEPROM"},
    {"verify-eeprom", "сравнение EEPROM"},
    {"read-eeprom", "чтение EEPROM"},
    {"write-userpage", "запись массива пользователя"},
    {"verify-userpage", "сравнение массива пользователя"},
    {"read-userpage", "чтение массива пользователя"},
    {"write-user-page", "запись массива пользователя"},
    {"verify-user-page", "сравнение массива пользователя"},
    {"read-user-page", "чтение массива пользователя"},
    {"write-config", "запись конфигурации"},
    {"verify-config", "сравнение конфигурации"},
    {"read-config", "чтение конфигурации"},
    {"write-lock", "запись блокировки"},
    {"verify-lock", "сравнение блокировки"},
    {"read-lock", "чтение блокировки"},
    {"check-signature", "проверка сигнатуры"},
    {"expect-signature", "проверка сигнатуры"},
    {"check-clock", "проверка тактирования"},
    {"signature", "чтение сигнатуры"},
    {"reset", "сброс"},
    {"program", "программирование"},
}};

bool Known(std::string_view action) {
    for (const auto& [name, words] : kActionWords) {
        if (name == action) {
            return true;
        }
    }
    return false;
}

// "ok", "ok(ranges)", "allowed", "mismatch-forced": the action let the chip go on.
bool Succeeded(std::string_view outcome) {
    return outcome.starts_with("ok") || outcome == "allowed" || outcome.ends_with("-forced");
}

// The first action of a chip's record that failed, and its outcome; empty when none did.
std::pair<std::string_view, std::string_view> FirstFailure(std::string_view actions) {
    while (!actions.empty()) {
        const std::size_t end = actions.find(';');
        const std::string_view item = actions.substr(0, end);
        actions = end == std::string_view::npos ? std::string_view() : actions.substr(end + 1);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // Notes between the actions (the clock setting after a write) are not actions.
        const std::string_view name = item.substr(0, equals);
        const std::string_view outcome = item.substr(equals + 1);
        if (Known(name) && outcome != "skipped" && !Succeeded(outcome)) {
            return {name, outcome};
        }
    }
    return {};
}

} // namespace

std::string ActionWords(std::string_view action) {
    if (action.empty()) {
        return "причина не записана";
    }
    for (const auto& [name, words] : kActionWords) {
        if (name == action) {
            return std::string(words);
        }
    }
    return std::string(action);
}

std::string FailedAction(std::string_view actions) {
    return std::string(FirstFailure(actions).first);
}

std::string FailureCause(std::string_view actions) {
    const auto [action, outcome] = FirstFailure(actions);
    if (outcome.starts_with("other-chip")) {
        return "другая микросхема";
    }
    if (action == "check-signature" && (outcome == "no-answer" || outcome == "not-connected")) {
        return "нет ответа";
    }
    return {};
}

} // namespace strizh::shiftreport
