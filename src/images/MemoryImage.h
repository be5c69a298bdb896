#pragma once

#include "images/AddressRanges.h"
#include "images/ElfTarget.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strizh::images {

// One memory as the operator sees it: a text per byte address, sixteen cells to a row.
//
// A cell holds text, not a byte: operations store two upper-case digits, the editor stores
// whatever was typed. Addresses never written hold the empty text. The extent (rowCount rows)
// only limits what is shown and checked; text outside it is kept.
//
// Storage: cells live in fixed-size chunks that are allocated on the first write into them,
// each cell holding up to two characters in place. The rare longer text (typed by the operator)
// goes to a side map. Addresses from kAddressLimit on are never stored.
class MemoryImage {
  public:
    static constexpr std::uint32_t kAddressLimit = 0x1000000; // 16 MiB
    static constexpr int kBytesPerRow = 16;
    static constexpr int kInitialRowCount = 127;
    static constexpr int kMaxRowCount = static_cast<int>(kAddressLimit / kBytesPerRow);

    MemoryImage();
    ~MemoryImage();
    MemoryImage(const MemoryImage& other);
    MemoryImage& operator=(const MemoryImage& other);
    MemoryImage(MemoryImage&&) noexcept;
    MemoryImage& operator=(MemoryImage&&) noexcept;

    // The view stays valid until this cell, or the image, is next changed.
    [[nodiscard]] std::string_view cellText(std::uint32_t address) const;
    // Stores the text unchanged. Returns false, storing nothing, for an address at or past kAddressLimit.
    bool setCellText(std::uint32_t address, std::string_view text);
    // Sets `count` cells from `first` on to the same text; addresses past kAddressLimit are skipped.
    void fillCells(std::uint32_t first, std::uint32_t count, std::string_view text);

    // The byte of a cell as ParseHexByte reads it; a text longer than two characters gives 0x00.
    [[nodiscard]] std::uint8_t byteAt(std::uint32_t address) const;
    // Stores the byte as two upper-case digits. Returns false past kAddressLimit.
    bool putByte(std::uint32_t address, std::uint8_t value);
    // putByte of every byte of `values` at first, first + 1, ...; returns how many were stored
    // (those below kAddressLimit).
    std::size_t putBytes(std::uint32_t first, std::span<const std::uint8_t> values);
    // byteAt of the addresses first, first + 1, ... into every byte of `out`.
    void copyBytes(std::uint32_t first, std::span<std::uint8_t> out) const;

    // The first address from `first` on whose text, its letters made upper case, is not the
    // matching byte of `bytes` as two upper-case digits (an empty or one-character text never is).
    [[nodiscard]] std::optional<std::uint32_t> firstTextDifference(std::uint32_t first,
                                                                   std::span<const std::uint8_t> bytes) const;

    // The first address in [first, end) whose text is not a valid byte text.
    [[nodiscard]] std::optional<std::uint32_t> findInvalidCell(std::uint32_t first, std::uint32_t end) const;

    [[nodiscard]] int rowCount() const { return rowCount_; }
    // Clamped to 0..kMaxRowCount.
    void setRowCount(int rows);

    // The label of data row `row` (1, 2, ...): its first address as RowLabelText, or the empty
    // text for a row never labelled. Rows are only ever labelled with their own address, in
    // runs from row 1, so the labels are kept as the count of labelled rows.
    [[nodiscard]] std::string rowLabel(int row) const;
    // Labels rows 1 to `rows`; rows labelled before stay labelled.
    void labelRows(int rows);
    [[nodiscard]] int labelledRows() const { return labelledRows_; }

    [[nodiscard]] bool isEmpty() const { return isEmpty_; }
    // Forgets why the image was last marked empty.
    void setEmpty(bool empty) {
        isEmpty_ = empty;
        emptyReason_.clear();
    }
    // Marks the image empty because a file gave it nothing; `reason` holds the log lines that said
    // why, for a later write to repeat beside "HEX-массив пуст".
    void markEmpty(std::vector<std::string> reason) {
        isEmpty_ = true;
        emptyReason_ = std::move(reason);
    }
    [[nodiscard]] const std::vector<std::string>& emptyReason() const { return emptyReason_; }

    // The addresses the file last opened or reloaded into the image held data for; text left from
    // earlier reads or opens is not among them. A read from the chip forgets them.
    [[nodiscard]] const AddressRanges& fileData() const { return fileData_; }
    void setFileData(AddressRanges data) { fileData_ = std::move(data); }
    // The lines of what made that file unfit to write (bad lines, records that disagree), as its
    // read logged them; empty for a good file. A write refuses the image until a good file is
    // opened or the chip is read.
    [[nodiscard]] const std::vector<std::string>& fileFaults() const { return fileFaults_; }
    void setFileFaults(std::vector<std::string> lines) { fileFaults_ = std::move(lines); }
    // The chip that file was built for, when it was an ELF file.
    [[nodiscard]] const std::optional<ElfTarget>& fileTarget() const { return fileTarget_; }
    void setFileTarget(std::optional<ElfTarget> target) { fileTarget_ = std::move(target); }
    // The image now holds what the chip held: nothing of the last file counts any more, nor any edit.
    void forgetFileFacts() {
        editedSinceLoad_ = false;
        fileData_ = {};
        fileFaults_.clear();
        fileTarget_.reset();
    }

    [[nodiscard]] const std::string& fileName() const { return fileName_; }
    void setFileName(std::string name) { fileName_ = std::move(name); }

    // Whether the operator edited cells in the image window since the image was last filled (a file
    // opened or reloaded, ResetImage; a chip read, forgetFileFacts): a write then keeps those edits
    // instead of rereading the file.
    [[nodiscard]] bool editedSinceLoad() const { return editedSinceLoad_; }
    void setEditedSinceLoad(bool edited) { editedSinceLoad_ = edited; }

  private:
    static constexpr std::uint32_t kChunkCells = 4096;
    // The length byte of a cell whose text lives in longTexts_.
    static constexpr std::uint8_t kLongText = 0xFF;

    struct Chunk {
        std::array<char, 2 * kChunkCells> chars{};
        std::array<std::uint8_t, kChunkCells> lengths{};
    };

    [[nodiscard]] const Chunk* chunkFor(std::uint32_t address) const;
    Chunk& writableChunkFor(std::uint32_t address);
    void forgetLongText(Chunk& chunk, std::uint32_t address);

    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::map<std::uint32_t, std::string> longTexts_;
    int rowCount_ = kInitialRowCount;
    int labelledRows_ = 0;
    bool isEmpty_ = true;
    std::vector<std::string> emptyReason_;
    AddressRanges fileData_;
    std::vector<std::string> fileFaults_;
    std::optional<ElfTarget> fileTarget_;
    std::string fileName_;
    bool editedSinceLoad_ = false;
};

// For every data row r from 1 to capacity / 16 the label of address (r - 1) * 16, and the fill
// text in every cell from 0 to capacity - 1, with no edit pending. rowCount is not changed.
void ResetImage(MemoryImage& image, int capacity, std::string_view fillText);
// rowCount = size / 16.
void SetExtent(MemoryImage& image, int size);
// SetExtent to `size`, and rows 1 to size / 16 labelled; cell texts are not touched.
void LabelImage(MemoryImage& image, int size);
[[nodiscard]] std::uint8_t ByteAt(const MemoryImage& image, std::uint32_t address);
void PutByte(MemoryImage& image, std::uint32_t address, std::uint8_t value);
// Checks one row past the extent: 0 to 16 * (rowCount + 1) - 1.
[[nodiscard]] std::optional<std::uint32_t> FindInvalidCell(const MemoryImage& image);
// "Ошибка в HEX-массиве по адресу: 1a3h"
[[nodiscard]] std::string InvalidCellLine(std::uint32_t address);
// "0x" and at least five lower-case digits: 0x00000, 0x01ff0, 0x100000.
[[nodiscard]] std::string RowLabelText(std::uint32_t address);
// Lower-case digits without leading zeros and the letter h: 0h, 1a3h.
[[nodiscard]] std::string AddressText(std::uint64_t address);

} // namespace strizh::images
