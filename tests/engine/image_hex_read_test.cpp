#include "image_test_files.h"
#include "images/ImageFileLines.h"
#include "images/IntelHexReader.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

namespace strizh::images {
namespace {

using testing::RecordingLog;
using testing::files::TempDir;
using testing::files::WriteFile;

// The record's digits with the checksum that makes it good.
std::string WithChecksum(const std::string& record) {
    unsigned sum = 0;
    for (std::size_t i = 1; i + 1 < record.size(); i += 2) {
        sum += static_cast<unsigned>(std::stoul(record.substr(i, 2), nullptr, 16));
    }
    const char* const digits = "0123456789ABCDEF";
    const unsigned checksum = (0x100 - sum % 256) % 256;
    return record + digits[checksum / 16] + digits[checksum % 16];
}

class HexRead : public ::testing::Test {
  protected:
    LoadResult load(std::string_view text, int capacity = 8192) {
        const std::string path = dir.file("in.hex");
        WriteFile(path, text);
        return LoadIntelHex(image, path, capacity, log);
    }

    TempDir dir;
    MemoryImage image;
    RecordingLog log;
};

TEST_F(HexRead, DataRecordGoesToItsOffsetAndSetsTheExtent) {
    const LoadResult result = load(":0400100001020304E2\r\n:00000001FF\r\n");
    EXPECT_TRUE(result.clean());
    EXPECT_EQ(result.bytesStored, 4u);
    EXPECT_EQ(image.rowCount(), 512);
    EXPECT_EQ(image.cellText(0x0F), "");
    EXPECT_EQ(image.cellText(0x10), "01");
    EXPECT_EQ(image.cellText(0x13), "04");
    EXPECT_EQ(image.cellText(0x14), "");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(log.clears, 0);
}

TEST_F(HexRead, SegmentRecordSetsTheBaseWithoutWrapAt64KiB) {
    load(":020000021000EC\n:02000000AABB99\n:04FFFE0001020304F5\n", 131072);
    EXPECT_EQ(image.cellText(0x10000), "AA");
    EXPECT_EQ(image.cellText(0x10001), "BB");
    // The offset FFFE plus base 0x10000 runs on past 0x1FFFF instead of wrapping to 0x10000.
    EXPECT_EQ(image.cellText(0x1FFFE), "01");
    EXPECT_EQ(image.cellText(0x20001), "04");
    EXPECT_EQ(image.cellText(0x00000), "");
}

// A record whose checksum is wrong or missing, or that holds anything but hex digits, is a bad line
// and loads nothing: corrupt data never reaches the image.
TEST_F(HexRead, RecordsMustBeWholeAndMatchTheirChecksum) {
    const struct {
        std::string record;
        std::string at0x10; // what the record leaves at 0x10: nothing when it is bad
    } cases[] = {
        {":0400100001020304E2", "01"}, {":04001000aBcD010271", "AB"}, // digits in either case
        {":0400100001020304E3", ""},                                  // one digit of the checksum flipped
        {":0400100001021304E2", ""},                                  // one digit of the data flipped
        {":0400100001020304", ""},                                    // no checksum
        {":0400100001020304E", ""},                                   // half a checksum
        {":04001000010203G4E2", ""},                                  // not a hex digit
        {":04001000 1020304E2", ""},   {":0500100001020304E2", ""}, // the count says more than the line holds
        {":0300100001020304E2", ""},                                // ... or less
    };
    for (const auto& c : cases) {
        image = MemoryImage();
        log.lines.clear();
        const LoadResult result = load(c.record + "\r\n:01002000558A\r\n");
        const bool good = !c.at0x10.empty();
        EXPECT_EQ(result.badLines, good ? 0u : 1u) << c.record;
        EXPECT_EQ(image.cellText(0x10), c.at0x10) << c.record;
        EXPECT_EQ(image.cellText(0x13).empty(), !good) << c.record;
        EXPECT_EQ(image.cellText(0x20), "55") << c.record; // the next record is read as usual
        EXPECT_EQ(log.lines, good ? std::vector<std::string>{}
                                  : std::vector<std::string>{std::string(kHexReadErrorLine)})
            << c.record;
    }
}

TEST_F(HexRead, EndRecordDoesNotEndReading) {
    EXPECT_TRUE(load(":0400100001020304E2\n:00000001FF\n:01002000558A\n").clean());
    EXPECT_EQ(image.cellText(0x10), "01");
    EXPECT_EQ(image.cellText(0x20), "55");
}

// CR, LF and CR LF each end a line; a line of nothing but blanks holds no record and loses
// nothing; anything but blanks after a record's checksum makes the line bad.
TEST_F(HexRead, LineEndsBlankLinesAndTextAfterTheChecksum) {
    const struct {
        std::string text;
        std::size_t badLines;
        std::vector<std::uint32_t> loaded; // addresses that hold data
        std::vector<std::uint32_t> notLoaded;
    } cases[] = {
        {":0400100001020304E2\r:0400200005060708C2\r:00000001FF\r", 0, {0x10, 0x13, 0x20, 0x23}, {}},
        {":0400100001020304E2\r\n:0400200005060708C2\n\r:00000001FF", 0, {0x13, 0x23}, {}},
        {":0400100001020304E2\r\n:00000001FF\r\n\r\n", 0, {0x13}, {}},
        {"\n  \t\n:0400100001020304E2  \t\r\n \r\n", 0, {0x13}, {}},
        {":0400100001020304E2:0400200005060708C2\n", 1, {}, {0x10, 0x20}},
        {":0400100001020304E2 x\n:0400200005060708C2\n", 1, {0x20}, {0x10}},
        {":00000001FFFF\n:0400200005060708C2\n", 1, {0x20}, {}},
    };
    for (const auto& c : cases) {
        image = MemoryImage();
        log.lines.clear();
        const LoadResult result = load(c.text);
        EXPECT_EQ(result.badLines, c.badLines) << c.text;
        for (const std::uint32_t address : c.loaded) {
            EXPECT_NE(image.cellText(address), "") << c.text << " at " << address;
        }
        for (const std::uint32_t address : c.notLoaded) {
            EXPECT_EQ(image.cellText(address), "") << c.text << " at " << address;
        }
        EXPECT_EQ(log.lines.empty(), c.badLines == 0) << c.text;
    }
}

// A CR LF split between two pieces of the file is one line end, not two.
TEST(HexReadPieces, CrLfSplitAcrossPiecesIsOneLineEnd) {
    MemoryImage image;
    IntelHexReader reader(image);
    reader.feed(":0100000011EE\r");
    reader.feed("\n:0100010022DC\r");
    reader.feed("\n");
    reader.finish();
    EXPECT_EQ(reader.result().badLines, 0u);
    EXPECT_EQ(image.cellText(0), "11");
    EXPECT_EQ(image.cellText(1), "22");
}

TEST_F(HexRead, FileEndingWithoutLineEndReadsItsLastRecord) {
    EXPECT_TRUE(load(":010005007783").clean());
    EXPECT_EQ(image.cellText(5), "77");
}

TEST_F(HexRead, BadLinesAreSkippedAndLeaveOneErrorLine) {
    log.append("earlier line");
    const LoadResult result = load("garbage\n"
                                   ":0100000011EE\n"
                                   ":04001\n"         // too short for the type
                                   ":0100010A22\n"    // type not decimal
                                   ":010002X133\n"    // type not decimal either
                                   ":0400030001020\n" // too short for its four data bytes
                                   ":02000002100\n"   // too short for the segment
                                   ":0100040033C8\n"
                                   "  :0100050044B6\n"); // does not begin with ":"
    EXPECT_EQ(result.badLines, 7u);
    EXPECT_TRUE(result.fileRead);
    EXPECT_EQ(image.cellText(0), "11");
    EXPECT_EQ(image.cellText(1), "");
    EXPECT_EQ(image.cellText(2), "");
    EXPECT_EQ(image.cellText(3), "");
    EXPECT_EQ(image.cellText(4), "33");
    EXPECT_EQ(image.cellText(5), "");
    EXPECT_EQ(log.lines, std::vector<std::string>{std::string(kHexReadErrorLine)});
}

TEST_F(HexRead, CrLfAndLfFilesLoadTheSame) {
    const std::string lf = ":020000021000EC\n:10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";
    std::string crlf;
    for (const char c : lf) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    EXPECT_TRUE(load(lf, 131072).clean());
    const MemoryImage fromLf = image;
    image = MemoryImage();
    EXPECT_TRUE(load(crlf, 131072).clean());
    for (std::uint32_t address = 0x10000; address < 0x10010; ++address) {
        EXPECT_EQ(image.cellText(address), fromLf.cellText(address));
    }
    EXPECT_EQ(image.cellText(0x1000F), "0F");
}

TEST_F(HexRead, RecordsLongerThan20BytesAreReadWhole) {
    std::string record = ":20004000";
    for (int i = 0; i < 32; ++i) {
        record += "A" + std::to_string(i % 10);
    }
    record = WithChecksum(record) + "\n:010060007728\n";
    const LoadResult result = load(record);
    EXPECT_TRUE(result.clean());
    EXPECT_EQ(image.cellText(0x40), "A0");
    EXPECT_EQ(image.cellText(0x5F), "A1");
    EXPECT_EQ(image.cellText(0x60), "77");
}

TEST_F(HexRead, VeryLongLinesAreReadWithoutDisturbingOtherRecords) {
    std::string text = ":020000000102" + std::string(3'000'000, 'x') + "\n";
    text += std::string(2'000'000, 'y') + "\n";
    text += ":0100020003FA\n";
    const LoadResult result = load(text);
    // Text after the first record's checksum makes that line bad too.
    EXPECT_EQ(result.badLines, 2u);
    EXPECT_EQ(image.cellText(0), "");
    EXPECT_EQ(image.cellText(1), "");
    EXPECT_EQ(image.cellText(2), "03");
}

TEST_F(HexRead, LinearAddressRecordSetsTheUpperAddressBits) {
    const LoadResult result = load(":020000040001F9\n"
                                   ":020010001122BB\n"
                                   ":0400000500001234B1\n" // start address: ignored
                                   ":020000020000FC\n"     // a segment record replaces the base again
                                   ":01001000559A\n",
                                   131072);
    EXPECT_TRUE(result.clean());
    EXPECT_EQ(image.cellText(0x10010), "11");
    EXPECT_EQ(image.cellText(0x10011), "22");
    EXPECT_EQ(image.cellText(0x10), "55");
}

TEST_F(HexRead, DataPast16MiBIsLeftOutWithOneLine) {
    const LoadResult result = load(":0200000400FFFB\n"
                                   ":04FFFE00A1A2A3A475\n" // two bytes below the limit, two past it
                                   ":02000004FFFFFC\n"
                                   ":10FFF000000102030405060708090A0B0C0D0E0F89\n"
                                   ":020000040000FA\n"
                                   ":010000009966\n");
    EXPECT_TRUE(result.fileRead);
    EXPECT_EQ(result.badLines, 0u);
    EXPECT_EQ(result.firstDroppedAddress, std::optional<std::uint64_t>(0x1000000));
    EXPECT_EQ(image.cellText(0xFFFFFE), "A1");
    EXPECT_EQ(image.cellText(0xFFFFFF), "A2");
    EXPECT_EQ(image.cellText(0), "99");
    EXPECT_EQ(log.lines, std::vector<std::string>{DataBeyondLimitLine(0x1000000)});
    EXPECT_EQ(log.lines[0], "Данные за пределами 16 Мбайт не загружены, начиная с адреса: 1000000h");
}

TEST_F(HexRead, BadLinesAndDataPastTheLimitLeaveBothLines) {
    load(":020000040100F9\n:0100000011EE\nnot a record\n");
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{std::string(kHexReadErrorLine), DataBeyondLimitLine(0x1000000)}));
}

// Records that overlap with the same bytes are fine; the lowest address that two records give
// different bytes is named, however the records reach it (out of order, through another base).
TEST_F(HexRead, RecordsThatDisagreeOnAnAddressAreNamed) {
    const struct {
        std::vector<std::string> records;
        std::optional<std::uint64_t> conflict;
    } cases[] = {
        {{":0400100001020304", ":0400100001020304"}, std::nullopt},
        {{":0400100001020304", ":0200120003AA"}, 0x13},
        {{":0200120003AA", ":0400100001020304"}, 0x13}, // the earlier record loses
        {{":0400100001020304", ":020000020000", ":0100130004"}, std::nullopt},
        {{":0400100001020304", ":020000020001", ":0100030005"}, 0x13}, // base 0x10 + offset 3
        {{":0400100001020304", ":0100130099", ":0100110099"}, 0x11},
        {{":020000040001", ":0100000011", ":020000021000", ":0100000022"}, 0x10000},
    };
    for (const auto& c : cases) {
        image = MemoryImage();
        log.lines.clear();
        std::string text;
        for (const std::string& record : c.records) {
            text += WithChecksum(record) + "\n";
        }
        const LoadResult result = load(text, 131072);
        EXPECT_EQ(result.firstConflict, c.conflict) << text;
        EXPECT_EQ(result.badLines, 0u) << text;
        EXPECT_EQ(log.lines, c.conflict ? std::vector<std::string>{ConflictingRecordsLine(*c.conflict)}
                                        : std::vector<std::string>{})
            << text;
    }
    EXPECT_EQ(ConflictingRecordsLine(0x13),
              "Перекрывающиеся записи файла содержат разные данные по адресу: 13h");
}

TEST_F(HexRead, EmptyFileLoadsNothingAndSaysNothing) {
    ResetImage(image, 64, "FF");
    const LoadResult result = load("", 64);
    EXPECT_TRUE(result.clean());
    EXPECT_EQ(result.bytesStored, 0u);
    EXPECT_EQ(image.cellText(0), "FF");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(HexRead, UnreadablePathsLoadNothingAndNameTheFile) {
    const std::string missing = dir.file("missing.hex");
    const std::string directory = dir.file("folder.hex");
    std::filesystem::create_directory(directory);
    for (const std::string& path : {missing, directory}) {
        MemoryImage target;
        RecordingLog pathLog;
        pathLog.append("earlier line");
        ResetImage(target, 64, "FF");
        const LoadResult result = LoadIntelHex(target, path, 32, pathLog);
        EXPECT_FALSE(result.fileRead);
        EXPECT_EQ(result.bytesStored, 0u);
        EXPECT_EQ(target.cellText(0), "FF");
        EXPECT_EQ(target.rowCount(), 2);
        EXPECT_EQ(pathLog.lines, std::vector<std::string>{UnreadableFileLine(path)});
    }
    EXPECT_EQ(UnreadableFileLine("/x/a.hex"), "Не удалось прочитать файл: \"/x/a.hex\"");
}

// The reader gives the same image however its text is cut into pieces.
TEST(HexReaderPieces, AnyCutGivesTheSameImage) {
    const std::string text = ":020000021000EC\r\n"
                             ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
                             "bad line\r\n" +
                             WithChecksum(":20002000" + std::string(64, 'C')) +
                             "\r\n:00000001FF\r\n:01005000426D";
    MemoryImage whole;
    IntelHexReader wholeReader(whole);
    wholeReader.feed(text);
    wholeReader.finish();
    for (std::size_t pieceSize = 1; pieceSize <= 7; ++pieceSize) {
        MemoryImage cut;
        IntelHexReader reader(cut);
        for (std::size_t at = 0; at < text.size(); at += pieceSize) {
            reader.feed(std::string_view(text).substr(at, pieceSize));
        }
        reader.finish();
        EXPECT_EQ(reader.result().badLines, 1u) << pieceSize;
        EXPECT_EQ(reader.result().bytesStored, wholeReader.result().bytesStored) << pieceSize;
        for (std::uint32_t address = 0x10000; address < 0x10060; ++address) {
            ASSERT_EQ(cut.cellText(address), whole.cellText(address)) << pieceSize << " " << address;
        }
    }
    EXPECT_EQ(whole.cellText(0x1003F), "CC");
    EXPECT_EQ(whole.cellText(0x10050), "42");
}

} // namespace
} // namespace strizh::images
