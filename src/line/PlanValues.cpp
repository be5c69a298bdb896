/*
 * Turns typed text into configuration bytes, a lock byte or a signature. Each parser returns
 * nullopt on input it refuses; the first two also leave a message for the user in `error`, while
 * ParseSignature leaves the wording to its caller. The chip decides which forms are accepted: the
 * 8051 family has a single configuration byte and a three-bit lock value, the others take named
 * bytes and a full lock byte.
 */
#include "line/PlanValues.h"

#include "chips/ConfigByteList.h"
#include "chips/LockBits.h"
#include "line/NumberText.h"

#include <cctype>

namespace strizh::line {
namespace {

std::optional<std::uint8_t> ByteValue(std::string_view text, std::string_view name, std::string& error) {
    const auto value = ParseNumber(text);
    if (!value || *value > 0xFF) {
        error = "значение " + std::string(name) + " должно быть байтом: 0x00..0xFF";
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

} // namespace

std::optional<chips::ConfigBytes> ParseConfigValues(std::string_view text, const chips::ChipModel& chip,
                                                    std::string& error) {
    const chips::ConfigByteListForm form{.singleByte = chip.isMcs51(),
                                         .extendedByte = chip.hasExtendedConfigByte()};
    // Refuses the same values as ByteValue but sets no message: the name of the bad byte is known
    // only from `fault`, after the list is parsed.
    const auto readByte = [](std::string_view valueText) -> std::optional<std::uint8_t> {
        const auto value = ParseNumber(valueText);
        if (!value || *value > 0xFF) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(*value);
    };
    chips::ConfigByteListError fault;
    const std::optional<chips::ConfigByteList> list = chips::ParseConfigByteList(text, form, readByte, fault);
    if (!list) {
        // A bad value is reported first for either family. Any other fault on an 8051 gets the one
        // hint about its single byte, so the later branches speak only of chips with named bytes.
        if (fault.fault == chips::ConfigByteListFault::BadValue) {
            error = "значение " + (chip.isMcs51() ? std::string("byte") : fault.name) +
                    " должно быть байтом: 0x00..0xFF";
        } else if (chip.isMcs51()) {
            error = "у микросхемы " + std::string(chip.listText) +
                    " один конфигурационный байт: 0x1E или byte=0x1E";
        } else if (fault.fault == chips::ConfigByteListFault::NoExtendedByte) {
            error = "у микросхемы " + std::string(chip.listText) + " нет расширенного байта (ext)";
        } else if (fault.fault == chips::ConfigByteListFault::Repeated) {
            error = "байт " + fault.name + " задан дважды";
        } else {
            error = "конфигурационные байты задаются как low=0xE1,high=0x99" +
                    std::string(chip.hasExtendedConfigByte() ? ",ext=0xFF" : "");
        }
        return std::nullopt;
    }
    chips::ConfigBytes bytes;
    bytes.low = list->low.value_or(0xFF);
    if (chip.isMcs51()) {
        return bytes;
    }
    // A partial list is refused rather than filled in: "low=0xE1" alone fails, since a guessed
    // high byte would end up in the chip's configuration.
    if (!list->low || !list->high || (chip.hasExtendedConfigByte() && !list->extended)) {
        error = std::string("для ") + std::string(chip.listText) + " нужны все байты: low=..,high=.." +
                (chip.hasExtendedConfigByte() ? ",ext=.." : "");
        return std::nullopt;
    }
    bytes.high = *list->high;
    // Empty here only when the chip has no extended byte, as the check above has returned
    // otherwise.
    bytes.extended = list->extended.value_or(0xFF);
    return bytes;
}

std::optional<std::uint8_t> ParseLockValue(std::string_view text, const chips::ChipModel& chip,
                                           std::string& error) {
    const auto value = ByteValue(text, "lock", error);
    if (!value) {
        return std::nullopt;
    }
    std::uint8_t wanted = *value;
    if (chip.isMcs51()) {
        // Passes 0x00..0x07 and 0xE0..0xE7 for the 8051. 0xE4 & 0xF8 is 0xE0, so it is accepted
        // and masked to 0x4; 0x14 gives 0x10 and is refused.
        if (wanted > 7 && (wanted & 0xF8) != 0xE0) {
            error = "блокировка 8051: 0x7, 0x6, 0x4 или 0x0";
            return std::nullopt;
        }
        wanted &= 0x07;
    }
    // Round trip through the protection lists: a byte that doesn't come back unchanged has bits no
    // selection can express, so it is refused instead of being silently altered.
    chips::LockSelection selection;
    chips::ApplyLockByte(chip.family, wanted, selection);
    if (chips::LockValue(chip.family, selection) != wanted) {
        error = chip.isMcs51() ? "блокировка 8051: 0x7, 0x6, 0x4 или 0x0"
                               : "байт блокировки " + ByteText(*value) +
                                     " не задаёт режим защиты: биты 7..6 = 11, биты 1..0 не 01";
        return std::nullopt;
    }
    return wanted;
}

std::optional<operations::Signature> ParseSignature(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    // Separators are dropped wherever they stand, so only the count of six digits matters. The 0x
    // prefix is taken off only at the very start; after a space its x fails the digit check.
    std::string digits;
    for (const char c : text) {
        if (c == ' ' || c == ':' || c == '-') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        digits += c;
    }
    if (digits.size() != 6) {
        return std::nullopt;
    }
    operations::Signature signature{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Cannot throw, as both characters are known hex digits. For "1E9403", i = 1 takes "94"
        // and stores 0x94.
        signature[i] = static_cast<std::uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    }
    return signature;
}

} // namespace strizh::line
