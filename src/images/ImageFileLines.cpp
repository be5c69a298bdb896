/*
 * Builds the operator's messages for loading and saving image files, as a fixed phrase followed by
 * a quoted path or an address. For a failed save, UnsavedFileLine adds the reason that
 * SaveFailureReason derives from the error code. The functions only return text, so the caller
 * decides whether and when it is logged.
 */
#include "images/ImageFileLines.h"

#include "images/MemoryImage.h"
#include "images/ReplaceFile.h"

#include <cerrno>

namespace strizh::images {
namespace {

std::string Quoted(std::string_view path) {
    std::string text;
    text.reserve(path.size() + 2);
    text += '"';
    text += path;
    text += '"';
    return text;
}

} // namespace

std::string SavedLine(std::string_view path) {
    return "Информация сохранена в файл: " + Quoted(path);
}

std::string UnreadableFileLine(std::string_view path) {
    return "Не удалось прочитать файл: " + Quoted(path);
}

std::string SaveFailureReason(std::error_code error) {
    // Tested as a whole error before the switch, which looks at errno numbers alone.
    if (error == NotRegularFileError()) {
        return "это не обычный файл";
    }
    // The case labels are errno values. A code from another category may use the same number for
    // something else, so it skips the switch and is reported by number.
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        switch (error.value()) {
        case ENOSPC:
        case EDQUOT:
            return "на диске нет места";
        case EACCES:
        case EPERM:
            return "нет прав на запись";
        case ENOENT:
        case ENOTDIR:
            return "папка не существует";
        case EROFS:
            return "файловая система доступна только для чтения";
        case EISDIR:
            return "это не обычный файл";
        case EFBIG:
            return "файл слишком велик";
        default:
            break;
        }
    }
    // Also reached from the default case, so an errno without wording of its own still gives the
    // operator its number.
    return "системная ошибка номер " + std::to_string(error.value());
}

std::string UnsavedFileLine(std::string_view path, std::error_code error) {
    return "Не удалось сохранить файл: " + Quoted(path) + ": " + SaveFailureReason(error);
}

std::string UnknownFormatLine(std::string_view path) {
    return "Формат файла не распознан по расширению, файл не загружен: " + Quoted(path);
}

std::string NoDataLine(std::string_view path) {
    return "Файл не содержит данных: " + Quoted(path);
}

std::string DataPastChipLine(std::uint64_t firstAddress) {
    return "Файл содержит данные за пределами памяти микросхемы, начиная с адреса: " + AddressText(firstAddress);
}

std::string ConflictingRecordsLine(std::uint64_t address) {
    return "Перекрывающиеся записи файла содержат разные данные по адресу: " + AddressText(address);
}

std::string DataBeyondLimitLine(std::uint64_t firstAddress) {
    return "Данные за пределами 16 Мбайт не загружены, начиная с адреса: " + AddressText(firstAddress);
}

} // namespace strizh::images
