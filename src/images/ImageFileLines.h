#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The log lines of reading and writing image files.
namespace strizh::images {

inline constexpr std::string_view kHexReadErrorLine = "Ошибка в читаемом HEX-файле";
inline constexpr std::string_view kNoFileChosenLine = "Файл не выбран";
inline constexpr std::string_view kNoHexFileLine = "HEX-файл не выбран";

// "Информация сохранена в файл: "path""
[[nodiscard]] std::string SavedLine(std::string_view path);
// The file could not be opened or read to its end.
[[nodiscard]] std::string UnreadableFileLine(std::string_view path);
// The file (or its temporary twin beside it) could not be created, written or put in place.
[[nodiscard]] std::string UnsavedFileLine(std::string_view path);
// Data of a HEX file beyond the 16 MiB that an image holds; the address is the first one left out.
[[nodiscard]] std::string DataBeyondLimitLine(std::uint64_t firstAddress);

} // namespace strizh::images
