#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Which chips a signature belongs to. The catalogue itself holds no signatures: the operations
// that depend on one (the ЛМ101 revision rules) test it directly.
namespace strizh::chips {

using SignatureBytes = std::array<std::uint8_t, 3>;

// Of the two ЛМ101 productions, which one a signature names; None for every other chip.
enum class Revision { None, Revised, Older };

struct KnownSignature {
    SignatureBytes bytes;
    int chipIndex; // the catalogue position
    Revision revision;
};

// Every signature a catalogue chip reports, in catalogue order.
[[nodiscard]] std::span<const KnownSignature> KnownSignatures();

// Every entry with these bytes, in catalogue order; empty for a signature no known chip has.
// More than one chip can share a signature: the revised ЛМ101 reports the ATmega8535's.
[[nodiscard]] std::vector<KnownSignature> ChipsWithSignature(const SignatureBytes& bytes);

// What a signature read from the socket says about the chip selected for a write.
enum class SignatureFit {
    Fits,      // the selected chip's own, or one no chip of the catalogue reports (an older ЛМ101)
    NoAnswer,  // 00 00 00 or FF FF FF: the lines stayed low or high, no chip answered
    OtherChip, // the signature of other catalogue chips only
};

struct SignatureJudgement {
    SignatureFit fit = SignatureFit::Fits;
    std::vector<KnownSignature> owners; // the catalogue chips that report these bytes
    // Fits, and other catalogue chips report the same bytes: the write cannot tell them apart.
    [[nodiscard]] bool shared() const { return fit == SignatureFit::Fits && owners.size() > 1; }
};

// A signature that no catalogue chip reports is let through: the older ЛМ101 productions report
// signatures of their own, and the bytes of the chips without a published datasheet are known
// only from the chips seen so far. Refused are the dead lines and the bytes of another chip.
[[nodiscard]] SignatureJudgement JudgeSignature(const SignatureBytes& bytes, int chipIndex);

} // namespace strizh::chips
