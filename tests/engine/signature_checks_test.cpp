/*
 * Tests the pure decisions made from bytes already read, without a link or a simulated chip. The
 * first group recognises the revised signature and the internal RC clock setting, the two facts
 * that decide whether a lock write to chip 0 may go ahead. The second group judges whether a
 * signature fits the selected chip of the list.
 */
#include "chips/KnownSignatures.h"
#include "operations/SignatureChecks.h"

#include <gtest/gtest.h>

namespace strizh::operations {
namespace {

// All three bytes must match in place; the older chip differs only in the last one, 07 instead of
// 08.
TEST(SignatureChecks, OnlyTheRevisedSignatureInItsOrder) {
    EXPECT_TRUE(IsRevisedSignature({0x1E, 0x93, 0x08}));
    EXPECT_FALSE(IsRevisedSignature({0x1E, 0x93, 0x07}));
    EXPECT_FALSE(IsRevisedSignature({0x08, 0x93, 0x1E}));
    EXPECT_FALSE(IsRevisedSignature({0x00, 0x00, 0x00}));
}

TEST(SignatureChecks, InternalRcClockByTheLowFourBits) {
    // Tries each byte value, so the upper four bits are shown to have no influence. The counter is
    // an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) {
        const int clockSelect = b & 0x0F;
        EXPECT_EQ(IsInternalRcClock(static_cast<std::uint8_t>(b)), clockSelect >= 1 && clockSelect <= 4) << b;
    }
    EXPECT_TRUE(IsInternalRcClock(0xE1));
    EXPECT_TRUE(IsInternalRcClock(0x24));
    EXPECT_FALSE(IsInternalRcClock(0xE0));
    EXPECT_FALSE(IsInternalRcClock(0xE5));
    EXPECT_FALSE(IsInternalRcClock(0x0F));
}

} // namespace
} // namespace strizh::operations

namespace strizh::chips {
namespace {

// Chip list positions: 0 ЛМ101, 1 ATmega16, 2 ATmega8535, 3 ATmega128.
TEST(SignatureJudgement, DeadLinesAndAnotherChipAreRefusedTheRestFits) {
    struct Case {
        SignatureBytes bytes;
        int chip;
        SignatureFit fit;
        bool shared;
    };
    // A signature is refused as another chip's only when the list knows it and the selected chip
    // does not have it. One that is not in the list fits, as 1E 95 0F shows. Chips 0 and 2 both
    // have 1E 93 08, so it fits either and is marked as shared.
    const Case cases[] = {
        {{0x1E, 0x94, 0x03}, 1, SignatureFit::Fits, false},
        {{0x00, 0x00, 0x00}, 1, SignatureFit::NoAnswer, false},
        {{0xFF, 0xFF, 0xFF}, 0, SignatureFit::NoAnswer, false},
        {{0x1E, 0x97, 0x02}, 1, SignatureFit::OtherChip, false},
        {{0x1E, 0x93, 0x08}, 1, SignatureFit::OtherChip, false},
        {{0x1E, 0x93, 0x08}, 0, SignatureFit::Fits, true},
        {{0x1E, 0x93, 0x08}, 2, SignatureFit::Fits, true},
        {{0x1E, 0x93, 0x07}, 0, SignatureFit::Fits, false},      // the older ЛМ101
        {{0x1E, 0x93, 0x07}, 2, SignatureFit::OtherChip, false}, // ... is no ATmega8535
        {{0x1E, 0x95, 0x0F}, 1, SignatureFit::Fits, false},      // no chip of the list
    };
    for (const Case& c : cases) {
        const SignatureJudgement judgement = JudgeSignature(c.bytes, c.chip);
        // The braces turn the bytes into int; streamed as they are, they would print as
        // characters.
        EXPECT_EQ(judgement.fit, c.fit) << int{c.bytes[1]} << " " << int{c.bytes[2]} << " chip " << c.chip;
        EXPECT_EQ(judgement.shared(), c.shared) << int{c.bytes[2]} << " chip " << c.chip;
    }
}

} // namespace
} // namespace strizh::chips
