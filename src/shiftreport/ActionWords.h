#pragma once

#include <string>
#include <string_view>

// An action in the station's own words: the production window's "БРАК: …" and the shift report's.
namespace strizh::shiftreport {

// "verify-flash" → "сравнение Flash"; an unknown name comes back as it is; empty → "причина не записана".
[[nodiscard]] std::string ActionWords(std::string_view action);

// The first action that failed in a chip's record ("erase=ok;write-flash=failed;verify-flash=skipped"
// → "write-flash"); empty when the record names none.
[[nodiscard]] std::string FailedAction(std::string_view actions);

// Why the station refused a chip as no chip of the job, as its tiles say it: "другая микросхема"
// (another chip's signature, or a look-alike told apart by its erase), "нет ответа" (no signature);
// empty when the record names neither.
[[nodiscard]] std::string FailureCause(std::string_view actions);

} // namespace strizh::shiftreport
