#pragma once

#include <cstdint>
#include <string>

// Numbers, shares and times as a Russian reader writes them.
namespace strizh::shiftreport {

// 1234 → "1234", 100000 → "100 000" (groups from five digits on, joined by a no-break space).
[[nodiscard]] std::string CountText(std::int64_t value);
// 97,5 %; "—" when there is nothing to divide.
[[nodiscard]] std::string YieldText(std::int64_t passed, std::int64_t failed);
// "2026-12-15T10:23:45+0300" → "15.12.2026 10:23"; "2026-12-15" → "15.12.2026";
// "2026-12-15T10" (an hour) → "15.12.2026 10:00". Anything else comes back as it is.
[[nodiscard]] std::string TimeText(const std::string& iso);

} // namespace strizh::shiftreport
