/*
 * Turns the start of an image into Intel HEX text and puts that text in a file. FormatIntelHex
 * reserves room for the longest text the size can need, then RecordText moves a bare pointer
 * through it without checking the room left, so the estimate must not fall short. begin, byte and
 * end go in that order, as they share the running sum behind the checksum.
 */
#include "images/IntelHexWriter.h"

#include "images/ReplaceFile.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace strizh::images {
namespace {

constexpr std::string_view kFirstSegmentRecord = ":020000020000FC\r\n";
constexpr std::string_view kEndRecord = ":00000001FF\r\n";
constexpr std::uint32_t kSegmentBytes = 0x10000;
constexpr std::uint32_t kRecordBytes = 16;
// ":" count(2) offset(4) type(2) data checksum(2) CR LF
constexpr std::size_t kRecordOverhead = 1 + 2 + 4 + 2 + 2 + 2;

// Writes records into text whose room was reserved beforehand.
class RecordText {
  public:
    explicit RecordText(char* out) : out_(out) {}

    void text(std::string_view fixed) { out_ = std::copy(fixed.begin(), fixed.end(), out_); }
    void begin() {
        *out_++ = ':';
        sum_ = 0;
    }
    void byte(std::uint8_t value, const char* digits) {
        *out_++ = digits[value >> 4];
        *out_++ = digits[value & 0x0F];
        sum_ = static_cast<std::uint8_t>(sum_ + value);
    }
    void end(const char* digits) {
        // The record's bytes must add up to 0 modulo 256: a sum of 0x14 gives EC, and a sum of 0
        // gives 0x100, which the cast cuts to 00.
        byte(static_cast<std::uint8_t>(0x100 - sum_), digits);
        *out_++ = '\r';
        *out_++ = '\n';
    }
    [[nodiscard]] char* position() const { return out_; }

  private:
    char* out_;
    std::uint8_t sum_ = 0;
};

constexpr char kLower[] = "0123456789abcdef";
// The segment records keep upper-case letters, as the fixed records do.
constexpr char kUpper[] = "0123456789ABCDEF";

} // namespace

std::string FormatIntelHex(const MemoryImage& image, int size) {
    const auto bytes = static_cast<std::uint32_t>(std::clamp(size, 0, kMaxIntelHexWriteBytes));
    const std::uint32_t records = (bytes + kRecordBytes - 1) / kRecordBytes;
    // An upper bound: 0x10000 bytes count two segment records here, but the loop ends before
    // address 0x10000 and writes one. The final resize cuts off the spare characters.
    const std::size_t segmentRecords = bytes / kSegmentBytes + 1;
    std::string text(segmentRecords * kFirstSegmentRecord.size() +
                         records * (kRecordOverhead + 2 * kRecordBytes) + kEndRecord.size(),
                     '\0');
    RecordText record(text.data());
    record.text(kFirstSegmentRecord);
    std::array<std::uint8_t, kRecordBytes> data{};
    for (std::uint32_t line = 0; line < bytes; line += kRecordBytes) {
        if (line != 0 && line % kSegmentBytes == 0) {
            // The segment is address / 16: 0x10000 gives 0x1000, and the highest, 0xF000 for
            // 0xF0000, still fits two bytes.
            const std::uint32_t segment = line >> 4;
            record.begin();
            for (const std::uint32_t value : {2u, 0u, 0u, 2u, segment >> 8, segment & 0xFF}) {
                record.byte(static_cast<std::uint8_t>(value), kUpper);
            }
            record.end(kUpper);
        }
        const std::uint32_t count = std::min(kRecordBytes, bytes - line);
        image.copyBytes(line, std::span(data).first(count));
        record.begin();
        record.byte(static_cast<std::uint8_t>(count), kLower);
        // The casts keep the low 16 bits, the offset within the segment: 0x12340 gives 23 40.
        record.byte(static_cast<std::uint8_t>(line >> 8), kLower);
        record.byte(static_cast<std::uint8_t>(line), kLower);
        record.byte(0, kLower);
        for (std::uint32_t i = 0; i < count; ++i) {
            record.byte(data[i], kLower);
        }
        record.end(kLower);
    }
    record.text(kEndRecord);
    text.resize(static_cast<std::size_t>(record.position() - text.data()));
    return text;
}

std::error_code WriteIntelHex(const MemoryImage& image, const std::string& path, int size) {
    // Refused here because FormatIntelHex would clamp the size and a shortened image would replace
    // the file.
    if (size < 0 || size > kMaxIntelHexWriteBytes) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return ReplaceFileContents(path, FormatIntelHex(image, size));
}

} // namespace strizh::images
