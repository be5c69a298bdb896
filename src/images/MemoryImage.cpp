/*
 * Keeps a memory's contents as one short text per address, so that half-typed or invalid input
 * survives until it is checked or read as a byte. Cells live in chunks that are allocated on the
 * first write, and a missing chunk reads as empty texts and zero bytes. Texts of up to two
 * characters sit in the chunk; a longer one sits in longTexts_ under its address, with kLongText
 * as the cell's length. The two must change together, so each write that shortens a cell also
 * drops its map entry. The free functions at the end size, label, fill and check a whole image.
 */
#include "images/MemoryImage.h"

#include "images/HexDigits.h"

#include <algorithm>
#include <cstring>

namespace strizh::images {
namespace {

// Bytes are stored with upper-case digits, and firstTextDifference raises a cell's letters before
// comparing them with this table. The lower-case digits serve address texts only.
constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

bool IsHexDigit(char c) {
    return HexDigitValue(c) >= 0;
}

// ParseHexByte of a cell's text, on the cell's own characters: a text of one character c reads
// as "0c", a character that is no digit takes the value of the digit before it, and a text of
// three characters or more gives 0.
std::uint8_t ParseCell(const char* chars, std::uint8_t length) {
    int first = 0;
    int second = 0;
    switch (length) {
    case 1:
        second = HexDigitValue(chars[0]);
        break;
    case 2:
        first = std::max(HexDigitValue(chars[0]), 0);
        second = HexDigitValue(chars[1]);
        break;
    // Takes in the empty cell as well as a long text, whose characters are not in the chunk.
    default:
        return 0;
    }
    // "7G" gives 0x77, because the bad second character repeats the first digit; "G7" gives 0x07,
    // because a bad first character counts as 0.
    return static_cast<std::uint8_t>(16 * first + (second < 0 ? first : second));
}

std::string LowerHex(std::uint64_t value, std::size_t minimumDigits) {
    char digits[16];
    std::size_t count = 0;
    // Digits come out lowest first and are appended in reverse below. The loop runs at least once,
    // so 0 still yields one digit, and 16 places hold any 64-bit value.
    do {
        digits[count++] = kLowerDigits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    std::string text;
    text.reserve(std::max(count, minimumDigits));
    text.append(minimumDigits > count ? minimumDigits - count : 0, '0');
    while (count > 0) {
        text.push_back(digits[--count]);
    }
    return text;
}

} // namespace

MemoryImage::MemoryImage() = default;
MemoryImage::~MemoryImage() = default;
MemoryImage::MemoryImage(MemoryImage&&) noexcept = default;
MemoryImage& MemoryImage::operator=(MemoryImage&&) noexcept = default;

// Written out because the chunks are held by unique_ptr and need a deep copy. A new member has to
// be added to this list by hand, or copies will silently lose its value.
MemoryImage::MemoryImage(const MemoryImage& other)
    : longTexts_(other.longTexts_), rowCount_(other.rowCount_), labelledRows_(other.labelledRows_),
      isEmpty_(other.isEmpty_), emptyReason_(other.emptyReason_), fileData_(other.fileData_),
      fileFaults_(other.fileFaults_), fileTarget_(other.fileTarget_), fileName_(other.fileName_),
      editedSinceLoad_(other.editedSinceLoad_) {
    chunks_.reserve(other.chunks_.size());
    for (const auto& chunk : other.chunks_) {
        chunks_.push_back(chunk ? std::make_unique<Chunk>(*chunk) : nullptr);
    }
}

MemoryImage& MemoryImage::operator=(const MemoryImage& other) {
    if (this != &other) {
        // The copy is finished before this image changes, so an allocation that fails leaves the
        // old contents whole.
        MemoryImage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const MemoryImage::Chunk* MemoryImage::chunkFor(std::uint32_t address) const {
    const std::size_t index = address / kChunkCells;
    return index < chunks_.size() ? chunks_[index].get() : nullptr;
}

// Callers check the address against kAddressLimit first, since the chunk table grows to whatever
// index is asked for. Growing it moves only the pointers, so references to existing chunks stay
// valid.
MemoryImage::Chunk& MemoryImage::writableChunkFor(std::uint32_t address) {
    const std::size_t index = address / kChunkCells;
    if (index >= chunks_.size()) {
        chunks_.resize(index + 1);
    }
    if (!chunks_[index]) {
        chunks_[index] = std::make_unique<Chunk>();
    }
    return *chunks_[index];
}

// Has to run before the cell's length is overwritten: the length is the only sign that the map
// holds an entry for this address.
void MemoryImage::forgetLongText(Chunk& chunk, std::uint32_t address) {
    if (chunk.lengths[address % kChunkCells] == kLongText) {
        longTexts_.erase(address);
    }
}

// The view points into the chunk or into the map's string, so it must not be kept across a change
// to the cell.
std::string_view MemoryImage::cellText(std::uint32_t address) const {
    const Chunk* chunk = chunkFor(address);
    if (chunk == nullptr) {
        return {};
    }
    const std::uint32_t cell = address % kChunkCells;
    const std::uint8_t length = chunk->lengths[cell];
    if (length == kLongText) {
        return longTexts_.at(address);
    }
    return {&chunk->chars[2 * cell], length};
}

bool MemoryImage::setCellText(std::uint32_t address, std::string_view text) {
    if (address >= kAddressLimit) {
        return false;
    }
    if (text.empty() && chunkFor(address) == nullptr) {
        return true; // already empty; no need to allocate
    }
    Chunk& chunk = writableChunkFor(address);
    const std::uint32_t cell = address % kChunkCells;
    if (text.size() <= 2) {
        forgetLongText(chunk, address);
        // A shorter text leaves the old second character in place, so readers must go by the
        // length and not by the characters.
        std::copy(text.begin(), text.end(), &chunk.chars[2 * cell]);
        chunk.lengths[cell] = static_cast<std::uint8_t>(text.size());
    } else {
        // The text goes in before the marker, so a failed allocation cannot leave a marker whose
        // entry cellText would not find.
        longTexts_.insert_or_assign(address, std::string(text));
        chunk.lengths[cell] = kLongText;
    }
    return true;
}

void MemoryImage::fillCells(std::uint32_t first, std::uint32_t count, std::string_view text) {
    if (first >= kAddressLimit) {
        return;
    }
    // The count is cut before the addition, so a huge count can neither pass the limit nor wrap
    // around 32 bits.
    const std::uint32_t end = first + std::min(count, kAddressLimit - first);
    if (text.size() > 2) {
        for (std::uint32_t address = first; address < end; ++address) {
            setCellText(address, text);
        }
        return;
    }
    // Long texts in the range are replaced.
    longTexts_.erase(longTexts_.lower_bound(first), longTexts_.lower_bound(end));
    const char pair[2] = {text.size() > 0 ? text[0] : '\0', text.size() > 1 ? text[1] : '\0'};
    std::uint32_t address = first;
    while (address < end) {
        const std::uint32_t cell = address % kChunkCells;
        // Each pass covers the cells up to the end of the chunk or of the range, whichever comes
        // first, so the chunk is looked up once per run.
        const std::uint32_t run = std::min(kChunkCells - cell, end - address);
        Chunk& chunk = writableChunkFor(address);
        for (std::uint32_t i = cell; i < cell + run; ++i) {
            chunk.chars[2 * i] = pair[0];
            chunk.chars[2 * i + 1] = pair[1];
        }
        std::memset(&chunk.lengths[cell], static_cast<int>(text.size()), run);
        address += run;
    }
}

std::uint8_t MemoryImage::byteAt(std::uint32_t address) const {
    const Chunk* chunk = chunkFor(address);
    if (chunk == nullptr) {
        return 0;
    }
    const std::uint32_t cell = address % kChunkCells;
    return ParseCell(&chunk->chars[2 * cell], chunk->lengths[cell]);
}

std::size_t MemoryImage::putBytes(std::uint32_t first, std::span<const std::uint8_t> values) {
    if (first >= kAddressLimit) {
        return 0;
    }
    // Values past the limit are dropped and the return value tells how many were kept. With four
    // values at 0xFFFFFE and a 16 MiB limit, two are stored, and the Intel HEX reader reports
    // 0x1000000 as the first dropped address.
    const std::size_t count = std::min<std::size_t>(values.size(), kAddressLimit - first);
    if (!longTexts_.empty()) {
        longTexts_.erase(longTexts_.lower_bound(first),
                         longTexts_.lower_bound(first + static_cast<std::uint32_t>(count)));
    }
    std::size_t done = 0;
    while (done < count) {
        const auto address = first + static_cast<std::uint32_t>(done);
        const std::uint32_t cell = address % kChunkCells;
        const std::size_t run = std::min<std::size_t>(kChunkCells - cell, count - done);
        Chunk& chunk = writableChunkFor(address);
        for (std::size_t i = 0; i < run; ++i) {
            const std::uint8_t value = values[done + i];
            chunk.chars[2 * (cell + i)] = kUpperDigits[value >> 4];
            chunk.chars[2 * (cell + i) + 1] = kUpperDigits[value & 0x0F];
            chunk.lengths[cell + i] = 2;
        }
        done += run;
    }
    return count;
}

void MemoryImage::copyBytes(std::uint32_t first, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        // Counted in 64 bits so that a range running past the top of 32 bits does not wrap and
        // read the image's start. From kAddressLimit on, the output is filled with zeros.
        const std::uint64_t address = std::uint64_t{first} + done;
        const auto cell = static_cast<std::uint32_t>(address % kChunkCells);
        const std::size_t run = std::min<std::size_t>(kChunkCells - cell, out.size() - done);
        const Chunk* chunk =
            address < kAddressLimit ? chunkFor(static_cast<std::uint32_t>(address)) : nullptr;
        for (std::size_t i = 0; i < run; ++i) {
            out[done + i] = chunk ? ParseCell(&chunk->chars[2 * (cell + i)], chunk->lengths[cell + i]) : 0;
        }
        done += run;
    }
}

bool MemoryImage::putByte(std::uint32_t address, std::uint8_t value) {
    if (address >= kAddressLimit) {
        return false;
    }
    Chunk& chunk = writableChunkFor(address);
    forgetLongText(chunk, address);
    const std::uint32_t cell = address % kChunkCells;
    chunk.chars[2 * cell] = kUpperDigits[value >> 4];
    chunk.chars[2 * cell + 1] = kUpperDigits[value & 0x0F];
    chunk.lengths[cell] = 2;
    return true;
}

// Compares texts, not parsed values: a cell holding "5" differs from the byte 0x05 although byteAt
// reads it as 5, while "a5" and "A5" both match 0xA5. An address past the limit counts as a
// difference.
std::optional<std::uint32_t> MemoryImage::firstTextDifference(std::uint32_t first,
                                                              std::span<const std::uint8_t> bytes) const {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint64_t address = std::uint64_t{first} + done;
        if (address >= kAddressLimit) {
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(address, UINT32_MAX));
        }
        const auto cell = static_cast<std::uint32_t>(address % kChunkCells);
        const std::size_t run = std::min<std::size_t>(kChunkCells - cell, bytes.size() - done);
        const Chunk* chunk = chunkFor(static_cast<std::uint32_t>(address));
        if (chunk == nullptr) {
            return static_cast<std::uint32_t>(address); // an empty text matches no byte
        }
        for (std::size_t i = 0; i < run; ++i) {
            const std::size_t c = cell + i;
            const std::uint8_t value = bytes[done + i];
            if (chunk->lengths[c] != 2 || upper(chunk->chars[2 * c]) != kUpperDigits[value >> 4] ||
                upper(chunk->chars[2 * c + 1]) != kUpperDigits[value & 0x0F]) {
                return static_cast<std::uint32_t>(address + i);
            }
        }
        done += run;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> MemoryImage::findInvalidCell(std::uint32_t first, std::uint32_t end) const {
    end = std::min(end, kAddressLimit);
    std::uint32_t address = first;
    while (address < end) {
        const std::uint32_t cell = address % kChunkCells;
        const std::uint32_t run = std::min(kChunkCells - cell, end - address);
        // A chunk that was never allocated holds only empty cells, which are valid, so the whole
        // run is skipped.
        if (const Chunk* chunk = chunkFor(address)) {
            for (std::uint32_t i = cell; i < cell + run; ++i) {
                bool valid = true;
                switch (chunk->lengths[i]) {
                case 0:
                    break;
                case 1:
                    valid = IsHexDigit(chunk->chars[2 * i]);
                    break;
                case 2:
                    valid = IsHexDigit(chunk->chars[2 * i]) && IsHexDigit(chunk->chars[2 * i + 1]);
                    break;
                default:
                    valid = false; // three characters or more
                    break;
                }
                if (!valid) {
                    return address + (i - cell);
                }
            }
        }
        address += run;
    }
    return std::nullopt;
}

void MemoryImage::setRowCount(int rows) {
    rowCount_ = std::clamp(rows, 0, kMaxRowCount);
}

// Rows count from 1, so row 1 is labelled with address 0. Row 0 and rows not yet labelled give an
// empty text.
std::string MemoryImage::rowLabel(int row) const {
    if (row < 1 || row > labelledRows_) {
        return {};
    }
    return RowLabelText(static_cast<std::uint32_t>(row - 1) * kBytesPerRow);
}

void MemoryImage::labelRows(int rows) {
    // Labels only ever grow: a later call with fewer rows keeps those already there.
    labelledRows_ = std::max(labelledRows_, std::min(rows, kMaxRowCount));
}

// The edited mark is cleared even when there is no capacity to fill. The early return also keeps a
// negative capacity from becoming a huge unsigned count. Cells past the capacity and the row count
// are left alone.
void ResetImage(MemoryImage& image, int capacity, std::string_view fillText) {
    image.setEditedSinceLoad(false);
    if (capacity <= 0) {
        return;
    }
    image.labelRows(capacity / MemoryImage::kBytesPerRow);
    image.fillCells(0, static_cast<std::uint32_t>(capacity), fillText);
}

// Sets only the row count, leaving cells and labels as they are. The division drops a last, partly
// filled row.
void SetExtent(MemoryImage& image, int size) {
    image.setRowCount(size / MemoryImage::kBytesPerRow);
}

void LabelImage(MemoryImage& image, int size) {
    SetExtent(image, size);
    image.labelRows(size / MemoryImage::kBytesPerRow);
}

std::uint8_t ByteAt(const MemoryImage& image, std::uint32_t address) {
    return image.byteAt(address);
}

// The result of putByte is dropped, so a write past the limit is ignored without notice.
void PutByte(MemoryImage& image, std::uint32_t address, std::uint8_t value) {
    image.putByte(address, value);
}

std::optional<std::uint32_t> FindInvalidCell(const MemoryImage& image) {
    // One row more than the row count is scanned, which takes in the partial row that SetExtent's
    // division leaves out.
    const auto end = static_cast<std::uint32_t>(image.rowCount() + 1) * MemoryImage::kBytesPerRow;
    return image.findInvalidCell(0, end);
}

std::string InvalidCellLine(std::uint32_t address) {
    return "Ошибка в HEX-массиве по адресу: " + AddressText(address);
}

// At least five digits, more when needed: 0x1F0 gives "0x001f0" and 0x123456 gives "0x123456".
std::string RowLabelText(std::uint32_t address) {
    return "0x" + LowerHex(address, 5);
}

// No padding: 0x1F0 gives "1f0h" and 0 gives "0h".
std::string AddressText(std::uint64_t address) {
    return LowerHex(address, 1) + "h";
}

} // namespace strizh::images
