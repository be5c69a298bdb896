/*
 * Judges how well a chip follows the ISP clock and supplies the random draws that turn a marginal
 * judgement into byte errors. The clock lookups pass straight through to the link's tables.
 */
#include "sim/IspRule.h"

#include "link/ClockCodes.h"

#include <cmath>

namespace strizh::sim {
namespace {

constexpr double kSixthFromHz = 12'000'000;
constexpr double kMcs51Divisor = 16; // eight oscillator periods for each of SCK's high and low
constexpr double kErrorAtLimit = 0.01;
constexpr double kErrorGrowth = 100; // per unit of r: p reaches 1 at r = 2

} // namespace

std::optional<std::uint32_t> IspClockHz(std::uint8_t code) { return link::IspClockHz(code); }

std::optional<std::uint32_t> TargetClockHz(std::uint8_t code) { return link::TargetClockHz(code); }

IspJudgement JudgeIsp(chips::ChipFamily family, double ispHz, double chipHz) {
    if (chipHz <= 0) {
        return {IspLink::Silent, INFINITY, 1};
    }
    // The divisor steps up at exactly 12 MHz, so the limit falls from just under 3 MHz to 2 MHz
    // there.
    const double avrDivisor = chipHz >= kSixthFromHz ? 6 : 4;
    const double limit = chipHz / (family == chips::ChipFamily::Mcs51 ? kMcs51Divisor : avrDivisor);
    const double ratio = ispHz / limit;
    if (ratio < 1) {
        return {IspLink::Exact, ratio, 0};
    }
    if (ratio < 2) {
        // At ratio 1.5 this gives 0.01 × 100^0.5 = 0.1.
        return {IspLink::Marginal, ratio, kErrorAtLimit * std::pow(kErrorGrowth, ratio - 1)};
    }
    return {IspLink::Silent, ratio, 1};
}

std::uint64_t SimRandom::next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double SimRandom::uniform() {
    // The top 53 bits fit a double exactly, so the largest result is 1 − 2^-53 and chance(1) is
    // true on every draw.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

bool SimRandom::chance(double probability) {
    return uniform() < probability;
}

int SimRandom::below(int bound) {
    return bound <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(bound));
}

} // namespace strizh::sim
