#pragma once

// How a line's run ended, as a program's exit code.
namespace strizh::line {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // an action or a chip failed, or an adapter dropped out
inline constexpr int kExitUsage = 2;     // wrong usage, or an input file that cannot be used
inline constexpr int kExitNoAdapter = 3; // no chosen adapter could be used

} // namespace strizh::line
