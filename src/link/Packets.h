#pragma once

#include "chips/ChipFamily.h"
#include "link/AdapterLink.h"

#include <cstdint>
#include <span>

// Command packets as pure byte functions: every byte not set here is 0x00, and addresses and
// page numbers go high byte first.
namespace strizh::link::packets {

enum class ExtendedEraseForm {
    Rc,          // CC CC CC chipCode 00
    Mcs51First,  // CC CC 55 55 00
    Mcs51Second, // CC CC 55 55 55
};

inline constexpr std::uint8_t kFlashLowBytes = 0x20;
inline constexpr std::uint8_t kFlashHighBytes = 0x28;
inline constexpr int kEepromPageBytes = 32;
inline constexpr int kUserArrayHalfBytes = 32;
inline constexpr std::uint8_t kUserArrayFirstHalf = 0x01;
inline constexpr std::uint8_t kUserArraySecondHalf = 0x02;

CommandPacket ProgrammingEnable();
CommandPacket LeaveProgramming();
CommandPacket ResetTarget();
CommandPacket SetIspClock(std::uint8_t code);
CommandPacket SetTargetClock(std::uint8_t code);
CommandPacket SetCoreMode(chips::ChipFamily family);
CommandPacket ReadFlashBlock(std::uint8_t selector, std::uint16_t address);
CommandPacket ReadEepromBlock(std::uint16_t address);
CommandPacket ReadLowConfigByte();
CommandPacket ReadHighConfigByte();
CommandPacket ReadExtendedConfigByte();
CommandPacket ReadLockBits();
CommandPacket ReadSignature();
CommandPacket LoadFlashPageHeader(std::uint8_t pageLoadCode);
// One data packet: every byte is data. Bytes past the end of `data` stay 0x00.
CommandPacket FlashPageData(std::span<const std::uint8_t> data);
// A data packet of 0xFF bytes: the erased value as page data, and no command the adapter knows.
CommandPacket FlashPageFiller();
CommandPacket WriteFlashPage(std::uint16_t pageNumber);
CommandPacket WriteEepromByte(std::uint16_t address, std::uint8_t value);
CommandPacket WriteEepromPage(std::uint16_t address, std::span<const std::uint8_t, kEepromPageBytes> data);
CommandPacket WriteLowConfigByte(std::uint8_t value);
CommandPacket WriteHighConfigByte(std::uint8_t value);
CommandPacket WriteExtendedConfigByte(std::uint8_t value);
CommandPacket WriteLockBits(std::uint8_t value);
CommandPacket ChipErase(std::uint8_t chipCode);
CommandPacket ExtendedErase(ExtendedEraseForm form, std::uint8_t chipCode);
CommandPacket ReadUserArray();
CommandPacket WriteUserArrayHalf(std::uint8_t half, std::span<const std::uint8_t, kUserArrayHalfBytes> data);

// Data packets that follow a page-load header: 0 for codes the adapter does not know.
int FlashPageDataPackets(std::uint8_t pageLoadCode);

} // namespace strizh::link::packets
