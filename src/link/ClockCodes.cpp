/*
 * Maps list positions to the clock codes the adapter takes, and codes back to frequencies. The
 * plain lookups replace a bad position with the default item, while the apply functions send
 * nothing for it.
 */
#include "link/ClockCodes.h"

#include "link/Transactions.h"
#include "report/ReportBlocks.h"

namespace strizh::link {
namespace {

template <std::size_t N>
bool InList(const std::array<ClockItem, N>& items, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < items.size();
}

// The connection is checked before the index, so with no adapter even an empty selection reports
// NotConnected. The two clocks share these steps and differ only in their list and `send`.
template <std::size_t N>
ClockApplyResult Apply(AdapterLink& link, const std::array<ClockItem, N>& items, int index,
                       bool (*send)(AdapterLink&, std::uint8_t)) {
    if (!link.connected) {
        report::ReportNotConnected(link.log);
        return ClockApplyResult::NotConnected;
    }
    if (!InList(items, index)) {
        return ClockApplyResult::NoItem;
    }
    return send(link, items[static_cast<std::size_t>(index)].code) ? ClockApplyResult::Sent
                                                                    : ClockApplyResult::Failed;
}

} // namespace

// Index -1 or 7 falls back to item 4, code 0xA5 (125 kHz).
std::uint8_t IspClockCode(int index) {
    return kIspClockItems[InList(kIspClockItems, index) ? static_cast<std::size_t>(index) : kDefaultIspClockIndex].code;
}

// Index -1 or 6 falls back to item 2, code 0xB1 (1 MHz).
std::uint8_t TargetClockCode(int index) {
    return kTargetClockItems[InList(kTargetClockItems, index) ? static_cast<std::size_t>(index)
                                                               : kDefaultTargetClockIndex]
        .code;
}

namespace {

// Searches by code because position cannot be worked out from it: 0xB4 is the second target item,
// 2 MHz. Code 0, which a link holds before its first ISP clock is set, matches no item.
template <std::size_t N>
std::optional<std::uint32_t> HzOf(const std::array<ClockItem, N>& items, std::uint8_t code) {
    for (const ClockItem& item : items) {
        if (item.code == code) {
            return item.hz;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint32_t> IspClockHz(std::uint8_t code) { return HzOf(kIspClockItems, code); }

std::optional<std::uint32_t> TargetClockHz(std::uint8_t code) { return HzOf(kTargetClockItems, code); }

ClockApplyResult ApplyIspClock(AdapterLink& link, int index) { return Apply(link, kIspClockItems, index, SetIspClock); }

ClockApplyResult ApplyTargetClock(AdapterLink& link, int index) {
    return Apply(link, kTargetClockItems, index, SetTargetClock);
}

} // namespace strizh::link
