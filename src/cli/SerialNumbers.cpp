/*
 * Checks serial numbers against their length, writes them into an image and keeps the next one in
 * a small text file. LoadSerialState tells a first run, where both fields stay empty, from a file
 * that is there but unusable, which sets only the error.
 */
#include "cli/SerialNumbers.h"

#include "cli/NamesAndValues.h"
#include "images/FilePieces.h"
#include "images/ReplaceFile.h"

#include <filesystem>

namespace strizh::cli {

bool SerialFits(const SerialSpec& spec, std::uint64_t number) {
    // Shifting a 64-bit value by 64 is undefined, so this length is answered first. For 2 bytes
    // the limit below is 65536, so 65535 still fits.
    if (spec.length >= 8) {
        return true;
    }
    return number < (std::uint64_t{1} << (8 * spec.length));
}

void PutSerial(images::MemoryImage& image, const SerialSpec& spec, std::uint64_t number) {
    for (int i = 0; i < spec.length; ++i) {
        // Number 0x1234 with length 2 puts 0x34 at the address and 0x12 after it.
        images::PutByte(image, spec.address + static_cast<std::uint32_t>(i),
                        static_cast<std::uint8_t>(number >> (8 * i)));
    }
}

SerialState LoadSerialState(const std::string& path) {
    SerialState state;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return state;
    }
    std::string text;
    const images::PiecesRead read = images::ReadFileInPieces(path, [&](std::string_view piece) {
        text.append(piece);
        return text.size() < 64; // a number and a line end; anything longer is no state file
    });
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    const auto number = read == images::PiecesRead::Complete ? ParseNumber(text) : std::nullopt;
    if (!number) {
        state.error = "файл серийных номеров " + path + " не читается или не содержит числа";
        return state;
    }
    state.next = number;
    return state;
}

std::error_code StoreSerialState(const std::string& path, std::uint64_t next) {
    return images::ReplaceFileContents(path, std::to_string(next) + "\n");
}

} // namespace strizh::cli
