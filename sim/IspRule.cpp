#include "sim/IspRule.h"

#include <cmath>

namespace strizh::sim {
namespace {

constexpr double kSixthFromHz = 12'000'000;
constexpr double kErrorAtLimit = 0.01;
constexpr double kErrorGrowth = 100; // per unit of r: p reaches 1 at r = 2

} // namespace

std::optional<std::uint32_t> IspClockHz(std::uint8_t code) {
    switch (code) {
    case 0xA1:
        return 2'000'000;
    case 0xA2:
        return 1'000'000;
    case 0xA3:
        return 500'000;
    case 0xA4:
        return 250'000;
    case 0xA5:
        return 125'000;
    case 0xA6:
        return 62'500;
    case 0xA7:
        return 5'000;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint32_t> TargetClockHz(std::uint8_t code) {
    switch (code) {
    case 0xB0:
        return 4'000'000;
    case 0xB1:
        return 1'000'000;
    case 0xB2:
        return 500'000;
    case 0xB3:
        return 250'000;
    case 0xB4:
        return 2'000'000;
    case 0xB5:
        return 32'768;
    default:
        return std::nullopt;
    }
}

IspJudgement JudgeIsp(double ispHz, double chipHz) {
    if (chipHz <= 0) {
        return {IspLink::Silent, INFINITY, 1};
    }
    const double limit = chipHz / (chipHz >= kSixthFromHz ? 6 : 4);
    const double ratio = ispHz / limit;
    if (ratio < 1) {
        return {IspLink::Exact, ratio, 0};
    }
    if (ratio < 2) {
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
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

bool SimRandom::chance(double probability) {
    return uniform() < probability;
}

int SimRandom::below(int bound) {
    return bound <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(bound));
}

} // namespace strizh::sim
