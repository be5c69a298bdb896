/*
 * Builds the fixed-size byte packets that the transaction functions send to the adapter. Nothing
 * here touches the link or keeps state, so the same arguments give the same bytes. Most builders
 * pass their leading bytes to one helper, and those with a 32-byte payload then copy it into the
 * packet from byte 32. A flash page takes several packets in order: the load header, as many data
 * packets as its code calls for, then the page write.
 */
#include "link/Packets.h"

#include <algorithm>
#include <initializer_list>

namespace strizh::link::packets {
namespace {

// The braces zero the whole packet first, which gives every short command its zero tail. The list
// length is not checked, so it must fit in the packet; the longest here is five bytes.
CommandPacket Make(std::initializer_list<std::uint8_t> leading) {
    CommandPacket packet{};
    std::copy(leading.begin(), leading.end(), packet.begin());
    return packet;
}

std::uint8_t High(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }
std::uint8_t Low(std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

} // namespace

CommandPacket ProgrammingEnable() { return Make({0xAC, 0x53, 0x00, 0x00}); }
CommandPacket LeaveProgramming() { return Make({0xAA, 0xAA, 0x00, 0x00}); }
CommandPacket ResetTarget() { return Make({0xAA, 0xBB, 0x00, 0x00}); }
CommandPacket SetIspClock(std::uint8_t code) { return Make({0xBB, 0xBB, code, 0x00}); }
CommandPacket SetTargetClock(std::uint8_t code) { return Make({0xBB, 0xCC, code, 0x00}); }

CommandPacket SetCoreMode(chips::ChipFamily family) {
    return family == chips::ChipFamily::Avr ? Make({0xEE, 0xEE, 0xEE, 0xEE}) : Make({0xEE, 0xEE, 0x00, 0x00});
}

// The selector is itself the command byte: kFlashLowBytes with address 0x0180 gives 20 01 80.
CommandPacket ReadFlashBlock(std::uint8_t selector, std::uint16_t address) {
    return Make({selector, High(address), Low(address)});
}

CommandPacket ReadEepromBlock(std::uint16_t address) { return Make({0xA0, High(address), Low(address), 0x00}); }
CommandPacket ReadLowConfigByte() { return Make({0x50, 0x00, 0x00, 0x00}); }
CommandPacket ReadHighConfigByte() { return Make({0x58, 0x08, 0x00, 0x00}); }
CommandPacket ReadExtendedConfigByte() { return Make({0x50, 0x08, 0x00, 0x00}); }
CommandPacket ReadLockBits() { return Make({0x58, 0x00, 0x00, 0x00}); }
CommandPacket ReadSignature() { return Make({0x30, 0x00, 0x00, 0x00}); }
CommandPacket LoadFlashPageHeader(std::uint8_t pageLoadCode) { return Make({0x48, 0x40, pageLoadCode}); }

CommandPacket FlashPageData(std::span<const std::uint8_t> data) {
    CommandPacket packet{};
    // LoadFlashPage passes all the bytes left in the page, so the cap matters: with 192 bytes
    // left, only the first 64 go into this packet.
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), packet.size()), packet.begin());
    return packet;
}

CommandPacket FlashPageFiller() {
    CommandPacket packet{};
    packet.fill(0xFF);
    return packet;
}

CommandPacket WriteFlashPage(std::uint16_t pageNumber) {
    return Make({0x4C, 0x40, High(pageNumber), Low(pageNumber)});
}

CommandPacket WriteEepromByte(std::uint16_t address, std::uint8_t value) {
    return Make({0xC0, High(address), Low(address), value});
}

CommandPacket WriteEepromPage(std::uint16_t address, std::span<const std::uint8_t, kEepromPageBytes> data) {
    CommandPacket packet = Make({0xC0, High(address), Low(address)});
    // The payload fills bytes 32 to 63, and bytes 3 to 31 stay zero. The span's fixed extent
    // guarantees the 32 bytes.
    std::copy(data.begin(), data.end(), packet.begin() + 32);
    return packet;
}

CommandPacket WriteLowConfigByte(std::uint8_t value) { return Make({0xAC, 0xA0, 0x00, value}); }
CommandPacket WriteHighConfigByte(std::uint8_t value) { return Make({0xAC, 0xA8, 0x00, value}); }
CommandPacket WriteExtendedConfigByte(std::uint8_t value) { return Make({0xAC, 0xA4, 0x00, value}); }
CommandPacket WriteLockBits(std::uint8_t value) { return Make({0xAC, 0xE0, 0x00, value}); }
CommandPacket ChipErase(std::uint8_t chipCode) { return Make({0xAC, 0x80, 0x00, 0x00, chipCode}); }

// Only the Rc form carries chipCode; the two Mcs51 forms ignore it.
CommandPacket ExtendedErase(ExtendedEraseForm form, std::uint8_t chipCode) {
    switch (form) {
    case ExtendedEraseForm::Rc:
        return Make({0xCC, 0xCC, 0xCC, chipCode, 0x00});
    case ExtendedEraseForm::Mcs51First:
        return Make({0xCC, 0xCC, 0x55, 0x55, 0x00});
    case ExtendedEraseForm::Mcs51Second:
        return Make({0xCC, 0xCC, 0x55, 0x55, 0x55});
    }
    // Reached only by a value outside the enumerators, which yields an all-zero packet.
    return Make({});
}

CommandPacket ReadUserArray() { return Make({0x32}); }

CommandPacket WriteUserArrayHalf(std::uint8_t half, std::span<const std::uint8_t, kUserArrayHalfBytes> data) {
    CommandPacket packet = Make({0x52, half});
    std::copy(data.begin(), data.end(), packet.begin() + 32);
    return packet;
}

// LoadFlashPage sends exactly this many packets after the header and counts unsent ones as owed,
// so the numbers must match what the adapter expects. Code 1 means 2 packets, or 128 bytes; code 3
// means 4, or 256.
int FlashPageDataPackets(std::uint8_t pageLoadCode) {
    switch (pageLoadCode) {
    case 0:
    case 2:
    case 5:
    case 8:
        return 1;
    case 1:
        return 2;
    case 3:
    case 7:
        return 4;
    default:
        return 0;
    }
}

} // namespace strizh::link::packets
