#pragma once

#include "chips/ChipModel.h"
#include "images/LoadResult.h"
#include "images/MemoryImage.h"
#include "report/OperatorLog.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// The open, reload and save steps of the two images. The window runs the dialogs, hides and
// shows the image windows and enables the buttons; these steps take the path a dialog returned
// (none, or an empty text, when it was cancelled).
namespace strizh::images {

enum class ImageKind { Flash, Eeprom };

enum class ImageFileFormat { None, IntelHex, Binary, Elf, Srec };

// Flash: flashBytes. EEPROM: eepromBytes, or userPageBytes for a chip with a user page when the
// user-page switch is on. The open, the save and the EEPROM operations all size the image this way.
[[nodiscard]] int ImageCapacity(ImageKind kind, const chips::ChipModel& chip, bool userPageSelected);
// The chip's erased value as two upper-case digits.
[[nodiscard]] std::string ImageFillText(const chips::ChipModel& chip);

// The last three characters of the path: hex or HEX (and for the EEPROM eep or EEP) read as Intel
// HEX, bin or BIN as binary; anything else, mixed case included, is not recognised.
[[nodiscard]] ImageFileFormat OpenFormat(ImageKind kind, std::string_view path);
// The same with only the lower-case forms.
[[nodiscard]] ImageFileFormat ReloadFormat(ImageKind kind, std::string_view path);
// Besides: .elf, and the S-record extensions .srec .s19 .s28 .s37 .mot, in any letter case.
[[nodiscard]] ImageFileFormat ExtraFormat(std::string_view path);
// The format of a file given to the command line: ELF by its magic bytes whatever its name, else
// by its extension as the open reads it.
[[nodiscard]] ImageFileFormat ContentFormat(ImageKind kind, const std::string& path);

// The extensions OpenFormat recognises for the image, as ".hex, .HEX, .bin, .BIN".
[[nodiscard]] std::string AcceptedExtensions(ImageKind kind);

// Filters of the shared open dialog and of the save dialog.
[[nodiscard]] std::string_view OpenDialogFilter(ImageKind kind);
inline constexpr std::string_view kSaveDialogFilter =
    "HEX Files|*.hex|Файлы S-record|*.srec *.s19 *.s28 *.s37 *.mot";
inline constexpr std::string_view kSaveDefaultSuffix = "hex";

// The lowest address at or past the capacity that the file last opened or reloaded into the
// image held data for.
[[nodiscard]] std::optional<std::uint64_t> FirstFileDataPast(const MemoryImage& image, int capacity);

struct OpenResult {
    bool fileChosen = false;
    ImageFileFormat format = ImageFileFormat::None;
    LoadResult load; // meaningful when a format was recognised
    // The first address of the file's data past the chip's capacity (also logged).
    std::optional<std::uint64_t> firstPastChip;
};

// Resets the image to the chip's capacity and fill text. With a chosen path: clears the log,
// loads the file by its extension (an unrecognised one is named in the log), names data past the
// capacity in a line, and sets fileName. isEmpty is cleared when the file stored data; an open
// that stored none (unrecognised extension, unreadable file, no data) marks the image empty with
// its lines as the reason. Cancelled: "Файл не выбран" alone in the log; fileName, isEmpty and
// rowCount stay as they were.
OpenResult OpenImageFile(MemoryImage& image, ImageKind kind, const chips::ChipModel& chip,
                         bool userPageSelected, const std::optional<std::string>& path,
                         report::OperatorLog& log);
// The same, reading the file in the format given rather than by its extension.
OpenResult OpenImageFileAs(MemoryImage& image, ImageKind kind, const chips::ChipModel& chip,
                           bool userPageSelected, const std::optional<std::string>& path,
                           ImageFileFormat format, report::OperatorLog& log);

enum class ReloadStatus {
    Loaded,        // the file was read (see load for what it held)
    NotRecognised, // the file name's extension is not one of the lower-case forms; nothing loaded
    Unreadable,    // the named file could not be opened or read; the image is marked empty
    NoFileName,    // "HEX-файл не выбран"; the image is marked empty
};

struct ReloadResult {
    ReloadStatus status = ReloadStatus::NoFileName;
    LoadResult load;
    std::optional<std::uint64_t> firstPastChip; // as for OpenResult
};

// Reloads the image from its fileName before a write, without a reset: addresses the file does
// not mention keep their texts. A file that is read clears the log first, so that its lines stand
// alone, and data past the capacity is named as by the open. The image is non-empty afterwards
// when the file stored data; a file that could not be read or stored nothing marks it empty, so
// that a write never sends texts the file no longer backs. An unrecognised extension reads nothing
// and leaves the image as its open left it. The other image is always marked empty.
ReloadResult ReloadForWrite(MemoryImage& image, MemoryImage& other, int capacity, ImageKind kind,
                            report::OperatorLog& log);

enum class SaveStatus { Cancelled, Saved, Failed };

struct SaveResult {
    SaveStatus status = SaveStatus::Cancelled;
    std::error_code error; // why a save failed
};

// Writes the image for the chip's capacity: as S-records for an S-record extension, else as Intel HEX. Saved:
// "Информация сохранена в файл: "path"" alone in the log. Failed: one line naming the path, the old file
// untouched. Cancelled: the log is not touched. The image, its fileName and isEmpty never change.
SaveResult SaveImageFile(const MemoryImage& image, ImageKind kind, const chips::ChipModel& chip,
                         bool userPageSelected, const std::optional<std::string>& path,
                         report::OperatorLog& log);

} // namespace strizh::images
