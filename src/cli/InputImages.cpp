/*
 * Loads the files that the planned actions need and checks that their data fits the chip. Each
 * file is opened as its own console action, and its image is stored under the index of the action
 * that uses it. Loading stops at the first bad file, whose message goes both to the console and
 * into the result, so a caller has to look at the error before using the images.
 */
#include "cli/InputImages.h"

#include "cli/NamesAndValues.h"
#include "images/ImageFiles.h"

namespace strizh::cli {
namespace {

// The first address at or past the capacity that a file put text into. Opening fills only the
// chip's capacity, so any text past it came from the file.
std::optional<std::uint32_t> FirstCellPast(const images::MemoryImage& image, int capacity) {
    // The capacity is a count of bytes and so also the first address outside: with 16384 bytes the
    // search starts at 0x4000.
    for (auto address = static_cast<std::uint32_t>(capacity); address < images::MemoryImage::kAddressLimit;
         ++address) {
        if (!image.cellText(address).empty()) {
            return address;
        }
    }
    return std::nullopt;
}

// Data the file held beyond the chip's memory: left out by the reader, or stored past the capacity.
std::optional<std::uint64_t> FirstDataPast(const images::LoadResult& load, const images::MemoryImage& image,
                                           int capacity) {
    // Data the reader dropped is not in the image, so the search through the cells would miss it.
    if (load.firstDroppedAddress) {
        return load.firstDroppedAddress;
    }
    if (const auto address = FirstCellPast(image, capacity)) {
        return *address;
    }
    return std::nullopt;
}

} // namespace

InputImages LoadInputImages(const CliPlan& plan, Console& console, report::OperatorLog& log) {
    InputImages inputs;
    // One entry per action, so the indices match plan.actions; actions without a file keep an
    // empty image.
    inputs.byAction.resize(plan.actions.size());
    const chips::ChipModel& chip = *plan.chip;
    for (std::size_t i = 0; i < plan.actions.size(); ++i) {
        const PlannedAction& action = plan.actions[i];
        if (!action.loadsFile()) {
            continue;
        }
        // Relies on an action that loads a file having a memory; the optional is not checked.
        const Memory memory = *MemoryOf(action.kind);
        // The user page shares the EEPROM image kind, and the userPage flag tells the two apart
        // when the capacity is chosen and the file is opened.
        const images::ImageKind kind =
            memory == Memory::Flash ? images::ImageKind::Flash : images::ImageKind::Eeprom;
        const bool userPage = memory == Memory::UserPage;
        const int capacity = images::ImageCapacity(kind, chip, userPage);

        console.beginAction("open", JsonLine().add("file", action.path));
        images::MemoryImage image;
        const images::OpenResult opened = images::OpenImageFileAs(
            image, kind, chip, userPage, action.path, images::ContentFormat(kind, action.path), log);
        std::string error;
        // The order goes from the cause to its effects: an unreadable file also has no data, but
        // is reported as unreadable. An empty error means that the file is accepted.
        if (!opened.load.fileRead) {
            error = "не удалось прочитать файл " + action.path;
        } else if (!opened.load.refusal.empty()) {
            error = "файл " + action.path + " не загружен: " + opened.load.refusal;
        } else if (opened.load.badLines > 0) {
            error = "в файле " + action.path + " строки, которые не являются записями " +
                    (opened.format == images::ImageFileFormat::Srec ? "S-record" : "Intel HEX") +
                    " или содержат ошибки: " + std::to_string(opened.load.badLines);
        } else if (opened.load.bytesStored == 0) {
            error = "файл " + action.path + " не содержит данных";
        } else if (const std::optional<std::uint64_t> past = FirstDataPast(opened.load, image, capacity)) {
            error = "файл " + action.path + " не помещается в память микросхемы " +
                    std::string(chip.listText) + " (" + std::to_string(capacity) +
                    " байт): данные по адресу " + HexAddress(*past);
        }
        console.endAction(error.empty(), JsonLine().add("file", action.path), error);
        if (!error.empty()) {
            inputs.error = error;
            // Images loaded earlier stay in the result, next to the error.
            return inputs;
        }
        inputs.byAction[i] = std::move(image);
    }
    return inputs;
}

} // namespace strizh::cli
