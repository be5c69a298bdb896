#pragma once

#include "chips/ChipFamily.h"
#include "link/AdapterLink.h"
#include "link/Packets.h"

#include <array>
#include <cstdint>
#include <span>

// Every exchange with the adapter. A transaction never throws and never retries: a failed
// transfer appends its failure report to the link's log and the caller goes on.
namespace strizh::link {

// A reply that carries data. `received` is false when a transfer of the exchange failed;
// the bytes are then zero, never left over from an earlier exchange.
struct BlockReply {
    ReplyPacket bytes{};
    bool received = false;
};

struct ByteReply {
    std::uint8_t value = 0;
    bool received = false;
};

struct SignatureReply {
    std::array<std::uint8_t, 3> bytes{};
    bool received = false;
};

// Time-outs in milliseconds (write / read use the same value unless named otherwise).
inline constexpr int kTimeoutShort = 1000;
inline constexpr int kTimeoutNormal = 5000;
inline constexpr int kTimeoutPageWrite = 30000;
inline constexpr int kTimeoutExtendedEraseReply = 300000;

// True exactly when reply byte 0 is 0x53.
[[nodiscard]] bool ProgrammingEnable(AdapterLink& link);
// The remaining commands return true when every transfer of the exchange succeeded.
bool LeaveProgramming(AdapterLink& link);
bool ResetTarget(AdapterLink& link);
// The three set-up commands report a failure with the enable-failure hint lines.
bool SetIspClock(AdapterLink& link, std::uint8_t code);
bool SetTargetClock(AdapterLink& link, std::uint8_t code);
bool SetCoreMode(AdapterLink& link, chips::ChipFamily family);

// The request is written, then the reply is read even when the write failed.
BlockReply ReadFlashBlock(AdapterLink& link, std::uint8_t selector, std::uint16_t address);
BlockReply ReadEepromBlock(AdapterLink& link, std::uint16_t address);

ByteReply ReadLowConfigByte(AdapterLink& link);
ByteReply ReadHighConfigByte(AdapterLink& link);
ByteReply ReadExtendedConfigByte(AdapterLink& link);
ByteReply ReadLockBits(AdapterLink& link);
SignatureReply ReadSignature(AdapterLink& link);

struct PageLoad {
    bool allTransfers = true; // every transfer of the load succeeded
    bool loaded = true;       // the adapter holds the page's bytes: it may be written
    explicit operator bool() const { return allTransfers; }
};

// Header, then the page's bytes in 64-byte data packets (how many follows from the code).
// A failed packet skips only its own reply. After a failed header no page data goes out (see
// the definition), and the page is not loaded.
PageLoad LoadFlashPage(AdapterLink& link, std::uint8_t pageLoadCode, std::span<const std::uint8_t> pageBytes);
// The number is the page's position in the write sequence, not its address.
bool WriteFlashPage(AdapterLink& link, std::uint16_t pageNumber);
bool WriteEepromByte(AdapterLink& link, std::uint16_t address, std::uint8_t value);
bool WriteEepromPage(AdapterLink& link, std::uint16_t address,
                     std::span<const std::uint8_t, packets::kEepromPageBytes> data);
bool WriteLowConfigByte(AdapterLink& link, std::uint8_t value);
bool WriteHighConfigByte(AdapterLink& link, std::uint8_t value);
bool WriteExtendedConfigByte(AdapterLink& link, std::uint8_t value);
bool WriteLockBits(AdapterLink& link, std::uint8_t value);
bool ChipErase(AdapterLink& link, std::uint8_t chipCode);
// The reply may take up to five minutes.
bool ExtendedErase(AdapterLink& link, packets::ExtendedEraseForm form, std::uint8_t chipCode);
BlockReply ReadUserArray(AdapterLink& link);
bool WriteUserArrayHalf(AdapterLink& link, std::uint8_t half,
                        std::span<const std::uint8_t, packets::kUserArrayHalfBytes> data);

} // namespace strizh::link
