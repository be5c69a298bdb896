#pragma once

#include "images/MemoryImage.h"

#include <string>
#include <system_error>

namespace strizh::images {

// The largest size the writer can describe with extended segment address records.
inline constexpr int kMaxIntelHexWriteBytes = 0x100000;

// The Intel HEX text of the image's bytes 0 to size - 1, with CR LF line ends: the segment record
// ":020000020000FC", 16-byte data records in lower case (offset = address mod 0x10000), a segment
// record before each further 64 KiB (":020000021000EC" at 0x10000), and ":00000001FF". Each data
// byte is ByteAt of its cell; a text that is no byte text is written as ParseHexByte reads it.
// The size is clamped to 0..kMaxIntelHexWriteBytes; a size not a multiple of 16 ends in a
// shorter record.
[[nodiscard]] std::string FormatIntelHex(const MemoryImage& image, int size);

// Writes FormatIntelHex to the file, replacing it only once the new file is complete (see
// ReplaceFileContents). A size outside 0..kMaxIntelHexWriteBytes writes nothing.
[[nodiscard]] std::error_code WriteIntelHex(const MemoryImage& image, const std::string& path, int size);

} // namespace strizh::images
