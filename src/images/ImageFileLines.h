#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

// The log lines of reading and writing image files.
namespace strizh::images {

inline constexpr std::string_view kHexReadErrorLine = "Ошибка в читаемом HEX-файле";
inline constexpr std::string_view kNoFileChosenLine = "Файл не выбран";
inline constexpr std::string_view kNoHexFileLine = "HEX-файл не выбран";

// "Информация сохранена в файл: "path""
[[nodiscard]] std::string SavedLine(std::string_view path);
// The file could not be opened or read to its end.
[[nodiscard]] std::string UnreadableFileLine(std::string_view path);
// Why a save failed, in words: no space, no permission, folder missing, read-only file system,
// not a regular file, file too large; any other error by its number.
[[nodiscard]] std::string SaveFailureReason(std::error_code error);
// The file (or its temporary twin beside it) could not be created, written or put in place:
// "Не удалось сохранить файл: "path": " and the reason.
[[nodiscard]] std::string UnsavedFileLine(std::string_view path, std::error_code error);
// The path's extension names no format the open reads; nothing was loaded.
[[nodiscard]] std::string UnknownFormatLine(std::string_view path);
// The file was read but holds no data record.
[[nodiscard]] std::string NoDataLine(std::string_view path);
// The file holds data from this address on, past the selected chip's memory.
[[nodiscard]] std::string DataPastChipLine(std::uint64_t firstAddress);
// Two records of the file give this address (the lowest such) different bytes.
[[nodiscard]] std::string ConflictingRecordsLine(std::uint64_t address);
// Data of a HEX file beyond the 16 MiB that an image holds; the address is the first one left out.
[[nodiscard]] std::string DataBeyondLimitLine(std::uint64_t firstAddress);

} // namespace strizh::images
