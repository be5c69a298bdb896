#include "chips/KnownSignatures.h"

#include <algorithm>

namespace strizh::chips {
namespace {

// ATmega16 (1E 94 03), ATmega8535 (1E 93 08) and ATmega128 (1E 97 02): the signature bytes of
// their datasheets' serial programming chapters. ЛМ101, ЛМ102, ЛМ201 and ЛМ202 have no published
// datasheet here: their bytes are the ones this project's simulated chips report, and the revised
// ЛМ101 is told from the older one by 1E 93 08 (operations::kRevisedSignature).
constexpr std::array<KnownSignature, 8> kKnown = {{
    {{0x1E, 0x93, 0x08}, 0, Revision::Revised},
    {{0x1E, 0x93, 0x07}, 0, Revision::Older},
    {{0x1E, 0x94, 0x03}, 1, Revision::None},
    {{0x1E, 0x93, 0x08}, 2, Revision::None},
    {{0x1E, 0x97, 0x02}, 3, Revision::None},
    {{0x1E, 0x97, 0x82}, 4, Revision::None},
    {{0x1E, 0x73, 0x01}, 5, Revision::None},
    {{0x1E, 0x75, 0x01}, 6, Revision::None},
}};

} // namespace

std::span<const KnownSignature> KnownSignatures() {
    return kKnown;
}

std::vector<KnownSignature> ChipsWithSignature(const SignatureBytes& bytes) {
    std::vector<KnownSignature> matches;
    for (const KnownSignature& known : kKnown) {
        if (known.bytes == bytes) {
            matches.push_back(known);
        }
    }
    return matches;
}

SignatureJudgement JudgeSignature(const SignatureBytes& bytes, int chipIndex) {
    SignatureJudgement judgement;
    if (bytes == SignatureBytes{0x00, 0x00, 0x00} || bytes == SignatureBytes{0xFF, 0xFF, 0xFF}) {
        judgement.fit = SignatureFit::NoAnswer;
        return judgement;
    }
    judgement.owners = ChipsWithSignature(bytes);
    const bool own =
        std::any_of(judgement.owners.begin(), judgement.owners.end(),
                    [chipIndex](const KnownSignature& known) { return known.chipIndex == chipIndex; });
    judgement.fit = judgement.owners.empty() || own ? SignatureFit::Fits : SignatureFit::OtherChip;
    return judgement;
}

} // namespace strizh::chips
