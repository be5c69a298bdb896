/*
 * Opens, reloads and saves the Flash and EEPROM images. The format is settled first, from the path
 * or by the caller; Load then hands the file to the matching reader, and NoteFileData records on
 * the image what the file held and what was wrong with it. KeptLines stands between these steps
 * and the operator's log, so the lines shown can also be stored as the reason an image is empty.
 * An open resets the image before anything else, while a reload works on the image as it stands.
 */
#include "images/ImageFiles.h"

#include "images/BinaryReader.h"
#include "images/ElfChipFit.h"
#include "images/ElfReader.h"
#include "images/HexText.h"
#include "images/ImageFileLines.h"
#include "images/IntelHexReader.h"
#include "images/IntelHexWriter.h"
#include "images/SrecReader.h"
#include "images/SrecWriter.h"

#include <algorithm>
#include <vector>

namespace strizh::images {
namespace {

// Passes every call on, and keeps the lines that stand in the log since its last clear.
class KeptLines final : public report::OperatorLog {
  public:
    // Only a reference is held, so the wrapped log must outlive this object.
    explicit KeptLines(report::OperatorLog& log) : log_(log) {}
    void clear() override {
        log_.clear();
        lines.clear();
    }
    void append(std::string_view line) override {
        log_.append(line);
        lines.emplace_back(line);
    }
    void setColour(report::LogColour colour) override { log_.setColour(colour); }

    // Open to the callers, which copy it as the load's messages or move it out as the reason for
    // an empty image.
    std::vector<std::string> lines;

  private:
    report::OperatorLog& log_;
};

// Takes the last three characters without looking for a dot. The view points into the path's own
// storage, and a path shorter than three characters gives an empty view, which matches no format.
std::string_view Extension(std::string_view path) {
    return path.size() >= 3 ? path.substr(path.size() - 3) : std::string_view{};
}

bool EndsWithElf(std::string_view path) {
    if (path.size() < 4) {
        return false;
    }
    std::string tail(path.substr(path.size() - 4));
    for (char& c : tail) {
        // Folds only A to Z, so the result does not depend on the locale: ".Elf" becomes ".elf".
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return tail == ".elf";
}

// The "eep" ending counts for EEPROM alone. Mixed case does not match even with upperCaseToo:
// "hex" and "HEX" pass, "Hex" gives None.
ImageFileFormat FormatOf(ImageKind kind, std::string_view extension, bool upperCaseToo) {
    const auto is = [&](std::string_view lower, std::string_view upper) {
        return extension == lower || (upperCaseToo && extension == upper);
    };
    if (is("hex", "HEX") || (kind == ImageKind::Eeprom && is("eep", "EEP"))) {
        return ImageFileFormat::IntelHex;
    }
    if (is("bin", "BIN")) {
        return ImageFileFormat::Binary;
    }
    return ImageFileFormat::None;
}

LoadResult Load(ImageFileFormat format, ImageKind kind, MemoryImage& image, const std::string& path,
                int capacity, report::OperatorLog& log) {
    switch (format) {
    case ImageFileFormat::IntelHex:
        return LoadIntelHex(image, path, capacity, log);
    case ImageFileFormat::Binary:
        return LoadBinary(image, path, capacity, log);
    case ImageFileFormat::Elf:
        // One ELF file can hold both memories, so this is the one reader that must be told which
        // to take.
        return LoadElf(image, path, capacity, kind == ImageKind::Flash ? ElfPart::Flash : ElfPart::Eeprom,
                       log);
    case ImageFileFormat::Srec:
        return LoadSrec(image, path, capacity, log);
    case ImageFileFormat::None:
        break;
    }
    return {};
}

// Keeps what the file gave the image for the writes' checks, and names data past the chip.
// `loadLines`: what the load logged, which names the file's faults when it has any.
std::optional<std::uint64_t> NoteFileData(MemoryImage& image, const LoadResult& load, int capacity,
                                          std::vector<std::string> loadLines, report::OperatorLog& log) {
    // Must come before FirstFileDataPast below, which reads this data back from the image.
    image.setFileData(load.data);
    const bool faulty = load.badLines > 0 || load.firstConflict;
    // A load without faults passes an empty list, so the lines of an earlier faulty file are not
    // kept for this one.
    image.setFileFaults(faulty ? std::move(loadLines) : std::vector<std::string>{});
    image.setFileTarget(load.elfTarget);
    const std::optional<std::uint64_t> past = FirstFileDataPast(image, capacity);
    if (past) {
        log.append(DataPastChipLine(*past));
    }
    return past;
}

} // namespace

// Addresses count from 0, so the capacity is itself the first address outside: for 16384 bytes the
// search starts at 0x4000. A negative capacity is raised to 0, because the cast would turn it into
// a huge address.
std::optional<std::uint64_t> FirstFileDataPast(const MemoryImage& image, int capacity) {
    return image.fileData().firstFrom(static_cast<std::uint64_t>(std::max(capacity, 0)));
}

// The user page replaces the EEPROM size only when it is selected and the chip has one; for Flash
// the selection is ignored.
int ImageCapacity(ImageKind kind, const chips::ChipModel& chip, bool userPageSelected) {
    if (kind == ImageKind::Flash) {
        return chip.flashBytes;
    }
    return userPageSelected && chip.hasUserPage() ? chip.userPageBytes : chip.eepromBytes;
}

std::string ImageFillText(const chips::ChipModel& chip) {
    return FormatHexByte(chip.blankByte);
}

ImageFileFormat ExtraFormat(std::string_view path) {
    if (EndsWithElf(path)) {
        return ImageFileFormat::Elf;
    }
    return IsSrecPath(path) ? ImageFileFormat::Srec : ImageFileFormat::None;
}

ImageFileFormat OpenFormat(ImageKind kind, std::string_view path) {
    const ImageFileFormat format = FormatOf(kind, Extension(path), true);
    return format != ImageFileFormat::None ? format : ExtraFormat(path);
}

// Stricter than OpenFormat, taking the three-letter endings in lower case only: "a.HEX" opens as
// Intel HEX but gives None here, and ReloadForWrite then keeps the image without reading the file.
ImageFileFormat ReloadFormat(ImageKind kind, std::string_view path) {
    const ImageFileFormat format = FormatOf(kind, Extension(path), false);
    return format != ImageFileFormat::None ? format : ExtraFormat(path);
}

// The content outranks the name, so an ELF file called "a.hex" is taken as ELF. Unlike OpenFormat,
// this has to look into the file.
ImageFileFormat ContentFormat(ImageKind kind, const std::string& path) {
    return HasElfMagic(path) ? ImageFileFormat::Elf : OpenFormat(kind, path);
}

std::string AcceptedExtensions(ImageKind kind) {
    return std::string(kind == ImageKind::Flash ? ".hex, .HEX, .bin, .BIN" : ".hex, .HEX, .eep, .EEP, .bin, .BIN") +
           "; в любом регистре .elf, .srec, .s19, .s28, .s37, .mot";
}

std::string_view OpenDialogFilter(ImageKind kind) {
    return kind == ImageKind::Flash ? "HEX Files|*.HEX|BIN files|*.BIN|Файлы ELF|*.elf|Файлы S-record|*.srec "
                                      "*.s19 *.s28 *.s37 *.mot"
                                    : "HEX Files|*.HEX|BIN files|*.BIN|EEP Files|*.EEP|Файлы ELF|*.elf|"
                                      "Файлы S-record|*.srec *.s19 *.s28 *.s37 *.mot";
}

OpenResult OpenImageFile(MemoryImage& image, ImageKind kind, const chips::ChipModel& chip,
                         bool userPageSelected, const std::optional<std::string>& path,
                         report::OperatorLog& log) {
    // The None given without a path is never looked at, since OpenImageFileAs returns before it
    // uses the format.
    return OpenImageFileAs(image, kind, chip, userPageSelected, path,
                           path ? OpenFormat(kind, *path) : ImageFileFormat::None, log);
}

OpenResult OpenImageFileAs(MemoryImage& image, ImageKind kind, const chips::ChipModel& chip,
                           bool userPageSelected, const std::optional<std::string>& path,
                           ImageFileFormat format, report::OperatorLog& log) {
    const int capacity = ImageCapacity(kind, chip, userPageSelected);
    // Done before the path is checked, so an open without a chosen file resets the image too.
    ResetImage(image, capacity, ImageFillText(chip));
    OpenResult result;
    if (!path || path->empty()) {
        report::ReportLine(log, kNoFileChosenLine);
        return result;
    }
    result.fileChosen = true;
    KeptLines kept(log);
    // Clears the operator's log as well, so the kept lines and the shown ones start level.
    kept.clear();
    result.format = format;
    std::vector<std::string> loadLines;
    if (result.format == ImageFileFormat::None) {
        kept.append(UnknownFormatLine(*path));
    } else {
        result.load = Load(result.format, kind, image, *path, capacity, kept);
        // Copied before the remarks on missing data and chip fit are added, so the stored faults
        // hold only what the reader logged.
        loadLines = kept.lines;
        if (result.load.clean() && result.load.data.empty()) {
            kept.append(NoDataLine(*path));
        }
        // Whether the firmware belongs in the selected chip; the write checks it again against the
        // chip selected then.
        if (result.load.elfTarget && result.load.bytesStored > 0) {
            // A poor fit only adds a line; the loaded bytes stay in the image.
            if (const ElfChipFit fit = FitElfToChip(*result.load.elfTarget, chip); !fit.line.empty()) {
                kept.append(fit.line);
            }
        }
    }
    // Given kept rather than log, so a line about data past the chip is also among the reasons
    // passed to markEmpty. It runs for an unknown format too, with a default load result.
    result.firstPastChip = NoteFileData(image, result.load, capacity, std::move(loadLines), kept);
    image.setFileName(*path);
    // An open that stored nothing leaves nothing to write; its lines say why.
    if (result.load.bytesStored > 0) {
        image.setEmpty(false);
    } else {
        // The lines are moved out only here, after the last append.
        image.markEmpty(std::move(kept.lines));
    }
    return result;
}

ReloadResult ReloadForWrite(MemoryImage& image, MemoryImage& other, int capacity, ImageKind kind,
                            report::OperatorLog& log) {
    ReloadResult result;
    const std::string path = image.fileName();
    if (path.empty()) {
        report::ReportLine(log, kNoHexFileLine);
        image.setEmpty(true);
        result.status = ReloadStatus::NoFileName;
    } else if (const ImageFileFormat format = ReloadFormat(kind, path); format == ImageFileFormat::None) {
        // Nothing is read: the image is written as it stands, unless it is empty because the file
        // last opened into it gave it nothing.
        result.status = ReloadStatus::NotRecognised;
        // Of the four combinations only one, no file data together with a recorded reason, leaves
        // the empty mark as it was.
        if (!image.fileData().empty() || image.emptyReason().empty()) {
            image.setEmpty(false);
        }
    } else {
        KeptLines kept(log);
        kept.clear();
        result.load = Load(format, kind, image, path, capacity, kept);
        result.status = result.load.fileRead ? ReloadStatus::Loaded : ReloadStatus::Unreadable;
        if (result.load.fileRead) { // a file that could not be read changed nothing the image holds
            // The lines are copied, not moved: NoteFileData may append to kept, and markEmpty
            // below may still need the whole list.
            result.firstPastChip = NoteFileData(image, result.load, capacity, kept.lines, kept);
        }
        // Texts the file no longer backs are never written.
        if (result.load.fileRead && result.load.bytesStored > 0) {
            image.setEmpty(false);
        } else {
            // An unreadable file and a readable one that stored nothing both end here, with the
            // lines of this attempt as the reason.
            image.markEmpty(std::move(kept.lines));
        }
    }
    // Reached on every path, even without a file name or after a failed load, so a reload always
    // leaves the other image marked empty.
    other.setEmpty(true);
    return result;
}

SaveResult SaveImageFile(const MemoryImage& image, ImageKind kind, const chips::ChipModel& chip,
                         bool userPageSelected, const std::optional<std::string>& path,
                         report::OperatorLog& log) {
    SaveResult result;
    if (!path || path->empty()) {
        // Without a path nothing is logged and the result keeps its default status.
        return result;
    }
    const int size = ImageCapacity(kind, chip, userPageSelected);
    // The path decides only whether S-record is written; any other ending gets Intel HEX.
    result.error = IsSrecPath(*path) ? WriteSrec(image, *path, size) : WriteIntelHex(image, *path, size);
    // An error code with value 0 tests false, and that is what counts as saved.
    result.status = result.error ? SaveStatus::Failed : SaveStatus::Saved;
    report::ReportLine(log, result.error ? UnsavedFileLine(*path, result.error) : SavedLine(*path));
    return result;
}

} // namespace strizh::images
