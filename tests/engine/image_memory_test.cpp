/*
 * Checks the image that sits between the HEX files and the chip: cells addressed by byte that hold
 * text, not numbers, in rows of 16. Text goes in through setCellText, fillCells or putByte and
 * comes out as text, as a parsed byte or as the address of the first invalid cell. The number of
 * rows, the row labels and the cell contents are separate state, and several tests change one and
 * check that the others stay. Storage ends at kAddressLimit; reads past it give empty text and
 * writes are refused.
 */
#include "images/HexText.h"
#include "images/MemoryImage.h"

#include <gtest/gtest.h>

namespace strizh::images {
namespace {

TEST(MemoryImage, FreshImageHas127UnlabelledEmptyRows) {
    const MemoryImage image;
    EXPECT_EQ(image.rowCount(), 127);
    EXPECT_EQ(image.labelledRows(), 0);
    // Rows are counted from 1, so row n starts at address (n - 1) * 16.
    EXPECT_EQ(image.rowLabel(1), "");
    EXPECT_TRUE(image.isEmpty());
    EXPECT_EQ(image.fileName(), "");
    EXPECT_EQ(FindInvalidCell(image), std::nullopt);
    // Reading needs no range check by the caller: kAddressLimit, the first address outside,
    // answers like an untouched cell.
    for (std::uint32_t address :
         {0u, 0x7Fu, 0x1FFFFu, MemoryImage::kAddressLimit - 1, MemoryImage::kAddressLimit}) {
        EXPECT_EQ(image.cellText(address), "");
        EXPECT_EQ(ByteAt(image, address), 0x00);
    }
}

TEST(MemoryImage, ResetLabelsAndFillsOnlyItsCapacity) {
    MemoryImage image;
    ResetImage(image, 16384, "FF");
    // The second, smaller reset covers rows 1 to 512 and must not touch what the first one left
    // beyond them.
    ResetImage(image, 8192, "00");
    // ResetImage labels and fills but does not set the row count, which stays at its initial 127;
    // SetExtent and LabelImage do change it.
    EXPECT_EQ(image.rowCount(), 127);
    EXPECT_EQ(image.rowLabel(1), "0x00000");
    // Row 512 starts at 511 * 16 = 0x1ff0.
    EXPECT_EQ(image.rowLabel(512), "0x01ff0");
    EXPECT_EQ(image.cellText(0), "00");
    EXPECT_EQ(image.cellText(8191), "00");
    // Rows beyond 512 keep their earlier labels and texts.
    EXPECT_EQ(image.rowLabel(513), "0x02000");
    EXPECT_EQ(image.rowLabel(1024), "0x03ff0");
    EXPECT_EQ(image.rowLabel(1025), "");
    EXPECT_EQ(image.cellText(8192), "FF");
    EXPECT_EQ(image.cellText(16383), "FF");
    EXPECT_EQ(image.cellText(16384), "");
}

TEST(MemoryImage, ResetReplacesLongTextsInsideItsCapacityOnly) {
    MemoryImage image;
    image.setCellText(5, "long text");
    image.setCellText(40, "other long text");
    // The reset covers addresses 0 to 31, so cell 5 is replaced and cell 40 is not.
    ResetImage(image, 32, "FF");
    EXPECT_EQ(image.cellText(5), "FF");
    EXPECT_EQ(image.cellText(40), "other long text");
}

TEST(MemoryImage, ShrinkingTheExtentKeepsText) {
    MemoryImage image;
    for (std::uint32_t address = 0; address < 131072; ++address) {
        PutByte(image, address, static_cast<std::uint8_t>(address * 7));
    }
    SetExtent(image, 131072);
    // The extent says only how many rows are in use. Going from 8192 rows to 1024 and back must
    // bring the same cells into view again.
    SetExtent(image, 16384);
    EXPECT_EQ(image.rowCount(), 1024);
    SetExtent(image, 131072);
    EXPECT_EQ(image.rowCount(), 8192);
    // Starts at the first address the smaller extent left out. As 97 is one more than a multiple
    // of 16, the samples move through the columns of the rows.
    for (std::uint32_t address = 1024 * 16; address < 131072; address += 97) {
        EXPECT_EQ(ByteAt(image, address), static_cast<std::uint8_t>(address * 7));
    }
}

TEST(MemoryImage, ExtentIsWholeRows) {
    MemoryImage image;
    // 100 / 16 gives 6 whole rows; the 4 bytes left over do not open a seventh. A negative size
    // gives no rows.
    SetExtent(image, 100);
    EXPECT_EQ(image.rowCount(), 6);
    SetExtent(image, -16);
    EXPECT_EQ(image.rowCount(), 0);
    // Unlike ResetImage, LabelImage sets the row count along with the labels: 64 bytes make 4
    // rows, and row 5 stays without a label.
    LabelImage(image, 64);
    EXPECT_EQ(image.rowCount(), 4);
    EXPECT_EQ(image.rowLabel(4), "0x00030");
    EXPECT_EQ(image.rowLabel(5), "");
}

TEST(MemoryImage, CellsKeepAnyTextUnchanged) {
    MemoryImage image;
    for (const char* text : {"", "a", "0f", "zz", "ABC", "1 ", "ЖЖ", "a much longer text than a byte"}) {
        ASSERT_TRUE(image.setCellText(0x123, text));
        EXPECT_EQ(image.cellText(0x123), text);
    }
    // A short text after a long one must replace it entirely, whether it comes from PutByte or
    // from setCellText.
    image.setCellText(0x123, "long one");
    PutByte(image, 0x123, 0xA5);
    EXPECT_EQ(image.cellText(0x123), "A5");
    image.setCellText(0x124, "another long one");
    image.setCellText(0x124, "1");
    EXPECT_EQ(image.cellText(0x124), "1");
}

TEST(MemoryImage, ByteAtParsesTheCellText) {
    MemoryImage image;
    const std::pair<const char*, std::uint8_t> cases[] = {
        {"", 0x00}, {"7", 0x07}, {"aB", 0xAB}, {"ff", 0xFF}, {"G5", 0x05}, {"5G", 0x55}, {"ABC", 0x00},
    };
    for (const auto& [text, value] : cases) {
        image.setCellText(9, text);
        EXPECT_EQ(ByteAt(image, 9), value) << '"' << text << '"';
    }
    // Each of the 256 values must survive the way into text and back.
    for (int b = 0; b < 256; ++b) {
        PutByte(image, 300, static_cast<std::uint8_t>(b));
        EXPECT_EQ(ByteAt(image, 300), b);
    }
    PutByte(image, 301, 0x0A);
    // PutByte stores two upper-case digits with the leading zero, whereas the HEX files are
    // written in lower case.
    EXPECT_EQ(image.cellText(301), "0A");
}

// The image reads its cells on their own characters; it must agree with ParseHexByte and
// IsHexByteText for every text of up to two characters.
TEST(MemoryImage, CellReadingAgreesWithTheHexTextConversions) {
    MemoryImage image;
    // The list gets 1 + 256 + 65536 = 65793 texts, and the text at index i goes into the cell at
    // address i.
    std::vector<std::string> texts = {""};
    for (int a = 0; a < 256; ++a) {
        texts.emplace_back(1, static_cast<char>(a));
        for (int b = 0; b < 256; ++b) {
            // Built from separate characters and not from a C string, so a zero byte stays part of
            // the text.
            texts.push_back({static_cast<char>(a), static_cast<char>(b)});
        }
    }
    // The size of this vector tells copyBytes how many cells to read, which checks the bulk path
    // against the same texts as ByteAt.
    std::vector<std::uint8_t> bytes(texts.size());
    for (std::uint32_t address = 0; address < texts.size(); ++address) {
        image.setCellText(address, texts[address]);
    }
    image.copyBytes(0, bytes);
    for (std::uint32_t address = 0; address < texts.size(); ++address) {
        const std::string& text = texts[address];
        ASSERT_EQ(ByteAt(image, address), ParseHexByte(text)) << address;
        ASSERT_EQ(bytes[address], ParseHexByte(text)) << address;
        // The end address is exclusive, so this range holds just the one cell.
        ASSERT_EQ(image.findInvalidCell(address, address + 1).has_value(), !IsHexByteText(text)) << address;
    }
}

TEST(MemoryImage, FindInvalidCellFindsTextsThatAreNoByte) {
    // The Cyrillic letter takes two bytes in UTF-8, so it has the length of a byte text but no hex
    // digits. A trailing blank is invalid too.
    for (const char* text : {"ABC", "G1", "1 ", "zz", "Ж"}) {
        MemoryImage image;
        ResetImage(image, 8192, "FF");
        image.setCellText(0x1A3, text);
        EXPECT_EQ(FindInvalidCell(image), std::optional<std::uint32_t>(0x1A3)) << '"' << text << '"';
    }
    // Empty cells and single digits count as valid, so an image that was never filled has nothing
    // to report.
    for (const char* text : {"", "a", "0f", "F"}) {
        MemoryImage image;
        image.setCellText(0x1A3, text);
        EXPECT_EQ(FindInvalidCell(image), std::nullopt) << '"' << text << '"';
    }
}

TEST(MemoryImage, FindInvalidCellReturnsTheLowestAddress) {
    MemoryImage image;
    // The higher address is set first, so the result must follow the address and not the order in
    // which the cells were written.
    image.setCellText(0x20, "xx");
    image.setCellText(0x1F, "a long bad text");
    EXPECT_EQ(FindInvalidCell(image), std::optional<std::uint32_t>(0x1F));
}

TEST(MemoryImage, FindInvalidCellRunsOneRowPastTheExtent) {
    MemoryImage image;
    // One row in use means the search covers two, 0x00 to 0x1F; 0x20 is the first address it
    // leaves out.
    SetExtent(image, 16);
    image.setCellText(0x20, "xx");
    EXPECT_EQ(FindInvalidCell(image), std::nullopt);
    image.setCellText(0x1F, "xx");
    EXPECT_EQ(FindInvalidCell(image), std::optional<std::uint32_t>(0x1F));

    // Also at the largest extent, where the extra row lies past what an image holds.
    SetExtent(image, static_cast<int>(MemoryImage::kAddressLimit));
    // Both bad texts now lie inside the extent and would be found first, so they are cleared
    // before the last cell is tested.
    image.setCellText(0x1F, "");
    image.setCellText(0x20, "");
    image.setCellText(MemoryImage::kAddressLimit - 1, "q");
    EXPECT_EQ(FindInvalidCell(image), std::optional<std::uint32_t>(MemoryImage::kAddressLimit - 1));
}

TEST(MemoryImage, NothingIsStoredFrom16MiBOn) {
    MemoryImage image;
    EXPECT_TRUE(image.putByte(MemoryImage::kAddressLimit - 1, 0x12));
    EXPECT_FALSE(image.putByte(MemoryImage::kAddressLimit, 0x34));
    EXPECT_FALSE(image.setCellText(0xFFFFFFFF, "56"));
    EXPECT_EQ(image.cellText(MemoryImage::kAddressLimit - 1), "12");
    EXPECT_EQ(image.cellText(MemoryImage::kAddressLimit), "");
    // Only two of the 100 cells lie below the limit; the fill stops there.
    image.fillCells(MemoryImage::kAddressLimit - 2, 100, "EE");
    EXPECT_EQ(image.cellText(MemoryImage::kAddressLimit - 1), "EE");
}

TEST(MemoryImage, CopiesAreIndependent) {
    MemoryImage image;
    image.setCellText(3, "a long text");
    PutByte(image, 4, 0x44);
    image.setFileName("a.hex");
    // Long texts, short texts and the file name must all be copied by value, so changes to the
    // copy do not show in the original.
    MemoryImage copy = image;
    PutByte(copy, 4, 0x55);
    copy.setCellText(3, "1");
    EXPECT_EQ(image.cellText(3), "a long text");
    EXPECT_EQ(image.cellText(4), "44");
    EXPECT_EQ(copy.cellText(3), "1");
    EXPECT_EQ(copy.fileName(), "a.hex");
}

TEST(MemoryImage, TextsOfLabelsAndErrorLines) {
    // Labels are padded to five digits and grow when an address needs six; the error line uses no
    // padding.
    EXPECT_EQ(RowLabelText(0), "0x00000");
    EXPECT_EQ(RowLabelText(0x1FF0), "0x01ff0");
    EXPECT_EQ(RowLabelText(0x1FFF0), "0x1fff0");
    EXPECT_EQ(RowLabelText(0x100000), "0x100000");
    EXPECT_EQ(InvalidCellLine(0x1A3), "Ошибка в HEX-массиве по адресу: 1a3h");
    EXPECT_EQ(InvalidCellLine(0), "Ошибка в HEX-массиве по адресу: 0h");
}

} // namespace
} // namespace strizh::images
