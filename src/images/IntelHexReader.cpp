#include "images/IntelHexReader.h"

#include "images/FilePieces.h"
#include "images/HexDigits.h"
#include "images/ImageFileLines.h"
#include "images/RecordOverlaps.h"
#include "images/Sha256.h"

#include <algorithm>
#include <array>
#include <span>

namespace strizh::images {
namespace {

// The longest record that can be good: 255 data bytes and the checksum. Of a longer line only
// this much is kept; what lies past it only decides whether the line holds more than blanks.
constexpr std::size_t kKeptChars = 9 + 2 * 255 + 2;
// Count, offset and type.
constexpr std::size_t kHeaderChars = 9;

constexpr int kDataRecord = 0;
constexpr int kSegmentRecord = 2;
constexpr int kLinearAddressRecord = 4;

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

IntelHexReader::IntelHexReader(MemoryImage& image) : image_(image), lines_(kKeptChars) {}

void IntelHexReader::feed(std::string_view text) {
    lines_.feed(text, [this](std::string_view line, std::size_t length) { readLine(line, length); });
}

void IntelHexReader::finish() {
    lines_.finish([this](std::string_view line, std::size_t length) { readLine(line, length); });
}

void IntelHexReader::readLine(std::string_view line, std::size_t contentLength) {
    if (contentLength == 0) {
        return; // nothing but blanks: no record, nothing lost
    }
    if (contentLength < kHeaderChars || line[0] != ':' || !IsDecimalDigit(line[7]) ||
        !IsDecimalDigit(line[8])) {
        ++result_.badLines;
        return;
    }
    // The record must be whole: the count's data pairs and the checksum, every character a hex
    // digit, and nothing but blanks after it (no second record on the line).
    const int countHigh = HexDigitValue(line[1]);
    const int countLow = HexDigitValue(line[2]);
    if (countHigh < 0 || countLow < 0) {
        ++result_.badLines;
        return;
    }
    const auto count = static_cast<std::uint32_t>(16 * countHigh + countLow);
    if (contentLength != kHeaderChars + 2 * std::size_t{count} + 2) {
        ++result_.badLines;
        return;
    }
    std::array<std::uint8_t, 4 + 255 + 1> bytes{}; // count, offset, type, data, checksum
    unsigned sum = 0;
    for (std::size_t i = 0; 2 * i + 1 < contentLength; ++i) {
        const int high = HexDigitValue(line[1 + 2 * i]);
        const int low = HexDigitValue(line[2 + 2 * i]);
        if (high < 0 || low < 0) {
            ++result_.badLines;
            return;
        }
        bytes[i] = static_cast<std::uint8_t>(16 * high + low);
        sum += bytes[i];
    }
    // The checksum makes the sum of all the record's bytes 0 modulo 256.
    if (sum % 256 != 0) {
        ++result_.badLines;
        return;
    }
    const auto offset = static_cast<std::uint32_t>(bytes[1] << 8 | bytes[2]);
    const int type = (line[7] - '0') * 10 + (line[8] - '0');
    switch (type) {
    case kDataRecord:
        storeData(std::span(bytes).subspan(4, count), offset);
        break;
    case kSegmentRecord:
    case kLinearAddressRecord:
        if (count < 2) {
            ++result_.badLines;
            return;
        }
        base_ = std::uint64_t{static_cast<std::uint32_t>(bytes[4] << 8 | bytes[5])}
                << (type == kSegmentRecord ? 4 : 16);
        break;
    default:
        break; // end of file, start address and any other type change nothing
    }
}

void IntelHexReader::storeData(std::span<const std::uint8_t> values, std::uint32_t offset) {
    const std::uint64_t first = base_ + offset;
    NoteConflict(result_.firstConflict, FirstConflict(image_, result_.data, first, values));
    result_.data.add(first, first + values.size());
    std::size_t stored = 0;
    if (first < MemoryImage::kAddressLimit) {
        stored = image_.putBytes(static_cast<std::uint32_t>(first), values);
    }
    result_.bytesStored += stored;
    if (stored < values.size() && !result_.firstDroppedAddress) {
        result_.firstDroppedAddress = first + stored;
    }
}

LoadResult LoadIntelHex(MemoryImage& image, const std::string& path, int capacity, report::OperatorLog& log) {
    SetExtent(image, capacity);
    IntelHexReader reader(image);
    Sha256 sum;
    const PiecesRead read = ReadFileInPieces(path, [&reader, &sum](std::string_view piece) {
        sum.update(piece);
        reader.feed(piece);
        return true;
    });
    if (read != PiecesRead::Complete) {
        LoadResult result = reader.result();
        result.fileRead = false;
        report::ReportLine(log, UnreadableFileLine(path));
        return result;
    }
    reader.finish();
    LoadResult result = reader.result();
    result.fileRead = true;
    result.sha256 = sum.finishHex();
    // Each bad line clears the log and leaves its error line, so several leave one.
    if (result.badLines > 0) {
        report::ReportLine(log, kHexReadErrorLine);
    }
    if (result.firstConflict) {
        log.append(ConflictingRecordsLine(*result.firstConflict));
    }
    if (result.firstDroppedAddress) {
        log.append(DataBeyondLimitLine(*result.firstDroppedAddress));
    }
    return result;
}

} // namespace strizh::images
