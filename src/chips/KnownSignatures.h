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

} // namespace strizh::chips
