/*
 * Holds the fixed item texts of the configuration lists and the mapping from clock select bits to
 * a list item. The position of a text is part of the encoding, so reordering a table changes which
 * bits an item stands for. Callers get spans over constant tables with static storage, so the
 * spans and their string views stay valid for the whole run.
 */
#include "chips/ConfigTables.h"

namespace strizh::chips {
namespace {

// Items 0 to 9 sit at the index equal to their clockSelect, and items 10 to 12 hold the even
// values 0xA, 0xC and 0xE; ClockSourceItemForSelect relies on exactly this order. If
// kClockSourceCount grew without a new row, the last entry would be an empty text with select 0 in
// group A.
constexpr std::array<ClockSource, kClockSourceCount> kClockSources = {{
    {"Внешний тактовый сигнал", 0x0, StartUpGroup::A},
    {"Калиброванный внутренний RC-генератор: 1 МГц", 0x1, StartUpGroup::A},
    {"Калиброванный внутренний RC-генератор: 2 МГц", 0x2, StartUpGroup::A},
    {"Калиброванный внутренний RC-генератор: 4 МГц", 0x3, StartUpGroup::A},
    {"Калиброванный внутренний RC-генератор: 8 МГц", 0x4, StartUpGroup::A},
    {"Внешний RC-генератор: 0 - 0.9 МГц", 0x5, StartUpGroup::B},
    {"Внешний RC-генератор: 0.9 - 3.0 МГц", 0x6, StartUpGroup::B},
    {"Внешний RC-генератор: 3.0 - 8.0 МГц", 0x7, StartUpGroup::B},
    {"Внешний RC-генератор: 8.0 - 12.0 МГц", 0x8, StartUpGroup::B},
    {"Внешний низкочастотный кварцевый резонатор", 0x9, StartUpGroup::C},
    {"Внешний кварцевый резонатор: 0.4 - 0.9 МГц", 0xA, StartUpGroup::D},
    {"Внешний кварцевый резонатор: 0.9 - 3.0 МГц", 0xC, StartUpGroup::D},
    {"Внешний кварцевый резонатор: 3.0 - 8.0 МГц", 0xE, StartUpGroup::D},
}};

// Three texts cover start-up bits 00, 01 and 10; bits 11 have no item, as in group C.
constexpr std::array<std::string_view, 3> kGroupA = {
    "Задержка после сброса отсутствует. Задержка по пробуждении - 6 СК",
    "Задержка после сброса 4.1 мс. Задержка по пробуждении - 6 СК",
    "Задержка после сброса 65 мс. Задержка по пробуждении - 6 СК",
};
constexpr std::array<std::string_view, 4> kGroupB = {
    "Задержка после сброса отсутствует. Задержка по пробуждении - 18 СК",
    "Задержка после сброса 4.1 мс. Задержка по пробуждении - 18 СК",
    "Задержка после сброса 65 мс. Задержка по пробуждении - 18 СК",
    "Задержка после сброса 4.1 мс. Задержка по пробуждении - 6 СК",
};
constexpr std::array<std::string_view, 3> kGroupC = {
    "Задержка после сброса 4.1 мс. Задержка по пробуждении - 1К СК",
    "Задержка после сброса 65 мс. Задержка по пробуждении - 1К СК",
    "Задержка после сброса 65 мс. Задержка по пробуждении - 32К СК",
};
// The eight items need a third bit beyond bits 5..4. Item 5, for instance, gives bits 5..4 = 01
// and bit 0 = 1, so with clock select 0xE the low four bits become 0xF.
constexpr std::array<std::string_view, 8> kGroupD = {
    "Задержка после сброса 4.1 мс. Задержка по пробуждении - 258 СК",
    "Задержка после сброса 65 мс. Задержка по пробуждении - 258 СК",
    "Задержка после сброса отсутствует. Задержка по пробуждении - 1К СК",
    "Задержка после сброса 4.1 мс. Задержка по пробуждении - 1К СК",
    "Задержка после сброса 65 мс. Задержка по пробуждении - 1К СК",
    "Задержка после сброса отсутствует. Задержка по пробуждении - 16К СК",
    "Задержка после сброса 4.1 мс. Задержка по пробуждении - 16К СК",
    "Задержка после сброса 65 мс. Задержка по пробуждении - 16К СК",
};

// In these four pairs the index is not always the bit value: the user page and serial programming
// lists have the text for 1 first, the other two have it second.
constexpr std::array<std::string_view, 2> kOscillator = {"Внешний генератор", "Кварцевый резонатор"};
constexpr std::array<std::string_view, 2> kUserPage = {"Страница пользователя запрещена",
                                                       "Страница пользователя разрешена"};
constexpr std::array<std::string_view, 2> kClockDoubling = {"Удвоение частоты разрешено (x2)",
                                                            "Удвоение частоты отсутствует"};
constexpr std::array<std::string_view, 2> kSerialProgramming = {
    "Запрет последовательного программирования", "Разрешение последовательного программирования"};

} // namespace

std::span<const ClockSource, kClockSourceCount> ClockSources() {
    return kClockSources;
}

std::span<const std::string_view> StartUpTexts(StartUpGroup group) {
    switch (group) {
    case StartUpGroup::A:
        return kGroupA;
    case StartUpGroup::B:
        return kGroupB;
    case StartUpGroup::C:
        return kGroupC;
    case StartUpGroup::D:
        return kGroupD;
    }
    // Reached only by a value outside the enumerators; group A keeps the result a filled list.
    return kGroupA;
}

int ClockSourceItemForSelect(std::uint8_t clockSelect) {
    // The mask lets a caller pass the whole low byte. Integer division then joins each pair: 0xA
    // and 0xB give 10, 0xC and 0xD give 11, 0xE and 0xF give 12, so the result stays within the 13
    // entries of the table.
    const int select = clockSelect & 0x0F;
    if (select <= 9) {
        return select;
    }
    // 101s, 110s and 111s: one crystal item per pair, bit 0 belongs to the start-up item.
    return 10 + (select - 10) / 2;
}

std::span<const std::string_view> OscillatorTexts() {
    return kOscillator;
}
std::span<const std::string_view> UserPageTexts() {
    return kUserPage;
}
std::span<const std::string_view> ClockDoublingTexts() {
    return kClockDoubling;
}
std::span<const std::string_view> SerialProgrammingTexts() {
    return kSerialProgramming;
}

} // namespace strizh::chips
