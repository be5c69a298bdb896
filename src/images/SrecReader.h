#pragma once

#include "images/LoadResult.h"
#include "images/MemoryImage.h"
#include "images/PieceLines.h"
#include "report/OperatorLog.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace strizh::images {

// The file name extensions of Motorola S-record files, compared in any letter case.
[[nodiscard]] bool IsSrecPath(std::string_view path);

// Reads Motorola S-records into an image, fed in pieces of any size.
//
// Each line is one record: "S", the type digit, the byte count, the address (2, 3 or 4 bytes by
// type), the data and the checksum, all as pairs of hex digits. Every record is checked whole: the
// count must match the line, every character must be a hex digit, and the checksum must be the
// ones' complement of the sum of the count, address and data bytes. S0 (header) is checked and
// otherwise ignored; S1, S2, S3 store their data at the address; S5 and S6 must hold the number of
// data records read before them; S7, S8, S9 end the data but later records are still read. A
// record that fails any check is a bad line and stores nothing. CR, LF and CR LF each end a line,
// wherever the pieces are cut; trailing blanks (spaces, tabs) do not count, and lines of nothing
// but blanks are skipped. Records that give one address different bytes are noted (the last one's
// bytes stay). Data from 16 MiB on is not stored.
class SrecReader {
  public:
    struct BadLine {
        std::size_t number = 0; // from 1
        std::string reason;
    };
    // Bad lines kept with their reasons; later ones are only counted.
    static constexpr std::size_t kKeptBadLines = 10;

    explicit SrecReader(MemoryImage& image);

    void feed(std::string_view text);
    // Reads a last line that has no line end.
    void finish();

    [[nodiscard]] const LoadResult& result() const { return result_; }
    [[nodiscard]] const std::vector<BadLine>& badLines() const { return badLines_; }

  private:
    // `fullLength`: the line's length without trailing blanks (line may be shorter, when kept).
    void readLine(std::string_view line, std::size_t fullLength);
    void bad(std::string reason);

    MemoryImage& image_;
    std::size_t lineNumber_ = 0;
    std::size_t dataRecords_ = 0;
    PieceLines lines_;
    std::vector<BadLine> badLines_;
    LoadResult result_;
};

// "Ошибка в строке 12 файла S-записей: неверная контрольная сумма"
[[nodiscard]] std::string SrecBadLine(std::size_t number, std::string_view reason);

// SetExtent to the capacity, then reads the file into the image. Each kept bad line leaves its
// line in the log (cleared first), and one line more counts the rest; data past 16 MiB appends a
// line. A file that cannot be opened or read leaves one line naming it.
LoadResult LoadSrec(MemoryImage& image, const std::string& path, int capacity, report::OperatorLog& log);

} // namespace strizh::images
