// The five kinds of clock an AVR-compatible chip's clock select bits choose, and the 8051 chips
// whose byte chooses none.
#include "chips/ChipModel.h"
#include "chips/ConfigTables.h"
#include "operations/ClockKind.h"

#include <gtest/gtest.h>
#include <string>

namespace strizh::operations {
namespace {

constexpr int kAtmega16 = 1;
constexpr int kLm201 = 5;

TEST(ClockKind, FollowsTheClockSelectBits) {
    const ClockKind bySelect[16] = {
        ClockKind::ExternalClock, ClockKind::InternalRc,
        ClockKind::InternalRc,    ClockKind::InternalRc,
        ClockKind::InternalRc,    ClockKind::ExternalRc,
        ClockKind::ExternalRc,    ClockKind::ExternalRc,
        ClockKind::ExternalRc,    ClockKind::LowFrequencyCrystal,
        ClockKind::Crystal,       ClockKind::Crystal,
        ClockKind::Crystal,       ClockKind::Crystal,
        ClockKind::Crystal,       ClockKind::Crystal,
    };
    for (int select = 0; select < 16; ++select) {
        // The upper bits (brown-out, start-up) choose no clock.
        for (const std::uint8_t upper : {0x00, 0xE0, 0x30}) {
            const chips::ConfigBytes bytes{static_cast<std::uint8_t>(upper | select), 0xD9, 0xFF};
            EXPECT_EQ(ClockKindOf(chips::chipAt(kAtmega16), bytes), bySelect[select]) << select;
        }
    }
}

// Each kind's words appear in the configuration tab's item text of every setting of that kind.
TEST(ClockKind, TextsNameWhatTheClockListSays) {
    for (const chips::ClockSource& source : chips::ClockSources()) {
        const auto kind =
            ClockKindOf(chips::chipAt(kAtmega16), chips::ConfigBytes{source.clockSelect, 0xFF, 0xFF});
        ASSERT_TRUE(kind.has_value());
        // From the second letter on: the list capitalises the first (a two-byte Cyrillic letter).
        const std::string words = std::string(ClockKindText(*kind)).substr(2);
        EXPECT_NE(source.text.find(words), std::string_view::npos) << source.text;
    }
}

TEST(ClockKind, An8051ChipHasNone) {
    for (const std::uint8_t byte : {0x00, 0x09, 0x1E, 0xFF}) {
        EXPECT_FALSE(ClockKindOf(chips::chipAt(kLm201), chips::ConfigBytes{byte, 0xFF, 0xFF}).has_value());
    }
}

} // namespace
} // namespace strizh::operations
