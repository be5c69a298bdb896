/*
 * Composes the log texts that carry an address and logs a compare's outcome; the functions
 * returning a string log nothing themselves, so their caller must.
 */
#include "operations/MemoryOperationLines.h"

#include "images/MemoryImage.h"

namespace strizh::operations::lines {

std::string MismatchLine(std::uint32_t address) {
    return "Ошибка сравнения по адресу: " + images::AddressText(address);
}

void ReportCompareResult(report::OperatorLog& log, std::optional<std::uint32_t> firstMismatch,
                         const report::FailureAdvice* advice) {
    // Tests whether an address is present, not its value, so a mismatch at address 0 is still
    // reported as one.
    if (firstMismatch) {
        report::ReportLine(log, MismatchLine(*firstMismatch));
        if (advice != nullptr) {
            for (const std::string& line : advice->compareMismatchAdvice(report::Compared::Memory)) {
                log.append(line);
            }
            // Leaves even when the advice gave no lines; only a null pointer reaches the fixed
            // recommendation below.
            return;
        }
        log.append(kSlowDownSpi);
    } else {
        report::ReportLine(log, kMatch);
    }
}

std::string BlocksMissingLine(std::uint32_t firstMissingAddress) {
    return "Часть блоков не прочитана, первый непрочитанный адрес: " +
           images::AddressText(firstMissingAddress);
}

std::string PagesNotWrittenLine(std::uint32_t firstUnwrittenAddress) {
    return "Часть страниц не записана, первая незаписанная по адресу: " + images::AddressText(firstUnwrittenAddress);
}

} // namespace strizh::operations::lines
