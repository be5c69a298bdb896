#pragma once

#include "images/MemoryImage.h"

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace strizh::images {

// Motorola S-records of `bytes` placed from `firstAddress` on, with CR LF line ends and upper-case
// digits: an S0 header, 16-byte data records in the smallest address form that holds the last
// address (S1 up to 64 KiB, S2 up to 16 MiB, else S3), the record count (S5, or S6 past 65535
// records) and the end record that matches the data (S9, S8 or S7) with start address 0.
[[nodiscard]] std::string FormatSrec(std::span<const std::uint8_t> bytes, std::uint32_t firstAddress = 0);

// FormatSrec of the image's bytes 0 to size - 1 (each ByteAt of its cell).
[[nodiscard]] std::string FormatSrecImage(const MemoryImage& image, int size);

// Writes FormatSrecImage to the file, replacing it only once the new file is complete.
[[nodiscard]] std::error_code WriteSrec(const MemoryImage& image, const std::string& path, int size);

} // namespace strizh::images
