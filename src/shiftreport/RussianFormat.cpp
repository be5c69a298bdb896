/*
 * Builds display text for counts, yields and ISO times with integer arithmetic and fixed string
 * positions, without a locale.
 */
#include "shiftreport/RussianFormat.h"

namespace strizh::shiftreport {

std::string CountText(std::int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() >= 5) {
        // Working from the right keeps the positions still to come valid: 1234567 takes a space at
        // 4, then at 1.
        for (std::size_t at = digits.size() - 3; at > 0; at = at > 3 ? at - 3 : 0) {
            digits.insert(at, "\u00a0");
        }
    }
    return value < 0 ? "−" + digits : digits;
}

std::string YieldText(std::int64_t passed, std::int64_t failed) {
    if (passed + failed <= 0) {
        return "—";
    }
    // One decimal, rounded half up, with a decimal comma.
    const std::int64_t tenths = (passed * 2000 / (passed + failed) + 1) / 2;
    // With 39 passed and 1 failed, 78000 / 40 is 1950; plus 1 and halved that is 975, shown as
    // 97,5.
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + "\u00a0%";
}

std::string TimeText(const std::string& iso) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') {
        return iso;
    }
    std::string text = iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
    if (iso.size() >= 16 && iso[10] == 'T' && iso[13] == ':') {
        text += " " + iso.substr(11, 5);
    } else if (iso.size() == 13 && iso[10] == 'T') {
        text += " " + iso.substr(11, 2) + ":00";
    }
    return text;
}

} // namespace strizh::shiftreport
