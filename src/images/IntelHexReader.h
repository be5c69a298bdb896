#pragma once

#include "images/LoadResult.h"
#include "images/MemoryImage.h"
#include "images/PieceLines.h"
#include "report/OperatorLog.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace strizh::images {

// Reads Intel HEX text into an image, fed in pieces of any size.
//
// Each line is one record; CR, LF and CR LF each end a line, and a line of nothing but blanks
// (spaces, tabs) is skipped. A record is ":", the byte count n (positions 1-2), the load offset
// (3-6), the type (7-8, two decimal digits), n data pairs and the checksum, every one of them hex
// digits, and nothing but blanks after it; the sum of all its bytes, checksum included, is 0
// modulo 256. Records of any length are read whole; only the first 9 + 2 * 255 + 2 characters of
// a line can matter, so no more than that is kept of a line that spans pieces.
//
// Records: 00 data at base + offset + i (no wrap at 64 KiB); 02 base = segment * 16;
// 04 base = upper 16 address bits (both need two data bytes); 01, 03, 05 and other decimal types
// change nothing, and records after the end record are read too. Any other line (a wrong or
// missing checksum, a count that does not match the line, a second record on the same line) is
// skipped and counted as a bad line. Records that give one address different bytes are noted
// (the last one's bytes stay). Data from 16 MiB on is not stored.
class IntelHexReader {
  public:
    explicit IntelHexReader(MemoryImage& image);

    void feed(std::string_view text);
    // Reads a last line that has no line end.
    void finish();

    [[nodiscard]] const LoadResult& result() const { return result_; }

  private:
    // `contentLength`: the line's length without trailing blanks (line may be shorter, when kept).
    void readLine(std::string_view line, std::size_t contentLength);
    void storeData(std::span<const std::uint8_t> values, std::uint32_t offset);

    MemoryImage& image_;
    std::uint64_t base_ = 0;
    PieceLines lines_;
    LoadResult result_;
};

// SetExtent to the capacity, then reads the file into the image. Bad lines leave the single line
// "Ошибка в читаемом HEX-файле" in the cleared log; records that disagree on an address and data
// past 16 MiB append a line each. A file
// that cannot be opened or read leaves one line naming it.
LoadResult LoadIntelHex(MemoryImage& image, const std::string& path, int capacity, report::OperatorLog& log);

} // namespace strizh::images
