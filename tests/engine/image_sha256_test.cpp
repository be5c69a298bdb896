/*
 * Checks SHA-256 against known sums, first in one call and then fed in pieces, and then checks
 * that the file readers report the sum of the raw bytes of their file. The reader tests take
 * Sha256Hex as their reference, so they mean something only while the known sums hold.
 */
#include "chips/ChipModel.h"
#include "image_test_files.h"
#include "images/ElfReader.h"
#include "images/ImageFiles.h"
#include "images/Sha256.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

namespace strizh::images {
namespace {

using testing::RecordingLog;
using testing::files::TempDir;
using testing::files::WriteFile;

// The sum is in lower-case hexadecimal, and the comparison is exact.
struct Vector {
    std::string input;
    std::string sum;
};

// FIPS 180-4 examples, plus the lengths around the padding boundary, where a sum goes wrong first.
TEST(Sha256, StandardVectors) {
    // Padding adds one marker byte and an 8-byte length to 64-byte blocks. So 55 bytes just fill
    // one block (55 + 1 + 8 = 64), 56 need a second one, and 64 leave a block of padding alone.
    const std::vector<Vector> vectors = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrstno"
         "pqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Vector& vector : vectors) {
        EXPECT_EQ(Sha256Hex(vector.input), vector.sum) << vector.input.size() << " bytes";
    }
}

TEST(Sha256, MillionAFedInUnevenPieces) {
    Sha256 sum;
    // 997 is 15 * 64 + 37, so pieces end at changing places within a block and the unfinished part
    // must carry over between updates.
    const std::string piece(997, 'a');
    std::size_t left = 1000000;
    while (left > 0) {
        // After 1003 full pieces 9 bytes are left, which the last round takes.
        const std::size_t take = std::min(left, piece.size());
        sum.update(std::string_view(piece).substr(0, take));
        left -= take;
    }
    EXPECT_EQ(sum.finishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Every reader hashes exactly the bytes it loaded, whatever the format.
TEST(Sha256, EveryReaderSumsTheFileItLoaded) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"prog.hex", ":0400100001020304E2\r\n:00000001FF\r\n"},
        {"prog.bin", std::string("\x01\x02\x00\xFF", 4)},
        {"prog.srec", "S107001001020304DE\nS9030000FC\n"},
    };
    for (const auto& [name, text] : files) {
        const std::string path = dir.file(name);
        WriteFile(path, text);
        MemoryImage image;
        RecordingLog log;
        const OpenResult opened = OpenImageFileAs(image, ImageKind::Flash, chips::chipAt(0), false, path,
                                                  ContentFormat(ImageKind::Flash, path), log);
        EXPECT_TRUE(opened.load.fileRead) << name;
        // The sum covers the text as stored, with record marks, checksums and line ends, not the
        // decoded data.
        EXPECT_EQ(opened.load.sha256, Sha256Hex(text)) << name;
    }
    const std::string elf = std::string(STRIZH_TEST_DATA) + "/firmware/whole-chip-atmega16.elf";
    std::ifstream file(elf, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that did not open gives an empty string; stop here rather than compare with the sum
    // of no bytes.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(ReadElfFile(elf).sha256, Sha256Hex(bytes));
}

TEST(Sha256, NoSumForAFileThatCouldNotBeRead) {
    MemoryImage image;
    RecordingLog log;
    const OpenResult opened = OpenImageFileAs(image, ImageKind::Flash, chips::chipAt(0), false,
                                              "/nonexistent/prog.hex", ImageFileFormat::IntelHex, log);
    EXPECT_FALSE(opened.load.fileRead);
    // An empty string, not the sum of zero bytes, so an unreadable file differs from an empty one.
    EXPECT_TRUE(opened.load.sha256.empty());
}

} // namespace
} // namespace strizh::images
