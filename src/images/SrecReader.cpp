/*
 * Reads S-record text into a memory image and reports what went wrong on the way. LoadSrec passes
 * each piece of the file both to the hash and to SrecReader, whose PieceLines member cuts it into
 * lines for readLine. A line is checked whole before it touches the image; counts, conflicts and
 * dropped addresses gather in result_. finish() must follow the last piece, or a last line without
 * a line end is lost.
 */
#include "images/SrecReader.h"

#include "images/FilePieces.h"
#include "images/HexDigits.h"
#include "images/ImageFileLines.h"
#include "images/RecordOverlaps.h"
#include "images/Sha256.h"

#include <array>
#include <span>

namespace strizh::images {
namespace {

// "S", type, then the count byte and up to 255 bytes, each two characters.
constexpr std::size_t kMaxRecordChars = 4 + 2 * 255;

std::string FoldedExtension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "a.s19/dump" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    std::string extension(path.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

// The bytes of the address field, by record type; 0 for a type that does not exist.
int AddressBytes(char type) {
    switch (type) {
    case '0':
    case '1':
    case '5':
    case '9':
        return 2;
    case '2':
    case '6':
    case '8':
        return 3;
    case '3':
    case '7':
        return 4;
    default:
        return 0;
    }
}

// Of a line longer than any record, this much is kept: enough to tell its type and that it is too long.
constexpr std::size_t kKeptChars = kMaxRecordChars + 1;

} // namespace

SrecReader::SrecReader(MemoryImage& image) : image_(image), lines_(kKeptChars) {}

bool IsSrecPath(std::string_view path) {
    const std::string extension = FoldedExtension(path);
    return extension == "srec" || extension == "s19" || extension == "s28" || extension == "s37" ||
           extension == "mot";
}

void SrecReader::feed(std::string_view text) {
    lines_.feed(text, [this](std::string_view line, std::size_t length) { readLine(line, length); });
}

void SrecReader::finish() {
    lines_.finish([this](std::string_view line, std::size_t length) { readLine(line, length); });
}

// The count covers each bad line, while the reasons are kept for the first kKeptBadLines only.
void SrecReader::bad(std::string reason) {
    ++result_.badLines;
    if (badLines_.size() < kKeptBadLines) {
        badLines_.push_back({lineNumber_, std::move(reason)});
    }
}

// The checks run in an order the later ones rely on: length before digits, digits before the
// count, the count before the checksum. Blank lines are numbered too, so the numbers match the
// file as an editor shows it.
void SrecReader::readLine(std::string_view line, std::size_t fullLength) {
    ++lineNumber_;
    // Trailing blanks do not count. Of a line longer than any record only its start is kept, and
    // its length makes it bad.
    line = line.substr(0, fullLength);
    if (fullLength == 0) {
        return;
    }
    if (line[0] != 'S' && line[0] != 's') {
        bad("строка не является S-записью");
        return;
    }
    if (fullLength < 2 || AddressBytes(line[1]) == 0) {
        bad("неизвестный тип записи");
        return;
    }
    const char type = line[1];
    // The upper limit also guards the array: 514 characters make (514 - 2) / 2 = 256 bytes. It
    // also ensures that the line was kept in full, so the indexes below stay inside it.
    if (fullLength > kMaxRecordChars || fullLength < 4 || fullLength % 2 != 0) {
        bad("неверная длина записи");
        return;
    }
    std::array<std::uint8_t, 256> bytes{};
    const std::size_t byteCount = (fullLength - 2) / 2;
    for (std::size_t i = 0; i < byteCount; ++i) {
        const int high = HexDigitValue(line[2 + 2 * i]);
        const int low = HexDigitValue(line[3 + 2 * i]);
        if (high < 0 || low < 0) {
            // Positions count from 1: the first digit after the type has index 2 and is reported
            // as position 3.
            bad("не шестнадцатеричная цифра в позиции " + std::to_string(high < 0 ? 3 + 2 * i : 4 + 2 * i));
            return;
        }
        bytes[i] = static_cast<std::uint8_t>(16 * high + low);
    }
    const std::size_t count = bytes[0];
    const auto addressBytes = static_cast<std::size_t>(AddressBytes(type));
    // The count byte does not count itself: an S1 record with 16 data bytes has count 2 + 16 + 1 =
    // 19 and 20 bytes in all. The second test keeps dataBytes from going below zero.
    if (count + 1 != byteCount || count < addressBytes + 1) {
        bad("число байтов записи (" + std::to_string(count) + ") не совпадает с длиной строки");
        return;
    }
    unsigned sum = 0;
    // The sum takes in the count byte and stops before the checksum at bytes[count]. For
    // S9030000FC it is 03, whose complement is FC.
    for (std::size_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    if (static_cast<std::uint8_t>(~sum) != bytes[count]) {
        bad("неверная контрольная сумма");
        return;
    }
    std::uint32_t address = 0;
    // The address is stored with its highest byte first.
    for (std::size_t i = 1; i <= addressBytes; ++i) {
        address = (address << 8) | bytes[i];
    }
    const std::size_t dataBytes = count - addressBytes - 1;
    switch (type) {
    case '0':
        return;
    case '1':
    case '2':
    case '3': {
        ++dataRecords_;
        const auto data = std::span<const std::uint8_t>(bytes).subspan(1 + addressBytes, dataBytes);
        // This must come before putBytes and data.add, or the record would be compared with its
        // own bytes.
        NoteConflict(result_.firstConflict, FirstConflict(image_, result_.data, address, data));
        std::size_t stored = 0;
        if (address < MemoryImage::kAddressLimit) {
            stored = image_.putBytes(address, data);
        }
        result_.bytesStored += stored;
        // The whole range is noted, even the part that was not stored; FirstConflict stops at the
        // limit by itself.
        result_.data.add(address, std::uint64_t{address} + dataBytes);
        // With 16 bytes at 0xFFFFF8, 8 are stored and the first dropped address is 0x1000000. Only
        // the first such record in file order is noted.
        if (stored < dataBytes && !result_.firstDroppedAddress) {
            result_.firstDroppedAddress = std::uint64_t{address} + stored;
        }
        return;
    }
    case '5':
    case '6':
        // Here the address field holds the number of records. A data record that failed its checks
        // was not counted, so it can make this record bad as well.
        if (dataBytes != 0) {
            bad("в записи числа записей лишние байты");
        } else if (address != dataRecords_) {
            bad("число записей " + std::to_string(address) + " не совпадает с числом записей данных " +
                std::to_string(dataRecords_));
        }
        return;
    default: // S7, S8, S9: the end and a start address
        if (dataBytes != 0) {
            bad("в завершающей записи лишние байты");
        }
        return;
    }
}

std::string SrecBadLine(std::size_t number, std::string_view reason) {
    return "Ошибка в строке " + std::to_string(number) + " файла S-записей: " + std::string(reason);
}

LoadResult LoadSrec(MemoryImage& image, const std::string& path, int capacity, report::OperatorLog& log) {
    SetExtent(image, capacity);
    SrecReader reader(image);
    Sha256 sum;
    const PiecesRead read = ReadFileInPieces(path, [&reader, &sum](std::string_view piece) {
        sum.update(piece);
        reader.feed(piece);
        return true;
    });
    LoadResult result = reader.result();
    // After a failed read, records already stored stay in the image, and the result still tells of
    // them. An unfinished last line is not read.
    if (read != PiecesRead::Complete) {
        result.fileRead = false;
        report::ReportLine(log, UnreadableFileLine(path));
        return result;
    }
    reader.finish();
    // finish() may have read one more record, so the result is taken again.
    result = reader.result();
    result.fileRead = true;
    result.sha256 = sum.finishHex();
    if (result.badLines > 0) {
        log.clear();
        for (const SrecReader::BadLine& line : reader.badLines()) {
            log.append(SrecBadLine(line.number, line.reason));
        }
        // The number is the total, not the remainder: with 12 bad lines the log shows ten of them
        // and then 12.
        if (result.badLines > reader.badLines().size()) {
            log.append("Всего строк с ошибками: " + std::to_string(result.badLines));
        }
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
