#pragma once

#include <string_view>

// The log lines of the configuration and lock compares and of the lock write's refusal.
namespace strizh::operations::lines {

inline constexpr std::string_view kCompareError = "Ошибка сравнения";
inline constexpr std::string_view kSlowDownInSettingsMenu =
    "Рекомендация: уменьшите скорость работы в меню \"Установки\"";
// An older ЛМ101 takes a lock write only while it runs from its internal RC oscillator.
inline constexpr std::string_view kLockWriteNeedsInternalRc =
    "В микросхемах с маркировкой 1443 (партия 8) и ранее, запись блокировочной информации возможна только в "
    "режиме тактирования от внутреннего RC генератора";

} // namespace strizh::operations::lines
