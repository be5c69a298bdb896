#include "operations/WriteChecks.h"

#include "images/ImageFileLines.h"
#include "operations/MemoryOperationLines.h"

namespace strizh::operations {

FileCheck CheckFileForWrite(report::OperatorLog& log, const images::MemoryImage& image, int capacity,
                            const std::optional<images::ReloadResult>& reload) {
    FileCheck check;
    const bool reloaded = reload && reload->status == images::ReloadStatus::Loaded;
    if (reloaded && (reload->load.badLines > 0 || reload->load.firstDroppedAddress)) {
        check.refusal = WriteRefusal::FileErrors; // the reload's lines stay above
    } else if (!image.isEmpty() && (check.firstPastChip = images::FirstFileDataPast(image, capacity))) {
        check.refusal = WriteRefusal::DataPastChip;
        if (!reloaded) { // a reload has named the address already
            report::ReportLine(log, images::DataPastChipLine(*check.firstPastChip));
        }
    } else {
        return check;
    }
    log.append(lines::kChipNotProgrammed);
    return check;
}

void ReportImageEmpty(report::OperatorLog& log, const images::MemoryImage& image) {
    log.clear();
    for (const std::string& line : image.emptyReason()) {
        log.append(line);
    }
    log.append(lines::kImageEmpty);
}

} // namespace strizh::operations
