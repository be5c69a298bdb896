/*
 * Loads the file of each plan action that has one and puts the image at that action's own index,
 * so byAction lines up with plan.actions. The first file refused ends the loading with `error`
 * set. Images and sums of earlier files then remain in the result, so a caller must look at
 * `error` before using them.
 */
#include "line/InputImages.h"

#include "images/ImageFiles.h"
#include "line/NumberText.h"

namespace strizh::line {

InputImages LoadInputImages(const LinePlan& plan, LineOutput& output, report::OperatorLog& log) {
    InputImages inputs;
    // Sized up front: actions without a file keep an empty slot, and index i holds for the rest.
    inputs.byAction.resize(plan.actions.size());
    const chips::ChipModel& chip = *plan.chip;
    for (std::size_t i = 0; i < plan.actions.size(); ++i) {
        const PlannedAction& action = plan.actions[i];
        if (!action.loadsFile()) {
            continue;
        }
        // Relies on MemoryOf knowing a memory for every kind of action whose loadsFile is true.
        const Memory memory = *MemoryOf(action.kind);
        const images::ImageKind kind =
            memory == Memory::Flash ? images::ImageKind::Flash : images::ImageKind::Eeprom;
        const bool userPage = memory == Memory::UserPage;
        const int capacity = images::ImageCapacity(kind, chip, userPage);

        output.beginAction("open", JsonLine().add("file", action.path));
        images::MemoryImage image;
        const images::OpenResult opened = images::OpenImageFileAs(
            image, kind, chip, userPage, action.path, images::ContentFormat(kind, action.path), log);
        // The order of the tests decides which message is shown. Reading and format faults come
        // first, so that "no data" is said only of a file that was read, was not refused and had
        // no bad lines.
        std::string error;
        if (!opened.load.fileRead) {
            error = "не удалось прочитать файл " + action.path;
        } else if (!opened.load.refusal.empty()) {
            error = "файл " + action.path + " не загружен: " + opened.load.refusal;
        } else if (opened.load.badLines > 0) {
            error = "в файле " + action.path + " строки, которые не являются записями " +
                    (opened.format == images::ImageFileFormat::Srec ? "S-record" : "Intel HEX") +
                    " или содержат ошибки: " + std::to_string(opened.load.badLines);
        } else if (opened.load.firstConflict) {
            error = "в файле " + action.path +
                    " записи с разными данными по одному адресу: " + HexAddress(*opened.load.firstConflict);
        } else if (opened.load.bytesStored == 0) {
            error = "файл " + action.path + " не содержит данных";
        } else if (opened.firstPastChip) {
            error = "файл " + action.path + " не помещается в память микросхемы " +
                    std::string(chip.listText) + " (" + BytesText(static_cast<std::uint64_t>(capacity)) +
                    "): данные по адресу " + HexAddress(*opened.firstPastChip);
        }
        // Ends the "open" action on success and failure alike, before the early return.
        output.endAction(error.empty(), JsonLine().add("file", action.path), error);
        if (!error.empty()) {
            inputs.error = error;
            return inputs;
        }
        // The plan has judged the chip of an ELF file already (or --force let it through): the
        // write does not ask again.
        image.setFileTarget(std::nullopt);
        // Recorded only for an accepted file; the sum comes from the load itself, not from a
        // second read of the file.
        inputs.reads.push_back({action.path, opened.load.sha256});
        inputs.byAction[i] = std::move(image);
    }
    return inputs;
}

} // namespace strizh::line
