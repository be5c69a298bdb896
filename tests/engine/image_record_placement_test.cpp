// Intel HEX and S-records read the same wherever a record lies: inside one piece of the file
// reader or across the boundary of two, after any line end (CR, LF, CR LF), with blanks after it.
#include "image_test_files.h"
#include "images/FilePieces.h"
#include "images/IntelHexReader.h"
#include "images/SrecReader.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

namespace strizh::images {
namespace {

using testing::RecordingLog;
using testing::files::TempDir;

struct Format {
    std::string_view name;
    LoadResult (*load)(MemoryImage&, const std::string&, int, report::OperatorLog&);
    std::string record; // 01 02 03 at 0x10
    std::string end;
};

const Format kFormats[] = {
    {"Intel HEX", LoadIntelHex, ":03001000010203E7", ":00000001FF"},
    {"S-records", LoadSrec, "S1060010010203E3", "S9030000FC"},
};

// The reader of the format over a file read in pieces of `pieceBytes`.
LoadResult ReadInPieces(const Format& format, const std::string& path, std::size_t pieceBytes,
                        MemoryImage& image) {
    const auto read = [&](auto& reader) {
        EXPECT_EQ(ReadFileInPieces(
                      path,
                      [&reader](std::string_view piece) {
                          reader.feed(piece);
                          return true;
                      },
                      pieceBytes),
                  PiecesRead::Complete);
        reader.finish();
        return reader.result();
    };
    if (format.load == LoadSrec) {
        SrecReader reader(image);
        return read(reader);
    }
    IntelHexReader reader(image);
    return read(reader);
}

TEST(RecordPlacement, ARecordReadsTheSameWhereverItLies) {
    TempDir dir;
    for (const Format& format : kFormats) {
        const std::string blanks(600, ' ');
        const struct {
            std::string name;
            std::string text;
        } cases[] = {
            // The record and its blanks straddle the end of the first 64 KiB piece.
            {"after 65 500 empty lines, with blanks",
             std::string(65'500, '\n') + format.record + blanks + "\n" + format.end + "\n"},
            {"after 65 500 empty CR LF lines, with blanks",
             std::string(65'500 * 2, '\n') + format.record + " \t" + blanks + "\r\n" + format.end + "\r\n"},
            {"CR line ends", "\r" + format.record + "\r" + format.end + "\r"},
            {"mixed line ends", format.record + "\r\n\n\r" + format.end},
        };
        for (const auto& c : cases) {
            const std::string path = dir.file("records");
            testing::files::WriteFile(path, c.text);
            MemoryImage image;
            RecordingLog log;
            const LoadResult loaded = format.load(image, path, 8192, log);
            EXPECT_TRUE(loaded.clean()) << format.name << ", " << c.name;
            EXPECT_EQ(loaded.bytesStored, 3u) << format.name << ", " << c.name;
            EXPECT_EQ(image.cellText(0x12), "03") << format.name << ", " << c.name;
            EXPECT_TRUE(log.lines.empty()) << format.name << ", " << c.name << ": " << log.lines.front();
            // Small pieces cut the record and its line end anywhere.
            for (const std::size_t piece : {1u, 2u, 3u, 7u, 512u}) {
                MemoryImage cut;
                const LoadResult read = ReadInPieces(format, path, piece, cut);
                EXPECT_EQ(read.badLines, 0u) << format.name << ", " << c.name << ", pieces of " << piece;
                EXPECT_EQ(read.bytesStored, 3u) << format.name << ", " << c.name << ", pieces of " << piece;
            }
        }
    }
}

// A record longer than any can be stays bad however it is cut; so does text after a record.
TEST(RecordPlacement, LongLinesAreBadWhereverTheyLie) {
    TempDir dir;
    for (const Format& format : kFormats) {
        const std::string text =
            std::string(65'530, '\n') + format.record + std::string(600, '0') + "\n" + format.record + " x\n";
        const std::string path = dir.file("long");
        testing::files::WriteFile(path, text);
        MemoryImage image;
        RecordingLog log;
        EXPECT_EQ(format.load(image, path, 8192, log).badLines, 2u) << format.name;
        for (const std::size_t piece : {1u, 5u, 512u}) {
            MemoryImage cut;
            EXPECT_EQ(ReadInPieces(format, path, piece, cut).badLines, 2u)
                << format.name << ", pieces of " << piece;
        }
    }
}

// Line numbers of bad S-records count CR, LF and CR LF alike, each once.
TEST(RecordPlacement, SrecordLineNumbersCountEveryLineEndOnce) {
    MemoryImage image;
    SrecReader reader(image);
    reader.feed("S1060010010203E3\rS1050020BBCC00\r");
    reader.feed("\nS1050020BBCC00\n\rS1050020BBCC00");
    reader.finish();
    ASSERT_EQ(reader.badLines().size(), 3u);
    EXPECT_EQ(reader.badLines()[0].number, 2u);
    EXPECT_EQ(reader.badLines()[1].number, 3u);
    EXPECT_EQ(reader.badLines()[2].number, 5u);
}

} // namespace
} // namespace strizh::images
