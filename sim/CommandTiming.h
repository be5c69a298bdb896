#pragma once

#include "chips/ChipFamily.h"
#include "link/AdapterLink.h"
#include "sim/ChipSilicon.h"

#include <chrono>
#include <cstdint>

// How long the adapter takes over one command: the bytes it shifts over the ISP wire at the ISP
// clock, then the chip's self-timed wait. USB adds one frame (1 ms) to each bulk call on top; the
// adapter counts that itself (SimAdapter).
//
// ISP bytes by command (each AVR serial programming instruction is four bytes; the 8051 chips'
// byte-mode instructions too):
//
// | command                                   | ISP bytes            | then the chip's wait |
// |-------------------------------------------|----------------------|----------------------|
// | AC 53 programming enable                  | 4                    | —                    |
// | AA, BB, EE (the adapter's own), 48 header | 0                    | —                    |
// | 20/28 Flash block, A0 EEPROM block, 32    | 64 × 4 = 256         | —                    |
// | page-load data packet                     | 64 × 4 = 256         | —                    |
// | 50/58 configuration or lock byte read     | 4                    | —                    |
// | 30 signature                              | 3 × 4 = 12           | —                    |
// | 4C 40 page write                          | 4                    | Flash page           |
// | C0 EEPROM write: AVR byte / 8051 page     | 4 / 32 × 4 = 128     | EEPROM               |
// | 52 user page half                         | 32 × 4 = 128         | EEPROM               |
// | AC A0/A8/A4/E0 configuration, lock write  | 4                    | configuration        |
// | AC 80 chip erase, CC CC extended erase    | 4                    | chip erase           |
//
// The adapter shifts and waits the same whether or not the chip follows: it does not poll it.
namespace strizh::sim {

inline constexpr int kIspBytesPerInstruction = 4;
inline constexpr std::chrono::microseconds kUsbFrame{1000}; // a full-speed device answers in the next frame

struct CommandCost {
    int ispBytes = 0;
    std::chrono::microseconds chipWait{0};
    bool operator==(const CommandCost&) const = default;
};

// The cost of a command packet (not a page-load data packet). `waits`: the chip in the socket's,
// or none for an empty socket (no wait).
[[nodiscard]] CommandCost CostOfCommand(const link::CommandPacket& packet, chips::ChipFamily coreMode,
                                        const ChipWaits* waits);
// One page-load data packet: 64 bytes, each loaded with its own instruction.
[[nodiscard]] CommandCost CostOfPageData();

// The time `ispBytes` take on the wire at `ispHz`: 8 bits each.
[[nodiscard]] std::chrono::microseconds WireTime(std::int64_t ispBytes, std::uint32_t ispHz);

} // namespace strizh::sim
