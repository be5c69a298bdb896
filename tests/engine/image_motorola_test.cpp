// Motorola S-records: every record checked, bad lines named in the log, the smallest address form
// when writing, and round trips with srec_cat for 16-, 24- and 32-bit addresses.
#include "image_test_files.h"
#include "images/HexText.h"
#include "images/ImageFileLines.h"
#include "images/ImageFiles.h"
#include "images/SrecReader.h"
#include "images/SrecWriter.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

namespace strizh::images {
namespace {

using testing::RecordingLog;
using testing::files::Quote;
using testing::files::RunCommand;
using testing::files::TempDir;

// A good record before and after the one under test: S1 0000 01 02 03, S1 0010 AA.
constexpr std::string_view kBefore = "S0090000535452495A4812\r\nS1060000010203F3\r\n";
// The last two digits are the complement of the sum of the count, address and data: 04 + 00 + 10 +
// AA = BE, which gives 41.
constexpr std::string_view kAfter = "S1040010AA41\r\nS9030000FC\r\n";

// One faulty line with the exact reason the reader must give; name only labels the case in failure
// messages.
struct BadRecord {
    std::string_view name;
    std::string_view record;
    std::string_view reason;
};

TEST(SrecReader, EveryBadRecordIsOneNamedLineAndStoresNothing) {
    // Where the fault is not the checksum, it can still be correct, as in S5030005F7: 03 + 00 + 05
    // = 08 gives F7, so only the wrong count is left to report. Positions in a line count from 1,
    // which makes the X the tenth character.
    const BadRecord cases[] = {
        {"checksum", "S1050020BBCC00", "неверная контрольная сумма"},
        {"count record of another count", "S5030005F7",
         "число записей 5 не совпадает с числом записей данных 1"},
        {"count longer than the line", "S1070020BBCC52",
         "число байтов записи (7) не совпадает с длиной строки"},
        {"odd length", "S1050020BBCC5", "неверная длина записи"},
        {"not a hex digit", "S1050020BXCC52", "не шестнадцатеричная цифра в позиции 10"},
        {"reserved type S4", "S4050020BBCC52", "неизвестный тип записи"},
        {"not a record", ":050020BBCC52", "строка не является S-записью"},
        {"data in an end record", "S9040000AA51", "в завершающей записи лишние байты"},
    };
    for (const BadRecord& bad : cases) {
        MemoryImage image;
        SrecReader reader(image);
        reader.feed(std::string(kBefore) + std::string(bad.record) + "\r\n" + std::string(kAfter));
        reader.finish();
        EXPECT_EQ(reader.result().badLines, 1u) << bad.name;
        ASSERT_EQ(reader.badLines().size(), 1u) << bad.name;
        EXPECT_EQ(reader.badLines()[0].number, 3u) << bad.name;
        EXPECT_EQ(reader.badLines()[0].reason, bad.reason) << bad.name;
        // The good records around it are stored, the bad one is not.
        EXPECT_EQ(reader.result().bytesStored, 4u) << bad.name;
        EXPECT_EQ(image.cellText(0x20), "") << bad.name;
        EXPECT_EQ(image.cellText(0x02), "03") << bad.name;
        EXPECT_EQ(image.cellText(0x10), "AA") << bad.name;
    }
}

TEST(SrecReader, RightCountsLowerCaseBlankLinesAndLineEndsAreFine) {
    MemoryImage image;
    SrecReader reader(image);
    // An S6 after the S5; lower-case digits; blank lines, LF and trailing blanks; no final line end.
    reader.feed("s1060000010203f3\n\nS5030001FB  \r\nS1040010AA41\nS60400000");
    reader.feed("2F9\r\nS9030000FC");
    // The last record has no line end, so it is complete only once finish is called.
    reader.finish();
    // The message is evaluated only when the check fails, so badLines()[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(reader.result().badLines == 0) << reader.badLines()[0].reason;
    EXPECT_EQ(reader.result().bytesStored, 4u);
}

// Records that repeat bytes are fine; the lowest address two records give different bytes is named.
TEST(SrecReader, RecordsThatDisagreeOnAnAddressAreNamed) {
    TempDir dir;
    // The second case writes 02 and FF from address 1. Address 1 already holds 02, so address 2,
    // with 03 against FF, is the first conflict; swapping the records gives the same answer.
    const struct {
        std::string text;
        std::optional<std::uint64_t> conflict;
    } cases[] = {
        {"S1060000010203F3\nS10500010203F4\n", std::nullopt},
        {"S1060000010203F3\nS105000102FFF8\n", 2},
        {"S105000102FFF8\nS1060000010203F3\n", 2},
        {"S1060000010203F3\nS20500000002F8\n", 0}, // the same address in the 24-bit form
    };
    for (const auto& c : cases) {
        testing::files::WriteFile(dir.file("overlap.s19"), c.text);
        MemoryImage image;
        RecordingLog log;
        const LoadResult result = LoadSrec(image, dir.file("overlap.s19"), 8192, log);
        // A conflict does not make a line bad: the records are valid by themselves, and the
        // disagreement is reported separately in firstConflict.
        EXPECT_EQ(result.badLines, 0u) << c.text;
        EXPECT_EQ(result.firstConflict, c.conflict) << c.text;
        EXPECT_EQ(log.lines, c.conflict ? std::vector<std::string>{ConflictingRecordsLine(*c.conflict)}
                                        : std::vector<std::string>{})
            << c.text;
    }
}

TEST(SrecReader, LoadLogsEachBadLineAndCountsThoseBeyondTen) {
    TempDir dir;
    std::string text(kBefore);
    for (int i = 0; i < 12; ++i) {
        text += "S1050020BBCC00\r\n";
    }
    text += kAfter;
    testing::files::WriteFile(dir.file("bad.s19"), text);
    MemoryImage image;
    RecordingLog log;
    const LoadResult result = LoadSrec(image, dir.file("bad.s19"), 512, log);
    EXPECT_EQ(result.badLines, 12u);
    ASSERT_EQ(log.lines.size(), 11u);
    EXPECT_EQ(log.lines[0], "Ошибка в строке 3 файла S-записей: неверная контрольная сумма");
    EXPECT_EQ(log.lines[9], "Ошибка в строке 12 файла S-записей: неверная контрольная сумма");
    EXPECT_EQ(log.lines[10], "Всего строк с ошибками: 12");
}

TEST(SrecWriter, WritesHeaderDataCountAndEndInTheSmallestForm) {
    // Three data bytes make one S1 record. Its count 06 covers two address bytes, three data bytes
    // and the checksum, and the S5 after it counts that one record.
    EXPECT_EQ(FormatSrec(std::vector<std::uint8_t>{1, 2, 3}),
              "S0090000535452495A4812\r\nS1060000010203F3\r\nS5030001FB\r\nS9030000FC\r\n");
    // The last address decides the form: 0xFFFF still fits 16 bits, 0x10000 needs 24, 0x1000000 32.
    const struct {
        std::uint32_t first;
        std::size_t size;
        std::string_view data;
        std::string_view end;
    } forms[] = {
        {0x0, 0x10000, "S1", "S9"},
        {0x0, 0x10001, "S2", "S8"},
        {0xFFFFF0, 0x10, "S2", "S8"},
        {0xFFFFF0, 0x11, "S3", "S7"},
    };
    for (const auto& form : forms) {
        // The last address is first + size - 1: 0xFFFFF0 + 0x10 ends at 0xFFFFFF and stays with
        // S2, while one byte more reaches 0x1000000 and needs S3. The end record changes along
        // with the data type.
        const std::vector<std::uint8_t> bytes(form.size, 0x5A);
        const std::vector<std::string> lines = testing::files::SplitCrLfLines(FormatSrec(bytes, form.first));
        EXPECT_EQ(lines[1].substr(0, 2), form.data) << form.first << "+" << form.size;
        EXPECT_EQ(lines.back().substr(0, 2), form.end) << form.first << "+" << form.size;
        // Data records rounded up, plus header, count and end. For 0x10001 bytes that is 4097 + 3
        // = 4100 lines.
        EXPECT_EQ(lines.size(), (form.size + 15) / 16 + 3);
    }
    // More than 65535 records are counted by S6.
    const std::vector<std::string> many =
        testing::files::SplitCrLfLines(FormatSrec(std::vector<std::uint8_t>(0x100010, 0)));
    // 0x100010 bytes make 65537 records, 0x10001, which no longer fits the 16-bit count of an S5.
    // The count record stands just before the end record.
    EXPECT_EQ(many[many.size() - 2], "S604010001F9");
}

TEST(SrecFiles, SaveWritesSrecordsByExtensionAndTheOpenReadsThemBack) {
    TempDir dir;
    const chips::ChipModel& chip = chips::chipAt(3); // ATmega128: 128 KiB needs 24-bit addresses
    const std::string bytes = testing::files::RandomBytes(131072, 7);
    MemoryImage image;
    for (std::uint32_t address = 0; address < bytes.size(); ++address) {
        // A char may be signed, so the cast keeps bytes from 0x80 up as their unsigned value.
        image.putByte(address, static_cast<std::uint8_t>(bytes[address]));
    }
    // The extension alone selects S-records when saving, and FLASH.MOT shows that its letter case
    // does not matter.
    for (const char* name : {"flash.s28", "FLASH.MOT", "flash.srec"}) {
        RecordingLog log;
        const SaveResult saved = SaveImageFile(image, ImageKind::Flash, chip, false, dir.file(name), log);
        ASSERT_EQ(saved.status, SaveStatus::Saved) << name;
        EXPECT_TRUE(testing::files::ReadFile(dir.file(name)).starts_with("S0")) << name;
        MemoryImage back;
        const OpenResult opened = OpenImageFile(back, ImageKind::Flash, chip, false, dir.file(name), log);
        EXPECT_EQ(opened.format, ImageFileFormat::Srec) << name;
        EXPECT_TRUE(opened.load.clean()) << name;
        // The save put its own line into this same log, so an empty log also shows that opening
        // cleared it.
        EXPECT_TRUE(log.lines.empty()) << name;
        // Every 97th address is compared, 1352 cells spread over the 128 KiB.
        for (std::uint32_t address = 0; address < bytes.size(); address += 97) {
            ASSERT_EQ(back.cellText(address), image.cellText(address)) << name << " at " << address;
        }
    }
}

// The parameter is the number of address bytes in a data record: 2, 3 or 4 for S1, S2 or S3.
class SrecCatSrecords : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a machine without the tool reports
        // skipped tests and not failures.
        if (!testing::files::SrecCatAvailable()) {
            GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
        }
    }
    TempDir dir;
};

// Where data of each address width sits: below 64 KiB, below 16 MiB, and (for our writer) past it.
std::uint32_t PlaceFor(int addressBytes, bool ours) {
    // The tests use 5000 bytes, which must stay within the address width: from 0x100 they end at
    // 5255, well below 64 KiB. The place for 3 bytes lies above 0xFFFF, so S1 cannot reach it.
    switch (addressBytes) {
    case 2:
        return 0x100;
    case 3:
        return 0x01F000;
    default:
        return ours ? 0x12345670 : 0x2000; // an image holds 16 MiB: srec_cat's S3 stays below
    }
}

TEST_P(SrecCatSrecords, SrecCatReadsWhatWeWrite) {
    const int addressBytes = GetParam();
    const std::string bytes = testing::files::RandomBytes(5000, static_cast<std::uint32_t>(addressBytes));
    const std::uint32_t first = PlaceFor(addressBytes, true);
    const std::string ours = dir.file("ours.srec");
    testing::files::WriteFile(
        ours,
        FormatSrec(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), first));
    EXPECT_EQ(testing::files::SplitCrLfLines(testing::files::ReadFile(ours))[1][1], "0123"[addressBytes - 1])
        << "the first data record is S1, S2 or S3";
    const std::string bin = dir.file("peer.bin");
    // The negative offset moves the data back to address 0. A binary file has no addresses, so the
    // data would otherwise follow a gap as long as the start address.
    ASSERT_TRUE(RunCommand("srec_cat " + Quote(ours) + " -motorola -offset -" + std::to_string(first) +
                           " -o " + Quote(bin) + " -binary"));
    // The comparison is made inside EXPECT_TRUE, so a mismatch prints this message and not two
    // strings of 5000 bytes.
    EXPECT_TRUE(testing::files::ReadFile(bin) == bytes) << "srec_cat read other bytes";
}

TEST_P(SrecCatSrecords, WeReadWhatSrecCatWrites) {
    const int addressBytes = GetParam();
    const std::string bytes =
        testing::files::RandomBytes(5000, static_cast<std::uint32_t>(addressBytes) + 10);
    const std::uint32_t first = PlaceFor(addressBytes, false);
    const std::string bin = dir.file("data.bin");
    testing::files::WriteFile(bin, bytes);
    // The tool's default layout, long records, and a file without header, count and end records.
    // With four address bytes, 250 data bytes and the checksum make 255, the largest count one
    // byte can hold.
    for (const std::string options : {"", " -obs=250", " -data-only"}) {
        const std::string peer = dir.file("peer.s37");
        ASSERT_TRUE(RunCommand("srec_cat " + Quote(bin) + " -binary -offset " + std::to_string(first) +
                               " -o " + Quote(peer) +
                               " -motorola -address-length=" + std::to_string(addressBytes) + options));
        MemoryImage image;
        RecordingLog log;
        // With 3 address bytes the data runs from 0x1F000 to 0x20387, past the 131072 given here.
        // The result must still be clean with all 5000 bytes stored, so this size does not cut off
        // the load.
        const LoadResult result = LoadSrec(image, peer, 131072, log);
        EXPECT_TRUE(result.clean()) << options;
        EXPECT_TRUE(log.lines.empty()) << options;
        EXPECT_EQ(result.bytesStored, bytes.size()) << options;
        for (std::uint32_t i = 0; i < bytes.size(); ++i) {
            // Cells hold text, so the expected byte is formatted the same way before it is
            // compared.
            ASSERT_EQ(image.cellText(first + i), FormatHexByte(static_cast<std::uint8_t>(bytes[i])))
                << options << " at " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AddressBytes, SrecCatSrecords, ::testing::Values(2, 3, 4));

} // namespace
} // namespace strizh::images
