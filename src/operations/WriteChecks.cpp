/*
 * Decides whether the file behind an image may be written to the chip, and puts the reason for a
 * refusal in the log. The checks form one chain in which the first that applies wins: file errors,
 * then a wrong chip, then data past the capacity.
 */
#include "operations/WriteChecks.h"

#include "images/ElfChipFit.h"
#include "images/ImageFileLines.h"
#include "operations/MemoryOperationLines.h"

namespace strizh::operations {

FileCheck CheckFileForWrite(report::OperatorLog& log, const images::MemoryImage& image,
                            const chips::ChipModel& chip, int capacity,
                            const std::optional<images::ReloadResult>& reload) {
    FileCheck check;
    const bool reloaded = reload && reload->status == images::ReloadStatus::Loaded;
    std::optional<images::ElfChipFit> fit;
    // Without a recorded target there is nothing to compare with the chip, so fit stays empty and
    // the chip check is passed over.
    if (!image.isEmpty() && image.fileTarget()) {
        fit = images::FitElfToChip(*image.fileTarget(), chip);
    }
    if (reloaded &&
        (reload->load.badLines > 0 || reload->load.firstConflict || reload->load.firstDroppedAddress)) {
        check.refusal = WriteRefusal::FileErrors; // the reload's lines stay above
    } else if (!image.isEmpty() && !image.fileFaults().empty()) {
        // The image window was open, so nothing was reloaded: the open's lines say it again.
        check.refusal = WriteRefusal::FileErrors;
        log.clear();
        for (const std::string& line : image.fileFaults()) {
            log.append(line);
        }
    } else if (fit && !fit->fits) {
        check.refusal = WriteRefusal::OtherChip;
        report::ReportLine(log, fit->line);
    } else if (!image.isEmpty() && (check.firstPastChip = images::FirstFileDataPast(image, capacity))) {
        check.refusal = WriteRefusal::DataPastChip;
        if (!reloaded) { // a reload has named the address already
            report::ReportLine(log, images::DataPastChipLine(*check.firstPastChip));
        }
    } else {
        // The only way out without a refusal; the log is left untouched.
        return check;
    }
    log.append(lines::kChipNotProgrammed);
    return check;
}

void ReportImageEmpty(report::OperatorLog& log, const images::MemoryImage& image) {
    // Cleared first, so the reasons and the closing line stand alone.
    log.clear();
    for (const std::string& line : image.emptyReason()) {
        log.append(line);
    }
    log.append(lines::kImageEmpty);
}

} // namespace strizh::operations
