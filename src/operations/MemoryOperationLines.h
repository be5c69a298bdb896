#pragma once

#include "report/FailureAdvice.h"
#include "report/OperatorLog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The log lines of the Flash, EEPROM, erase and signature operations.
namespace strizh::operations::lines {

inline constexpr std::string_view kWriting = "Программирование...";
inline constexpr std::string_view kWritten = "Программирование выполнено";
// Ends a write from a hidden image window whose image holds the operator's edits.
inline constexpr std::string_view kFileNotReread = "Файл не перечитан: в буфере есть изменения";
inline constexpr std::string_view kReading = "Чтение...";
inline constexpr std::string_view kRead = "Чтение выполнено";
inline constexpr std::string_view kComparing = "Сравнение...";
inline constexpr std::string_view kComparingFlash = "Сравнение..";
inline constexpr std::string_view kMatch = "Совпадение";
inline constexpr std::string_view kErasing = "Стирание...";
inline constexpr std::string_view kErased = "Стирание выполнено";
inline constexpr std::string_view kImageEmpty = "HEX-массив пуст";
// Ends the lines of a write that refused its file before sending anything.
inline constexpr std::string_view kChipNotProgrammed = "Микросхема не запрограммирована";
// Ends the lines of a Flash write whose erase before it erased nothing.
inline constexpr std::string_view kFlashNotProgrammed = "Flash-память не запрограммирована";
inline constexpr std::string_view kSlowDownSpi = "Рекомендация: уменьшите скорость работы SPI \"Установки\"";
inline constexpr std::string_view kSignatureHeading = "Сигнатура микросхемы:";
// Follows the completion line of a write or an erase when transfers failed on the way, since the
// completion line clears their error lines.
inline constexpr std::string_view kExchangeErrors = "Во время операции были ошибки обмена с программатором";
// Ends an operation whose adapter stopped answering; the error lines above it stay.
inline constexpr std::string_view kAdapterSilent = "Программатор перестал отвечать, операция прервана";
// Stands for a signature byte whose reply never arrived.
inline constexpr std::string_view kUnknownByte = "??";

// "Ошибка сравнения по адресу: 1f0h".
std::string MismatchLine(std::uint32_t address);

// The result of a Flash or EEPROM compare: "Совпадение", or the first differing address
// followed by the recommendation to slow the SPI down.
// With advice given, its lines take the recommendation's place.
void ReportCompareResult(report::OperatorLog& log, std::optional<std::uint32_t> firstMismatch,
                         const report::FailureAdvice* advice = nullptr);

// Follows "Чтение выполнено" when some blocks never arrived; names the first address not read.
std::string BlocksMissingLine(std::uint32_t firstMissingAddress);

// Follows the completion line of a Flash write when pages could not be loaded and were left
// unwritten; names the first of them.
std::string PagesNotWrittenLine(std::uint32_t firstUnwrittenAddress);

} // namespace strizh::operations::lines
