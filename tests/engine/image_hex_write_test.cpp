/*
 * Checks the Intel HEX text made from a memory image and how it reaches the disk. The first tests
 * call FormatIntelHex and compare whole records; one then saves, reloads and compares cell by
 * cell. The SaveFile tests go through SaveImageFile, which takes the size from the chip, returns a
 * status and reports the outcome in the log. They share a folder, an image and a log that are new
 * for each test. Tests that need lower rights or a file size limit fork, because such changes stay
 * with the process, and the verdict comes back as an exit code.
 */
#include "chips/ChipModel.h"
#include "image_test_files.h"
#include "images/ImageFileLines.h"
#include "images/ImageFiles.h"
#include "images/IntelHexReader.h"
#include "images/IntelHexWriter.h"
#include "support/Recorders.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace strizh::images {
namespace {

using chips::chipAt;
using testing::RecordingLog;
using testing::files::ReadFile;
using testing::files::SplitCrLfLines;
using testing::files::TempDir;
using testing::files::WriteFile;

// Positions passed to chipAt. The expected line counts depend on the chip behind each: kAtmega16
// must give 512 bytes of EEPROM (34 lines), kAtmega128 131072 bytes of flash (8195 lines) and
// kLm201 a 64-byte user page (6 lines).
constexpr int kAtmega16 = 1;
constexpr int kAtmega128 = 3;
constexpr int kLm201 = 5;

// Every data record's bytes, its count, offset, type and checksum included, add up to 0 mod 256.
void ExpectRecordChecksumsHold(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        ASSERT_EQ(line[0], ':');
        // A colon plus two digits per byte makes an odd length; an even one would leave the loop
        // below a single digit at the end.
        ASSERT_EQ(line.size() % 2, 1u) << line;
        unsigned sum = 0;
        // Starts after the colon and takes two digits a step. For :00000001FF the bytes 00, 00,
        // 00, 01 and FF add up to 0x100, which leaves 0.
        for (std::size_t i = 1; i < line.size(); i += 2) {
            sum += static_cast<unsigned>(std::stoul(line.substr(i, 2), nullptr, 16));
        }
        EXPECT_EQ(sum % 256, 0u) << line;
    }
}

TEST(HexWrite, EepromOfAtmega16FilledWithFf) {
    MemoryImage image;
    ResetImage(image, 512, "FF");
    const std::string text = FormatIntelHex(image, 512);
    ASSERT_TRUE(text.ends_with("\r\n"));
    const std::vector<std::string> lines = SplitCrLfLines(text);
    // 512 bytes at 16 per record give 32 data records; the segment record before them and the end
    // record after them make 34.
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0], ":020000020000FC");
    // The count 0x10 and sixteen bytes of 0xFF add up to 0x1000, so the checksum is 00. In the
    // next record the offset adds another 0x10, which turns it into f0.
    EXPECT_EQ(lines[1], ":10000000" + std::string(32, 'f') + "00");
    EXPECT_EQ(lines[2], ":10001000" + std::string(32, 'f') + "f0");
    EXPECT_EQ(lines[32], ":1001f000" + std::string(32, 'f') + "0f");
    EXPECT_EQ(lines[33], ":00000001FF");
    ExpectRecordChecksumsHold(lines);
    // Exactly CR LF after every record, and no bare LF.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 34);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 34);
}

TEST(HexWrite, DataRecordsAreLowerCaseWithTheirChecksum) {
    MemoryImage image;
    for (std::uint32_t address = 0; address < 16; ++address) {
        PutByte(image, address, static_cast<std::uint8_t>(address));
    }
    // Address 16 gives 0xB0 and address 31 gives 0xBF, so each byte of the second record has a
    // letter as its first digit and shows the case in use.
    for (std::uint32_t address = 16; address < 32; ++address) {
        PutByte(image, address, static_cast<std::uint8_t>(0xA0 + address));
    }
    const std::vector<std::string> lines = SplitCrLfLines(FormatIntelHex(image, 32));
    ASSERT_EQ(lines.size(), 4u);
    // 0x10 for the count plus 0x78 for the bytes 0 to 15 is 0x88, and 0x100 - 0x88 = 0x78.
    EXPECT_EQ(lines[1], ":10000000000102030405060708090a0b0c0d0e0f78");
    EXPECT_EQ(lines[2], ":10001000b0b1b2b3b4b5b6b7b8b9babbbcbdbebf68");
}

TEST(HexWrite, FlashOfAtmega128HasTheSecondSegmentRecord) {
    MemoryImage image;
    ResetImage(image, 131072, "FF");
    PutByte(image, 0x10000, 0x5A);
    const std::vector<std::string> lines = SplitCrLfLines(FormatIntelHex(image, 131072));
    // 8192 data records, one segment record for each 64 KiB half, and the end record.
    ASSERT_EQ(lines.size(), 8195u);
    EXPECT_EQ(lines[0], ":020000020000FC");
    EXPECT_EQ(lines[1].substr(0, 9), ":10000000");
    EXPECT_EQ(lines[4096].substr(0, 9), ":10fff000");
    // A record's offset has only 16 bits, so after offset fff0 a new segment is needed. Its value
    // 0x1000 is counted in units of 16 bytes, which gives the base 0x10000, and offsets start
    // again at 0000.
    EXPECT_EQ(lines[4097], ":020000021000EC");
    // The byte put at 0x10000 must open the first record of the second segment: 5a, then fifteen
    // ff.
    EXPECT_EQ(lines[4098], ":100000005a" + std::string(30, 'f') + "a5");
    EXPECT_EQ(lines[8194 - 1].substr(0, 9), ":10fff000");
    EXPECT_EQ(lines[8194], ":00000001FF");
    ExpectRecordChecksumsHold(lines);
}

TEST(HexWrite, UserPageOfLm201HasFourRecords) {
    MemoryImage image;
    const std::vector<std::string> lines =
        SplitCrLfLines(FormatIntelHex(image, ImageCapacity(ImageKind::Eeprom, chipAt(kLm201), true)));
    // Four data records between the segment and end records, the last one at offset 0x30, so the
    // capacity for this chip with the flag set is 64 bytes.
    ASSERT_EQ(lines.size(), 6u);
    // A never loaded image is written as zeros.
    EXPECT_EQ(lines[1], ":10000000" + std::string(32, '0') + "f0");
    EXPECT_EQ(lines[4].substr(0, 9), ":10003000");
}

TEST(HexWrite, CellsThatAreNoByteTextAreWrittenAsParsed) {
    MemoryImage image;
    // Each pair is a cell text and the two digits written for it. A bad first digit counts as 0
    // (G5 gives 05), a bad second one does not (5G gives 55), and the three-character ABC gives
    // 00.
    const std::pair<const char*, const char*> cases[] = {
        {"ABC", "00"}, {"G5", "05"}, {"5G", "55"}, {"zz", "00"}, {"a", "0a"}, {"", "00"}, {"ЖЖ", "00"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        image.setCellText(static_cast<std::uint32_t>(i), cases[i].first);
    }
    const std::string record = SplitCrLfLines(FormatIntelHex(image, 16))[1];
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Data starts at character 9, after the colon, two count digits, four offset digits and
        // two type digits. Case 2 is therefore read at character 13.
        EXPECT_EQ(record.substr(9 + 2 * i, 2), cases[i].second) << '"' << cases[i].first << '"';
    }
}

TEST(HexWrite, SavedFileLoadsBackToTheSameImage) {
    TempDir dir;
    const std::string source = dir.file("mixed.hex");
    // Mixed digit case in the source shows that the written file depends on the byte values and
    // not on how they were typed.
    WriteFile(source, ":10000000aBcDeF0123456789AbCdEf012345678970\r\n:0400100001020304E2\r\n");
    MemoryImage image;
    RecordingLog log;
    OpenImageFile(image, ImageKind::Flash, chipAt(kAtmega16), false, source, log);
    const std::string saved = dir.file("saved.hex");
    // WriteIntelHex returns something that tests true on failure, hence ASSERT_FALSE for a good
    // write.
    ASSERT_FALSE(WriteIntelHex(image, saved, 16384));
    const std::string text = ReadFile(saved);
    EXPECT_NE(text.find(":10000000abcdef0123456789abcdef0123456789"), std::string::npos);
    MemoryImage again;
    ResetImage(again, 16384, "00");
    EXPECT_TRUE(LoadIntelHex(again, saved, 16384, log).clean());
    for (std::uint32_t address = 0; address < 16384; ++address) {
        // Compares the cell texts and not the parsed bytes, so a cell that came back with other
        // letter case would fail too.
        ASSERT_EQ(again.cellText(address), image.cellText(address)) << address;
    }
}

// The image starts never loaded, so tests that do not fill it save zeros; their line counts depend
// on the chip alone.
class SaveFile : public ::testing::Test {
  protected:
    TempDir dir;
    MemoryImage image;
    RecordingLog log;
};

TEST_F(SaveFile, SavedLineNamesThePathInQuotes) {
    ResetImage(image, 512, "FF");
    image.setFileName("from.hex");
    const std::string path = dir.file("eeprom.hex");
    const SaveResult result = SaveImageFile(image, ImageKind::Eeprom, chipAt(kAtmega16), false, path, log);
    EXPECT_EQ(result.status, SaveStatus::Saved);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Информация сохранена в файл: \"" + path + "\""});
    EXPECT_EQ(SplitCrLfLines(ReadFile(path)).size(), 34u);
    // Saving must leave the image's own state alone: it keeps the name it had, not the path just
    // written, and still counts as empty although its cells were filled with FF.
    EXPECT_EQ(image.fileName(), "from.hex");
    EXPECT_TRUE(image.isEmpty());
    // The folder must hold the target alone; a temporary file left behind by the save would show
    // up here.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"eeprom.hex"});
}

// Both saves use one path. The second text is far shorter than the first, so any rest of the 8195
// lines would break the count of 6.
TEST_F(SaveFile, SizeFollowsTheChip) {
    const std::string path = dir.file("flash.hex");
    ASSERT_EQ(SaveImageFile(image, ImageKind::Flash, chipAt(kAtmega128), false, path, log).status,
              SaveStatus::Saved);
    EXPECT_EQ(SplitCrLfLines(ReadFile(path)).size(), 8195u);
    ASSERT_EQ(SaveImageFile(image, ImageKind::Eeprom, chipAt(kLm201), true, path, log).status,
              SaveStatus::Saved);
    EXPECT_EQ(SplitCrLfLines(ReadFile(path)).size(), 6u);
}

TEST_F(SaveFile, CancelledDialogLeavesTheLogAlone) {
    log.append("earlier line");
    // Both answers in this list must end as Cancelled. The log keeps its earlier line and is not
    // cleared, unlike after a failed save, where the failure line stands alone.
    for (const std::optional<std::string>& cancelled :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        const SaveResult result =
            SaveImageFile(image, ImageKind::Flash, chipAt(kAtmega16), false, cancelled, log);
        EXPECT_EQ(result.status, SaveStatus::Cancelled);
    }
    EXPECT_EQ(log.lines, std::vector<std::string>{"earlier line"});
    EXPECT_EQ(log.clears, 0);
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(SaveFile, ReplacesAnExistingFileKeepingItsPermissions) {
    const std::string path = dir.file("old.hex");
    WriteFile(path, "old contents");
    // A newly created file would take its mode from the process defaults, so 0640 survives only if
    // the save carries it over from the old file.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(SaveImageFile(image, ImageKind::Eeprom, chipAt(kAtmega16), false, path, log).status,
              SaveStatus::Saved);
    EXPECT_EQ(SplitCrLfLines(ReadFile(path)).size(), 34u);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and keeps the permission bits with setuid,
    // setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.hex"});
}

TEST_F(SaveFile, LongestFileNameStillSaves) {
    // 251 + 4 = 255 bytes, the usual limit for one name on Linux file systems. A temporary name
    // made by adding to the target's name would be too long to create.
    const std::string path = dir.file(std::string(251, 'n') + ".hex");
    ASSERT_EQ(SaveImageFile(image, ImageKind::Eeprom, chipAt(kAtmega16), false, path, log).status,
              SaveStatus::Saved);
    EXPECT_EQ(SplitCrLfLines(ReadFile(path)).size(), 34u);
    EXPECT_EQ(dir.entries().size(), 1u);
}

TEST_F(SaveFile, WritesThroughASymbolicLink) {
    const std::string real = dir.file("real.hex");
    const std::string link = dir.file("link.hex");
    WriteFile(real, "old contents");
    // Renaming a new file over the link would replace the link itself and leave real.hex with its
    // old contents, so the save has to reach the target behind it.
    std::filesystem::create_symlink(real, link);
    ASSERT_EQ(SaveImageFile(image, ImageKind::Eeprom, chipAt(kAtmega16), false, link, log).status,
              SaveStatus::Saved);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(SplitCrLfLines(ReadFile(real)).size(), 34u);
}

TEST_F(SaveFile, FailuresLeaveOneLineWithTheReasonAndNoTraces) {
    const std::string folder = dir.file("folder.hex");
    std::filesystem::create_directory(folder);
    // A missing parent folder, a directory and a device. The last two exist but are not regular
    // files, and must be refused before anything is put in their place.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.file("no such folder/a.hex"), "папка не существует"},
        {folder, "это не обычный файл"},
        {"/dev/null", "это не обычный файл"},
    };
    for (const auto& c : cases) {
        RecordingLog pathLog;
        // This line must be gone afterwards: a save that was really tried clears the log before it
        // reports.
        pathLog.append("earlier line");
        const SaveResult result =
            SaveImageFile(image, ImageKind::Flash, chipAt(kAtmega16), false, c.path, pathLog);
        EXPECT_EQ(result.status, SaveStatus::Failed) << c.path;
        EXPECT_TRUE(result.error) << c.path;
        EXPECT_EQ(pathLog.lines, std::vector<std::string>{"Не удалось сохранить файл: \"" + c.path + "\": " +
                                                          c.reason});
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"folder.hex"});
}

TEST(SaveFailureReason, NamesEachCauseInRussianAndAnyOtherByItsNumber) {
    // Several errno values share one text, such as EACCES and EPERM. EIO stands for the values
    // without a text of their own, which are reported by number.
    const struct {
        int error;
        std::string reason;
    } cases[] = {
        {ENOSPC, "на диске нет места"},
        {EDQUOT, "на диске нет места"},
        {EACCES, "нет прав на запись"},
        {EPERM, "нет прав на запись"},
        {ENOENT, "папка не существует"},
        {EROFS, "файловая система доступна только для чтения"},
        {EISDIR, "это не обычный файл"},
        {EFBIG, "файл слишком велик"},
        {EIO, "системная ошибка номер " + std::to_string(EIO)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SaveFailureReason({c.error, std::generic_category()}), c.reason) << c.error;
    }
}

// Runs `body` in a child process (as an ordinary user when the test runs as root, so that
// permissions bind) and reports whether it returned true.
bool InChild(const std::function<bool()>& body) {
    // The body returns a bool because gtest failures recorded in the child would be lost with it;
    // only the exit code crosses over.
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    // The child leaves through _exit, so it runs no destructors and no exit handlers and does not
    // go on with the parent's remaining tests.
    if (child == 0) {
        // The group has to change first, since after setuid the process no longer has the right to
        // change it. If either call fails, the body is not run and the code is 2.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(2);
        }
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    // True only for a normal exit with code 0. A body that returned false (1), rights that could
    // not be dropped (2) and death by a signal all count as false.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The temporary file cannot be created beside a writable file in a locked folder: the file itself
// is overwritten, in full. A file that is not writable either is refused for want of permission.
TEST_F(SaveFile, WritableFileInALockedFolderIsOverwrittenInPlace) {
    const std::filesystem::path folder = dir.path() / "locked";
    std::filesystem::create_directory(folder);
    const std::string writable = (folder / "old.hex").string();
    const std::string locked = (folder / "locked.hex").string();
    // The new text has 1470 bytes: 32 data lines of 45, a segment line of 17 and an end line of
    // 13, line ends included.
    WriteFile(writable, std::string(100000, 'x')); // longer than the new text: it must be cut
    WriteFile(locked, "old contents");
    namespace fs = std::filesystem;
    // The child may run as another user and must be able to pass through the parent folder to
    // reach the locked one.
    fs::permissions(dir.path(), fs::perms::all);
    // Read and enter, but no write bit for anyone: existing files can be opened, but no entry can
    // be created, renamed or removed.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(writable, fs::perms::all);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The child works on its own copy of the image and logs, so the log lines have to be compared
    // inside it. The files on disk are common to both and are checked by the parent afterwards.
    const bool asExpected = InChild([&] {
        RecordingLog childLog;
        const SaveResult saved =
            SaveImageFile(image, ImageKind::Eeprom, chipAt(kAtmega16), false, writable, childLog);
        RecordingLog refusedLog;
        const SaveResult refused =
            SaveImageFile(image, ImageKind::Eeprom, chipAt(kAtmega16), false, locked, refusedLog);
        return saved.status == SaveStatus::Saved &&
               childLog.lines == std::vector<std::string>{SavedLine(writable)} &&
               refused.status == SaveStatus::Failed &&
               refusedLog.lines == std::vector<std::string>{"Не удалось сохранить файл: \"" + locked +
                                                            "\": нет прав на запись"};
    });
    // Entries cannot be removed from a folder without write permission, so it is given back before
    // the checks and the end of the test.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_TRUE(asExpected);
    EXPECT_EQ(SplitCrLfLines(ReadFile(writable)).size(), 34u);
    EXPECT_EQ(ReadFile(locked), "old contents");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no fixed order, so the names are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"locked.hex", "old.hex"}));
}

// A write that fails half way (here: a file size limit, which binds root too) keeps the old file
// whole and removes the temporary one. Run in a child process so that the limit stays there.
TEST_F(SaveFile, FailedWriteKeepsTheOldFile) {
    const std::string path = dir.file("old.hex");
    WriteFile(path, "old contents");
    // Forks directly and keeps the user as it is, since the size limit needs no change of rights.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ would kill the child at the limit. When it is ignored, the write
        // fails with EFBIG, and that becomes the reason in the log.
        std::signal(SIGXFSZ, SIG_IGN);
        // 1000 bytes for both the soft and the hard limit. The 131072-byte flash needs 368687
        // bytes of text, so the write is bound to stop early.
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        RecordingLog childLog;
        const SaveResult result =
            SaveImageFile(image, ImageKind::Flash, chipAt(kAtmega128), false, path, childLog);
        const bool asExpected = result.status == SaveStatus::Failed &&
                                childLog.lines == std::vector<std::string>{"Не удалось сохранить файл: \"" + path +
                                                                           "\": файл слишком велик"};
        ::_exit(asExpected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only after a normal exit, so this is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(path), "old contents");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.hex"});
}

} // namespace
} // namespace strizh::images
