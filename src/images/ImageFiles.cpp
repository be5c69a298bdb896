#include "images/ImageFiles.h"

#include "images/BinaryReader.h"
#include "images/ElfReader.h"
#include "images/HexText.h"
#include "images/ImageFileLines.h"
#include "images/IntelHexReader.h"
#include "images/IntelHexWriter.h"
#include "images/SrecReader.h"
#include "images/SrecWriter.h"

namespace strizh::images {
namespace {

std::string_view Extension(std::string_view path) {
    return path.size() >= 3 ? path.substr(path.size() - 3) : std::string_view{};
}

bool EndsWithElf(std::string_view path) {
    if (path.size() < 4) {
        return false;
    }
    std::string tail(path.substr(path.size() - 4));
    for (char& c : tail) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return tail == ".elf";
}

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
        return LoadElf(image, path, capacity, kind == ImageKind::Flash ? ElfPart::Flash : ElfPart::Eeprom,
                       log);
    case ImageFileFormat::Srec:
        return LoadSrec(image, path, capacity, log);
    case ImageFileFormat::None:
        break;
    }
    return {};
}

} // namespace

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

ImageFileFormat ReloadFormat(ImageKind kind, std::string_view path) {
    const ImageFileFormat format = FormatOf(kind, Extension(path), false);
    return format != ImageFileFormat::None ? format : ExtraFormat(path);
}

ImageFileFormat ContentFormat(ImageKind kind, const std::string& path) {
    return HasElfMagic(path) ? ImageFileFormat::Elf : OpenFormat(kind, path);
}

std::string_view OpenDialogFilter(ImageKind kind) {
    return kind == ImageKind::Flash ? "HEX Files|*.HEX|BIN files|*.BIN|ELF Files|*.elf|S-record Files|*.srec "
                                      "*.s19 *.s28 *.s37 *.mot"
                                    : "HEX Files|*.HEX|BIN files|*.BIN|EEP Files|*.EEP|ELF Files|*.elf|"
                                      "S-record Files|*.srec *.s19 *.s28 *.s37 *.mot";
}

OpenResult OpenImageFile(MemoryImage& image, ImageKind kind, const chips::ChipModel& chip,
                         bool userPageSelected, const std::optional<std::string>& path,
                         report::OperatorLog& log) {
    return OpenImageFileAs(image, kind, chip, userPageSelected, path,
                           path ? OpenFormat(kind, *path) : ImageFileFormat::None, log);
}

OpenResult OpenImageFileAs(MemoryImage& image, ImageKind kind, const chips::ChipModel& chip,
                           bool userPageSelected, const std::optional<std::string>& path,
                           ImageFileFormat format, report::OperatorLog& log) {
    const int capacity = ImageCapacity(kind, chip, userPageSelected);
    ResetImage(image, capacity, ImageFillText(chip));
    OpenResult result;
    if (!path || path->empty()) {
        report::ReportLine(log, kNoFileChosenLine);
        return result;
    }
    result.fileChosen = true;
    log.clear();
    result.format = format;
    result.load = Load(result.format, kind, image, *path, capacity, log);
    image.setFileName(*path);
    image.setEmpty(false);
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
    } else {
        const ImageFileFormat format = ReloadFormat(kind, path);
        result.load = Load(format, kind, image, path, capacity, log);
        if (format == ImageFileFormat::None) {
            result.status = ReloadStatus::NotRecognised;
        } else if (!result.load.fileRead) {
            result.status = ReloadStatus::Unreadable;
        } else {
            result.status = ReloadStatus::Loaded;
        }
        image.setEmpty(result.status == ReloadStatus::Unreadable);
    }
    other.setEmpty(true);
    return result;
}

SaveResult SaveImageFile(const MemoryImage& image, ImageKind kind, const chips::ChipModel& chip,
                         bool userPageSelected, const std::optional<std::string>& path,
                         report::OperatorLog& log) {
    SaveResult result;
    if (!path || path->empty()) {
        return result;
    }
    const int size = ImageCapacity(kind, chip, userPageSelected);
    result.error = IsSrecPath(*path) ? WriteSrec(image, *path, size) : WriteIntelHex(image, *path, size);
    result.status = result.error ? SaveStatus::Failed : SaveStatus::Saved;
    report::ReportLine(log, result.error ? UnsavedFileLine(*path) : SavedLine(*path));
    return result;
}

} // namespace strizh::images
