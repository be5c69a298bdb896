/*
 * Holds the fixed item texts of the window's lists as compile-time arrays, and declares the one
 * list built at run time from a chip's boot sizes. A text's position is its list index, so
 * inserting or moving one changes what the indexes after it mean. Each array's size is written
 * out: an extra text fails to compile, while a missing one silently leaves an empty last item.
 */
#pragma once

#include "chips/ChipModel.h"

#include <QStringList>

#include <array>
#include <string_view>

// The item texts of the window's lists, in list order.
namespace strizh::app::lists {

inline constexpr std::array<std::string_view, 3> kStartupGroupA = {
    "Задержка после сброса отсутствует. Задержка по пробуждении - 6 СК",
    "Задержка после сброса 4.1 мс. Задержка по пробуждении - 6 СК",
    "Задержка после сброса 65 мс. Задержка по пробуждении - 6 СК",
};
// Counted from zero, so this is the 65 ms text, the last valid index of kStartupGroupA.
inline constexpr int kStartupDefault = 2;

inline constexpr std::array<std::string_view, 13> kClockSources = {
    "Внешний тактовый сигнал",
    "Калиброванный внутренний RC-генератор: 1 МГц",
    "Калиброванный внутренний RC-генератор: 2 МГц",
    "Калиброванный внутренний RC-генератор: 4 МГц",
    "Калиброванный внутренний RC-генератор: 8 МГц",
    "Внешний RC-генератор: 0 - 0.9 МГц",
    "Внешний RC-генератор: 0.9 - 3.0 МГц",
    "Внешний RC-генератор: 3.0 - 8.0 МГц",
    "Внешний RC-генератор: 8.0 - 12.0 МГц",
    "Внешний низкочастотный кварцевый резонатор",
    "Внешний кварцевый резонатор: 0.4 - 0.9 МГц",
    "Внешний кварцевый резонатор: 0.9 - 3.0 МГц",
    "Внешний кварцевый резонатор: 3.0 - 8.0 МГц",
};
// Index 1 is the internal 1 MHz generator; a text inserted ahead of it would shift the default.
inline constexpr int kClockSourceDefault = 1;

inline constexpr std::array<std::string_view, 3> kAvrMemoryLock = {
    "Блокировка памяти программ и данных отсутствует",
    "Дальнейшее программирование запрещено",
    "Дальнейшее программирование и чтение запрещены",
};

inline constexpr std::array<std::string_view, 4> kMcs51MemoryLock = {
    "Защита внутренней памяти программ и данных отсутствует",
    "Дальнейшее программирование запрещено",
    "Дальнейшее программирование и чтение запрещены",
    "Запрещено выполнение программ из внешнего ПЗУ",
};

// Not sorted by strictness: item 2 restricts both SPM and LPM, item 3 LPM alone.
inline constexpr std::array<std::string_view, 4> kApplicationLock = {
    "Нет ограничений SPM и LPM для доступа к области приложений",
    "SPM не разрешена для записи в область приложений",
    "SPM не разрешена для записи в область приложений. LPM не читает из области приложений",
    "LPM не читает данные, находящиеся в области приложений",
};

// The same order of cases as kApplicationLock, here for the boot area.
inline constexpr std::array<std::string_view, 4> kBootLock = {
    "Нет ограничений SPM и LPM для доступа к области загрузчика",
    "SPM не разрешена для записи в область загрузчика",
    "SPM не разрешена для записи в область загрузчика. LPM не читает из области загрузчика",
    "LPM не читает данные, находящиеся в области загрузчика",
};

inline constexpr std::array<std::string_view, 2> kSerialProgramming = {
    "Запрет последовательного программирования",
    "Разрешение последовательного программирования",
};

// Item 0 is the enabled state here, the reverse of kSerialProgramming and kUserPage, where item 1
// is.
inline constexpr std::array<std::string_view, 2> kClockDoubling = {
    "Удвоение частоты разрешено (x2)",
    "Удвоение частоты отсутствует",
};

inline constexpr std::array<std::string_view, 2> kUserPage = {
    "Страница пользователя запрещена",
    "Страница пользователя разрешена",
};

inline constexpr std::array<std::string_view, 2> kOscillator = {
    "Внешний генератор",
    "Кварцевый резонатор",
};

// The boot size list of a chip: item k names the boot area of boot size bits k.
QStringList BootSizeTexts(const chips::ChipModel& chip);

} // namespace strizh::app::lists
