// Round trips with srec_cat, an independent reader and writer of Intel HEX.
#include "image_test_files.h"
#include "images/HexText.h"
#include "images/IntelHexReader.h"
#include "images/IntelHexWriter.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

namespace strizh::images {
namespace {

using testing::RecordingLog;
using testing::files::Quote;
using testing::files::RunCommand;
using testing::files::TempDir;

// The parameter is the number of data bytes in the round trip.
class SrecCatRoundTrip : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (!testing::files::SrecCatAvailable()) {
            // A skip in SetUp keeps the test body from running, so a machine without the tool
            // reports skipped tests, not failed ones.
            GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
        }
    }
    TempDir dir;
};

// Every file the save writes reads back in srec_cat (which tests the checksums) to the same bytes.
TEST_P(SrecCatRoundTrip, SrecCatReadsWhatWeWrite) {
    const int size = GetParam();
    // Seeding with the size gives the same bytes on each run, so a failure can be repeated.
    const std::string bytes =
        testing::files::RandomBytes(static_cast<std::size_t>(size), static_cast<std::uint32_t>(size));
    MemoryImage image;
    for (int address = 0; address < size; ++address) {
        PutByte(image, static_cast<std::uint32_t>(address), static_cast<std::uint8_t>(bytes[address]));
    }
    const std::string hex = dir.file("ours.hex");
    const std::string bin = dir.file("peer.bin");
    // The writer's result converts to false on success.
    ASSERT_FALSE(WriteIntelHex(image, hex, size));
    ASSERT_TRUE(RunCommand("srec_cat " + Quote(hex) + " -intel -o " + Quote(bin) + " -binary"));
    // Compares inside EXPECT_TRUE so that a mismatch does not print up to 131072 raw bytes, as
    // EXPECT_EQ would.
    EXPECT_TRUE(testing::files::ReadFile(bin) == bytes)
        << "srec_cat read other bytes from our file of " << size;
}

// Files srec_cat writes (32-byte records and type 04 by default, 16-byte records, type 02 segments,
// a start address record) load to the same image.
TEST_P(SrecCatRoundTrip, WeReadWhatSrecCatWrites) {
    const int size = GetParam();
    // The seed differs by one from the other test, so the two directions work on different data.
    const std::string bytes =
        testing::files::RandomBytes(static_cast<std::size_t>(size), static_cast<std::uint32_t>(size) + 1);
    const std::string bin = dir.file("data.bin");
    testing::files::WriteFile(bin, bytes);
    // The second value is where the data should begin. It is 0 for the start address variant too,
    // since 0x1234 there names where execution begins and must not move the data.
    const std::pair<const char*, std::uint32_t> variants[] = {
        {"", 0},         {"-obs=16", 0}, {"-address-length=3", 0}, {"-execution-start-address=0x1234", 0},
        {"-obs=255", 0},
    };
    for (const auto& [options, start] : variants) {
        const std::string hex = dir.file("peer.hex");
        ASSERT_TRUE(
            RunCommand("srec_cat " + Quote(bin) + " -binary -o " + Quote(hex) + " -intel " + options));
        // A new image for each variant, so bytes left by the one before cannot hide a record that
        // was missed.
        MemoryImage image;
        RecordingLog log;
        const LoadResult result = LoadIntelHex(image, hex, size, log);
        EXPECT_TRUE(result.clean()) << options;
        EXPECT_EQ(result.bytesStored, static_cast<std::size_t>(size)) << options;
        EXPECT_TRUE(log.lines.empty()) << options;
        for (int address = 0; address < size; ++address) {
            ASSERT_EQ(image.cellText(start + static_cast<std::uint32_t>(address)),
                      FormatHexByte(static_cast<std::uint8_t>(bytes[address])))
                << options << " at " << address;
        }
        // Nothing has reset this image, so the cell after the last byte has no text unless the
        // load stored too much.
        EXPECT_EQ(image.cellText(start + static_cast<std::uint32_t>(size)), "") << options;
    }
}

// 70000 and 131072 exceed the 65536 bytes that a record's 16-bit address can reach, so these sizes
// need extended address records. 70000 also ends in a half-filled 32-byte record.
INSTANTIATE_TEST_SUITE_P(Sizes, SrecCatRoundTrip, ::testing::Values(64, 512, 4096, 70000, 131072));

// Data placed high by srec_cat (type 04 above 64 KiB, far past any chip) lands at its address.
TEST(SrecCatOffsets, HighAddressesLoadWhereSrecCatPutThem) {
    if (!testing::files::SrecCatAvailable()) {
        GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
    }
    TempDir dir;
    const std::string bytes = testing::files::RandomBytes(300, 99);
    const std::string bin = dir.file("data.bin");
    testing::files::WriteFile(bin, bytes);
    // From 0x1FFF0 the 300 bytes cross a 64 KiB boundary, 16 below 0x20000 and 284 above, so the
    // upper address changes in the middle of the data.
    for (const std::uint32_t offset : {0x1FFF0u, 0x123450u, 0xFFFE00u}) {
        const std::string hex = dir.file("high.hex");
        ASSERT_TRUE(RunCommand("srec_cat " + Quote(bin) + " -binary -offset " + std::to_string(offset) +
                               " -o " + Quote(hex) + " -intel"));
        MemoryImage image;
        RecordingLog log;
        const LoadResult result = LoadIntelHex(image, hex, 131072, log);
        // Data beyond the capacity of 131072 passed to the load does not make it unclean.
        EXPECT_TRUE(result.clean()) << offset;
        for (std::uint32_t i = 0; i < bytes.size(); ++i) {
            ASSERT_EQ(image.cellText(offset + i), FormatHexByte(static_cast<std::uint8_t>(bytes[i])))
                << offset;
        }
    }
}

} // namespace
} // namespace strizh::images
