/*
 * Converts between a chip's lock byte and the item indices of the protection lists, using one set
 * of constant tables for both directions. Going out, LockValue looks up each selected item and
 * packs the fields, and LockWriteByte adds the high bits an Mcs51 write carries. Coming in,
 * ApplyLockByte takes the byte apart and changes just the lists whose field names an item, and
 * LockByteMatches runs it on a copy to compare. An item index is a position in a table, so each
 * text table and its value table must keep the same order and length.
 */
#include "chips/LockBits.h"

#include "chips/ConfigField.h"

#include <array>
#include <optional>

namespace strizh::chips {
namespace {

constexpr std::array<std::string_view, 3> kAvrMemoryLock = {
    "Блокировка памяти программ и данных отсутствует",
    "Дальнейшее программирование запрещено",
    "Дальнейшее программирование и чтение запрещены",
};
constexpr std::array<std::string_view, 4> kMcs51MemoryLock = {
    "Защита внутренней памяти программ и данных отсутствует",
    "Дальнейшее программирование запрещено",
    "Дальнейшее программирование и чтение запрещены",
    "Запрещено выполнение программ из внешнего ПЗУ",
};
constexpr std::array<std::string_view, 4> kApplicationLock = {
    "Нет ограничений SPM и LPM для доступа к области приложений",
    "SPM не разрешена для записи в область приложений",
    "SPM не разрешена для записи в область приложений. LPM не читает из области приложений",
    "LPM не читает данные, находящиеся в области приложений",
};
constexpr std::array<std::string_view, 4> kBootLock = {
    "Нет ограничений SPM и LPM для доступа к области загрузчика",
    "SPM не разрешена для записи в область загрузчика",
    "SPM не разрешена для записи в область загрузчика. LPM не читает из области загрузчика",
    "LPM не читает данные, находящиеся в области загрузчика",
};

// Avr: the two bits of a field for each item; 11 is always the unrestricted item 0.
constexpr std::array<std::uint8_t, 3> kMemoryLockBits = {0b11, 0b10, 0b00};
// Item 2 is 00 and item 3 is 01, so an item cannot be computed from its bits and is searched for.
// All four patterns occur here, so a section field always names an item.
constexpr std::array<std::uint8_t, 4> kSectionLockBits = {0b11, 0b10, 0b00, 0b01};
// Mcs51: the lock value of each item.
constexpr std::array<std::uint8_t, 4> kMcs51LockValues = {7, 6, 4, 0};

// The range check catches -1 and also an index past a shorter table: item 3 exists for Mcs51 but
// not among the three Avr memory values.
template <std::size_t N>
std::optional<std::uint8_t> ItemValue(const std::array<std::uint8_t, N>& values, int item) {
    if (item < 0 || item >= static_cast<int>(N)) {
        return std::nullopt;
    }
    return values[static_cast<std::size_t>(item)];
}

template <std::size_t N>
std::optional<int> ItemFor(const std::array<std::uint8_t, N>& values, std::uint8_t value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] == value) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

// The items a chip byte names, field by field; nullopt where it names none.
struct NamedItems {
    std::optional<int> memoryLock;
    std::optional<int> applicationLock;
    std::optional<int> bootLock;
};

// Avr example: 0xE4 is 11 10 01 00, so boot 10 is item 1, application 01 is item 3 and memory 00
// is item 2. Bits 7..6 are ignored.
NamedItems ItemsNamedBy(ChipFamily family, std::uint8_t chipByte) {
    if (family == ChipFamily::Mcs51) {
        return {ItemFor(kMcs51LockValues, chipByte & 0x07), std::nullopt, std::nullopt};
    }
    return {ItemFor(kMemoryLockBits, chipByte & 0x03), ItemFor(kSectionLockBits, (chipByte >> 2) & 0x03),
            ItemFor(kSectionLockBits, (chipByte >> 4) & 0x03)};
}

} // namespace

std::span<const std::string_view> MemoryLockTexts(ChipFamily family) {
    if (family == ChipFamily::Mcs51) {
        return kMcs51MemoryLock;
    }
    return kAvrMemoryLock;
}

std::span<const std::string_view> ApplicationLockTexts() {
    return kApplicationLock;
}
std::span<const std::string_view> BootLockTexts() {
    return kBootLock;
}

std::uint8_t LockValue(ChipFamily family, const LockSelection& selection) {
    if (family == ChipFamily::Mcs51) {
        // The lock values end at 7, so 0xFF cannot be mistaken for one.
        return ItemValue(kMcs51LockValues, selection.memoryLock).value_or(0xFF);
    }
    // A list without an item leaves its field unrestricted.
    const std::uint8_t memory = ItemValue(kMemoryLockBits, selection.memoryLock).value_or(0b11);
    const std::uint8_t application = ItemValue(kSectionLockBits, selection.applicationLock).value_or(0b11);
    const std::uint8_t boot = ItemValue(kSectionLockBits, selection.bootLock).value_or(0b11);
    // Memory item 1 (10), application item 2 (00) and boot item 0 (11) give 0xC0 | 0x30 | 0x00 |
    // 0x02 = 0xF2.
    return static_cast<std::uint8_t>(0xC0 | (boot << 4) | (application << 2) | memory);
}

std::uint8_t LockWriteByte(ChipFamily family, const LockSelection& selection) {
    const std::uint8_t value = LockValue(family, selection);
    if (family == ChipFamily::Mcs51 && value != 0xFF) {
        return static_cast<std::uint8_t>(0xE0 | value);
    }
    return value;
}

std::uint8_t ApplyLockByte(ChipFamily family, std::uint8_t chipByte, LockSelection& selection) {
    const NamedItems named = ItemsNamedBy(family, chipByte);
    selection.memoryLock = named.memoryLock.value_or(selection.memoryLock);
    selection.applicationLock = named.applicationLock.value_or(selection.applicationLock);
    selection.bootLock = named.bootLock.value_or(selection.bootLock);
    // The byte itself is returned, not one rebuilt from the lists: Avr 0xFD has memory bits 01,
    // leaves that list alone and still comes back as 0xFD.
    return family == ChipFamily::Mcs51 ? static_cast<std::uint8_t>(chipByte & 0x07) : chipByte;
}

bool LockByteMatches(ChipFamily family, std::uint8_t chipByte, const LockSelection& selection) {
    // Working on a copy keeps the caller's selection. A field that names no item leaves the copy
    // unchanged and so counts as a match.
    LockSelection applied = selection;
    ApplyLockByte(family, chipByte, applied);
    return applied == selection;
}

std::string LockValueText(std::uint8_t value) {
    return formatConfigByte(value, ByteDigits::NoLeadingZero);
}

} // namespace strizh::chips
