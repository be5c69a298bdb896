#include "images/ImageFileLines.h"

#include "images/MemoryImage.h"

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

std::string UnsavedFileLine(std::string_view path) {
    return "Не удалось сохранить файл: " + Quoted(path);
}

std::string DataBeyondLimitLine(std::uint64_t firstAddress) {
    return "Данные за пределами 16 Мбайт не загружены, начиная с адреса: " + AddressText(firstAddress);
}

} // namespace strizh::images
