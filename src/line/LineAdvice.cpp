/*
 * Turns the adapter's current ISP clock and the chip's properties into Russian advice lines for
 * failed operations. The clock code held by the link is looked up in the shared ISP list, and the
 * resulting index selects both the text and the frequency used in the messages.
 * BlankSignatureLines takes its causes through the FailureAdvice interface, so the clock advice
 * reaches it without a direct tie to LineAdvice.
 */
#include "line/LineAdvice.h"

#include "link/ClockCodes.h"
#include "operations/ChipSelection.h"

namespace strizh::line {
namespace {

// The last list item is taken as the slowest, so the list must stay ordered with its slowest clock
// at the end.
constexpr int kSlowestIsp = static_cast<int>(link::kIspClockItems.size()) - 1;
// A chip on a fixed clock follows the ISP clock while its own is at least this many times faster.
constexpr int kFixedClockRatio = 16;

std::string IspText(int index) {
    return std::string(link::kIspClockItems[static_cast<std::size_t>(index)].text);
}

// "1МГц", "62,5кГц": as the clock lists write frequencies.
std::string HzText(double hz) {
    const bool mega = hz >= 1'000'000;
    std::string text = std::to_string(hz / (mega ? 1'000'000 : 1'000));
    // The point stops the erasing, so zeros of the whole part survive: 62500 gives "62.500000",
    // then "62.5"; 100000 gives "100.000000", then "100." and "100" once the point is dropped.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    if (const std::size_t point = text.find('.'); point != std::string::npos) {
        text[point] = ',';
    }
    return text + (mega ? "МГц" : "кГц");
}

} // namespace

std::optional<int> IspIndexInUse(const link::AdapterLink& link) {
    for (std::size_t i = 0; i < link::kIspClockItems.size(); ++i) {
        if (link::kIspClockItems[i].code == link.ispClockCode) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::vector<std::string> LineAdvice::enableRefusedCauses() const {
    const std::optional<int> isp = IspIndexInUse(link_);
    // At the slowest item there is no lower clock to suggest, and before the first setting there
    // is no index to name.
    if (!isp || *isp >= kSlowestIsp) {
        return {};
    }
    if (!operations::ClocksSelectable(chip_)) {
        // The threshold scales with the clock in use: at 62.5 kHz the text asks for 16 × 62500 Hz,
        // written as "1МГц".
        const double ispHz = link::kIspClockItems[static_cast<std::size_t>(*isp)].hz;
        return {
            " - у " + std::string(chip_.listText) +
            " частоты программирования постоянны: микросхеме нужен тактовый сигнал платы на XTAL1 не ниже " +
            HzText(kFixedClockRatio * ispHz) + " (в " + std::to_string(kFixedClockRatio) +
            " раз выше частоты ISP " + IspText(*isp) + ");"};
    }
    return {" - частота ISP " + IspText(*isp) +
            " может быть слишком высокой для собственного такта микросхемы: подберите её по --isp auto, "
            "причину найдёт --diagnose;"};
}

std::vector<std::string> LineAdvice::compareMismatchAdvice(report::Compared compared) const {
    if (compared == report::Compared::Memory) {
        return {};
    }
    // Reading at the slowest clock separates the two causes: an unchanged value rules out a
    // reading error from speed.
    return {"Рекомендация: прочитайте байты снова на частоте --isp " + IspText(kSlowestIsp) +
            ": то же значение — бит не записывается; другое — частота ISP слишком высока (--isp auto)"};
}

std::vector<std::string> BlankSignatureLines(const operations::Signature& signature,
                                             const report::FailureAdvice& advice) {
    const bool zeros = signature == operations::Signature{0x00, 0x00, 0x00};
    if (!zeros && signature != operations::Signature{0xFF, 0xFF, 0xFF}) {
        return {};
    }
    std::vector<std::string> lines = {std::string("Сигнатура ") + (zeros ? "00 00 00" : "FF FF FF") +
                                      ": микросхема не отвечает на чтение. Возможные причины:"};
    // The returned vector is a temporary that lives until the loop ends, so its strings can be
    // moved out.
    for (std::string& cause : advice.enableRefusedCauses()) {
        lines.push_back(std::move(cause));
    }
    lines.push_back(zeros ? " - линия MISO прижата к нулю или микросхема не слушает (--diagnose);"
                          : " - линия MISO не подключена или подтянута к питанию (--diagnose);");
    return lines;
}

} // namespace strizh::line
