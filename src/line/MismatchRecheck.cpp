/*
 * Settles whether a byte that compared wrong was garbled by the ISP clock or is really wrong in
 * the chip. All traffic on the link comes first: remember the clock, slow it, open a session, read
 * one block, leave, restore the clock. Only then is the byte compared with the image and put into
 * words, so every early return below leaves the link already restored.
 */
#include "line/MismatchRecheck.h"

#include "images/HexText.h"
#include "line/LineAdvice.h"
#include "link/ClockCodes.h"
#include "link/Transactions.h"
#include "operations/ChipMemoryReads.h"
#include "operations/ChipSelection.h"

#include <array>

namespace strizh::line {
namespace {

// Relies on link::kIspClockItems being ordered with its slowest item last.
constexpr int kSlowestIsp = static_cast<int>(link::kIspClockItems.size()) - 1;

std::string IspText(int index) {
    return std::string(link::kIspClockItems[static_cast<std::size_t>(index)].text);
}

// Flash and EEPROM are read by block number, the address divided by the block size: with 128-byte
// blocks, address 300 lies in block 2. The user page is read whole. The caller indexes the result
// by the chip address, not by an offset in the block.
operations::ChipBytes ReadBlockOf(link::AdapterLink& link, const chips::ChipModel& chip, Memory memory,
                                  std::uint32_t address) {
    report::NoProgress progress;
    switch (memory) {
    case Memory::Flash: {
        const std::array<int, 1> block{static_cast<int>(address) / operations::FlashBlockBytes(chip)};
        return operations::ReadFlashBlocks(link, chip, block, progress);
    }
    case Memory::Eeprom: {
        const std::array<int, 1> block{static_cast<int>(address) / link::kPacketBytes};
        return operations::ReadEepromBlocks(link, chip, chip.eepromBytes, block, progress);
    }
    case Memory::UserPage:
        break;
    }
    return operations::ReadUserPage(link, chip);
}

} // namespace

MismatchRecheck RecheckMismatch(link::AdapterLink& link, const chips::ChipModel& chip, Memory memory,
                                const images::MemoryImage& image, std::uint32_t address) {
    const std::optional<int> before = IspIndexInUse(link);
    // An empty optional differs from any index, so an unknown clock also counts as slower. It is
    // then slowed but cannot be restored, hence the second test of before further down.
    const bool slower = before != kSlowestIsp;
    if (slower) {
        (void)link::SetIspClock(link, link::IspClockCode(kSlowestIsp));
    }
    operations::ChipBytes read;
    const bool enabled = link::ProgrammingEnable(link);
    if (enabled) {
        read = ReadBlockOf(link, chip, memory, address);
    }
    // Also runs when ProgrammingEnable failed, and comes before the clock is restored, so the
    // whole session stays at the slow clock.
    link::LeaveProgramming(link);
    if (slower && before) {
        (void)link::SetIspClock(link, link::IspClockCode(*before));
    }

    MismatchRecheck recheck;
    const std::string where = images::AddressText(address);
    const std::string slowest = IspText(kSlowestIsp);
    const std::string expected(image.cellText(address));
    // The size test must precede received() and the indexing below. Returning here leaves cause at
    // its default, NotRead.
    if (!enabled || address >= read.bytes.size() || !read.received(address)) {
        recheck.line =
            "Байт по адресу " + where + " на частоте ISP " + slowest + " прочитать снова не удалось";
        return recheck;
    }
    const std::uint8_t again = read.bytes[address];
    const std::string againText = images::FormatHexByte(again);
    // At the slowest ISP clock every chip that answers at all reads exactly: a byte that still
    // differs there is what the cell holds.
    std::string upper = expected;
    // The two values are compared as text, so "e1" from the image has to become "E1" first.
    for (char& c : upper) {
        c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    }
    if (againText != upper) {
        recheck.cause = MismatchCause::CellDoesNotHold;
        recheck.reason = "микросхема не хранит значение по этому адресу";
        recheck.line = "Микросхема не хранит значение по адресу " + where + ": на частоте ISP " + slowest +
                       " прочитано снова " + againText + " вместо " + expected +
                       " (неисправная ячейка или запись, которая не прошла); частота ISP тут ни при чём";
        return recheck;
    }
    recheck.cause = MismatchCause::IspClock;
    recheck.reason =
        "на частоте ISP " + (before ? IspText(*before) : std::string("прежней")) + " чтение ненадёжно";
    // Where the ISP clock cannot be selected, the advice turns to XTAL1 instead: an ISP clock of
    // 62.5 kHz needs at least 16 times that, 1 MHz.
    recheck.line = "На частоте ISP " + slowest + " по адресу " + where + " прочитано верно (" + againText +
                   "): частота ISP " + (before ? IspText(*before) + " " : std::string()) +
                   "слишком высока для микросхемы — " +
                   (operations::ClocksSelectable(chip)
                        ? "подберите её по --isp auto (причину найдёт --diagnose)"
                        : "её частоты постоянны, ей нужен тактовый сигнал на XTAL1 не ниже 16 частот ISP "
                          "(причину найдёт --diagnose)");
    return recheck;
}

} // namespace strizh::line
