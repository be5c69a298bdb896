#include "operations/MemoryOperationLines.h"

#include "images/MemoryImage.h"

namespace strizh::operations::lines {

std::string MismatchLine(std::uint32_t address) {
    return "Ошибка сравнения по адресу: " + images::AddressText(address);
}

std::string BlocksMissingLine(std::uint32_t firstMissingAddress) {
    return "Часть блоков не прочитана, первый непрочитанный адрес: " +
           images::AddressText(firstMissingAddress);
}

} // namespace strizh::operations::lines
