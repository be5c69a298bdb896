/*
 * Two tests on bytes already read from the chip; neither uses the link.
 */
#include "operations/SignatureChecks.h"

namespace strizh::operations {

bool IsRevisedSignature(const Signature& signature) {
    return signature == kRevisedSignature;
}

bool IsInternalRcClock(std::uint8_t lowConfigByte) {
    // 0xE4 gives 4, which is internal; 0xE0 gives 0 and 0xEF gives 15, which are not.
    const int clockSelect = lowConfigByte & 0x0F;
    return clockSelect >= 1 && clockSelect <= 4;
}

} // namespace strizh::operations
