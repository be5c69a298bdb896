/*
 * Formats bytes as S-record text and writes it to a file. FormatSrec emits a header, data records
 * of up to 16 bytes, a record count and an end record, using one address width for all data
 * records. WriteSrec takes the bytes from the image and hands the finished text to
 * ReplaceFileContents.
 */
#include "images/SrecWriter.h"

#include "images/ReplaceFile.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace strizh::images {
namespace {

constexpr std::size_t kRecordBytes = 16;
constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::string_view kHeaderText = "STRIZH";

// Appends to a string owned by the caller, which must outlive this object. The running sum belongs
// to one record and restarts with the next.
class RecordText {
  public:
    explicit RecordText(std::string& text) : text_(text) {}

    // One record: type, then the count, address and data bytes, then the checksum.
    void record(char type, int addressBytes, std::uint32_t address, std::span<const std::uint8_t> data) {
        text_ += 'S';
        text_ += type;
        sum_ = 0;
        // The count covers address, data and checksum: 2 + 16 + 1 = 19, written as 13. It must fit
        // one byte, so data may hold at most 254 - addressBytes bytes.
        byte(static_cast<std::uint8_t>(addressBytes + data.size() + 1));
        for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) {
            byte(static_cast<std::uint8_t>(address >> shift));
        }
        for (const std::uint8_t value : data) {
            byte(value);
        }
        const auto checksum = static_cast<std::uint8_t>(~sum_);
        text_ += kDigits[checksum >> 4];
        text_ += kDigits[checksum & 0x0F];
        text_ += "\r\n";
    }

  private:
    void byte(std::uint8_t value) {
        text_ += kDigits[value >> 4];
        text_ += kDigits[value & 0x0F];
        sum_ += value;
    }

    std::string& text_;
    unsigned sum_ = 0;
};

} // namespace

std::string FormatSrec(std::span<const std::uint8_t> bytes, std::uint32_t firstAddress) {
    // The last address decides the width: 65536 bytes from 0 end at 0xFFFF and fit S1, while one
    // more byte needs S2. The sum is 64-bit so that it cannot wrap.
    const std::uint64_t last = std::uint64_t{firstAddress} + (bytes.empty() ? 0 : bytes.size() - 1);
    const int addressBytes = last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
    const char dataType = static_cast<char>('0' + addressBytes - 1); // S1, S2, S3
    const char endType = static_cast<char>('0' + 11 - addressBytes); // S9, S8, S7
    const std::size_t records = (bytes.size() + kRecordBytes - 1) / kRecordBytes;

    std::string text;
    // Per record: 4 characters for S, type and count, two per address, data and checksum byte, and
    // 2 for the line end. The 3 extra records are header, count and end.
    text.reserve((records + 3) * (4 + 2 * (addressBytes + kRecordBytes + 1) + 2));
    RecordText out(text);
    out.record('0', 2, 0,
               std::span(reinterpret_cast<const std::uint8_t*>(kHeaderText.data()), kHeaderText.size()));
    for (std::size_t offset = 0; offset < bytes.size(); offset += kRecordBytes) {
        const std::size_t count = std::min(kRecordBytes, bytes.size() - offset);
        out.record(dataType, addressBytes, static_cast<std::uint32_t>(firstAddress + offset),
                   bytes.subspan(offset, count));
    }
    // S5 has room for 65535 records; from 65536 on, S6 with three bytes is needed. A full 16 MiB
    // image makes 1048576 records, well below the cap.
    if (records <= 0xFFFF) {
        out.record('5', 2, static_cast<std::uint32_t>(records), {});
    } else {
        out.record('6', 3, static_cast<std::uint32_t>(std::min<std::size_t>(records, 0xFFFFFF)), {});
    }
    out.record(endType, addressBytes, 0, {});
    return text;
}

std::string FormatSrecImage(const MemoryImage& image, int size) {
    // A negative size gives no bytes, and thus a file without data records.
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::clamp<int>(size, 0, static_cast<int>(MemoryImage::kAddressLimit))));
    image.copyBytes(0, bytes);
    return FormatSrec(bytes, 0);
}

std::error_code WriteSrec(const MemoryImage& image, const std::string& path, int size) {
    return ReplaceFileContents(path, FormatSrecImage(image, size));
}

} // namespace strizh::images
