/*
 * Checks a serial number against its field's width and lays it into an image byte by byte.
 */
#include "line/SerialNumbers.h"

namespace strizh::line {

bool SerialFits(const SerialSpec& spec, std::uint64_t number) {
    // Shifting a 64-bit one by 64 is undefined, so full width returns early. Length 2 admits up to
    // 65535.
    if (spec.length >= 8) {
        return true;
    }
    return number < (std::uint64_t{1} << (8 * spec.length));
}

void PutSerial(images::MemoryImage& image, const SerialSpec& spec, std::uint64_t number) {
    for (int i = 0; i < spec.length; ++i) {
        images::PutByte(image, spec.address + static_cast<std::uint32_t>(i),
                        static_cast<std::uint8_t>(number >> (8 * i)));
    }
}

} // namespace strizh::line
