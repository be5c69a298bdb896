#include "operations/SignatureChecks.h"

#include <gtest/gtest.h>

namespace strizh::operations {
namespace {

TEST(SignatureChecks, OnlyTheRevisedSignatureInItsOrder) {
    EXPECT_TRUE(IsRevisedSignature({0x1E, 0x93, 0x08}));
    EXPECT_FALSE(IsRevisedSignature({0x1E, 0x93, 0x07}));
    EXPECT_FALSE(IsRevisedSignature({0x08, 0x93, 0x1E}));
    EXPECT_FALSE(IsRevisedSignature({0x00, 0x00, 0x00}));
}

TEST(SignatureChecks, InternalRcClockByTheLowFourBits) {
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
