#pragma once

#include "chips/ChipFamily.h"

#include <cstdint>
#include <optional>

// The adapter's two clocks and how well a chip follows the ISP clock. Frequencies in hertz.
namespace strizh::sim {

// What the adapter runs until the first SetIspClock and SetTargetClock.
inline constexpr std::uint32_t kDefaultIspHz = 125'000;
inline constexpr std::uint32_t kDefaultClkHz = 1'000'000;

// The adapter's frequency for a clock code, from the link's lists: ISP codes 0xA1..0xA7 (2 MHz down
// to 5 kHz) and CLK codes 0xB0..0xB5 (4 MHz down to the watch crystal's 32 768 Hz); none for another code.
[[nodiscard]] std::optional<std::uint32_t> IspClockHz(std::uint8_t code);
[[nodiscard]] std::optional<std::uint32_t> TargetClockHz(std::uint8_t code);

enum class IspLink {
    Exact,    // every byte shifted in or out is right
    Marginal, // each byte goes wrong with `byteErrorProbability`
    Silent,   // the chip does not follow at all
};

struct IspJudgement {
    IspLink link = IspLink::Exact;
    double ratio = 0;                // r: the ISP clock over its limit for this chip clock
    double byteErrorProbability = 0; // Marginal only
};

// The ISP rule. The AVR datasheets ask for SCK high and low phases longer than two CPU cycles
// (three from 12 MHz), so the ISP clock must stay below a quarter of the chip's clock (a sixth
// from 12 MHz). The 8051 family's serial programming asks for SCK high and low of at least eight
// oscillator periods each: below a sixteenth of the chip's clock. With r = ISP clock ÷ that limit:
// - r < 1: exact;
// - 1 ≤ r < 2: marginal, each byte wrong with p(r) = 0.01 × 100^(r − 1): 1 % at the limit, ten
//   times more every half step, every byte at r = 2;
// - r ≥ 2, or a chip without a clock (0 Hz): silent.
[[nodiscard]] IspJudgement JudgeIsp(chips::ChipFamily family, double ispHz, double chipHz);

// The simulator's dice: splitmix64, so a seed gives the same draws on every machine and library.
class SimRandom {
  public:
    explicit SimRandom(std::uint64_t seed = 1) : state_(seed) {}
    void reseed(std::uint64_t seed) { state_ = seed; }
    [[nodiscard]] std::uint64_t next();
    [[nodiscard]] double uniform();                // [0, 1)
    [[nodiscard]] bool chance(double probability); // true with that probability
    [[nodiscard]] int below(int bound);            // 0 .. bound - 1

  private:
    std::uint64_t state_;
};

} // namespace strizh::sim
