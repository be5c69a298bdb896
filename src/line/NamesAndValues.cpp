/*
 * Turns typed text into chip positions, hertz, clock list positions and programming targets, with
 * nullopt for whatever is not recognised. FoldCase underlies all the lookups, so tables and
 * literals compared with its result must be in lower case. FindClockItem runs FrequencyHz on both
 * the typed text and the list texts, which lets different spellings of one frequency meet as
 * numbers. Nothing here keeps state between calls.
 */
#include "line/NamesAndValues.h"

#include "chips/ChipModel.h"
#include "images/MemoryImage.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace strizh::line {
namespace {

// UTF-8 lead byte of Cyrillic capitals А..П, Ё and Р..Я.
constexpr unsigned char kCyrillicD0 = 0xD0;
constexpr unsigned char kCyrillicD1 = 0xD1;

// FrequencyHz compares text with folded input, so an upper-case entry would never match. Folding
// also makes "m" and "M" the same unit, mega.
struct Unit {
    std::string_view text; // folded
    double factor;
};

constexpr std::array<Unit, 9> kUnits = {{
    {"", 1.0},
    {"hz", 1.0},
    {"гц", 1.0},
    {"k", 1e3},
    {"khz", 1e3},
    {"кгц", 1e3},
    {"m", 1e6},
    {"mhz", 1e6},
    {"мгц", 1e6},
}};

// Strips spaces only, not tabs. The result is a view into the argument, whose storage must outlive
// it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

// Each replaced letter keeps its length in bytes. A lead byte at the very end of the text has no
// partner and passes through as it is.
std::string FoldCase(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') {
            folded.push_back(static_cast<char>(c - 'A' + 'a'));
            continue;
        }
        if (c == kCyrillicD0 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // А is D0 90 and а is D0 B0: the lead byte stays and the second grows by 0x20.
            if (next >= 0x90 && next <= 0x9F) { // А..П -> а..п
                folded.push_back(static_cast<char>(kCyrillicD0));
                folded.push_back(static_cast<char>(next + 0x20));
                ++i;
                continue;
            }
            // The lower-case half crosses to the other lead byte: Р is D0 A0, р is D1 80.
            if (next >= 0xA0 && next <= 0xAF) { // Р..Я -> р..я
                folded.push_back(static_cast<char>(kCyrillicD1));
                folded.push_back(static_cast<char>(next - 0x20));
                ++i;
                continue;
            }
            if (next == 0x81) { // Ё -> ё
                folded.push_back(static_cast<char>(kCyrillicD1));
                folded.push_back(static_cast<char>(0x91));
                ++i;
                continue;
            }
        }
        folded.push_back(static_cast<char>(c));
    }
    return folded;
}

std::optional<int> FindChip(std::string_view name) {
    std::string wanted = FoldCase(Trim(name));
    // Tested after folding, so "LM101" and "lm101" both become "лм101". Two Latin bytes give way
    // to four UTF-8 bytes.
    if (wanted.starts_with("lm")) {
        wanted.replace(0, 2, "лм");
    }
    for (const chips::ChipModel& chip : chips::chipCatalogue()) {
        if (wanted == FoldCase(chip.listText) || wanted == FoldCase(chip.labelText)) {
            return chip.index;
        }
    }
    return std::nullopt;
}

// "62,5кГц" folds to "62,5кгц", splits into "62,5" and "кгц", and gives 62.5 * 1000 = 62500. A
// second point ends the number, so "1.2.3" leaves ".3" as its unit and is refused, as is a leading
// sign.
std::optional<long> FrequencyHz(std::string_view text) {
    const std::string folded = FoldCase(Trim(text));
    std::size_t digitsEnd = 0;
    bool seenPoint = false;
    while (digitsEnd < folded.size()) {
        const char c = folded[digitsEnd];
        if (c >= '0' && c <= '9') {
            ++digitsEnd;
        } else if ((c == '.' || c == ',') && !seenPoint) {
            seenPoint = true;
            ++digitsEnd;
        } else {
            break;
        }
    }
    std::string number = folded.substr(0, digitsEnd);
    if (number.empty() || number == "." || number == ",") {
        return std::nullopt;
    }
    for (char& c : number) {
        c = c == ',' ? '.' : c;
    }
    const std::string_view unit = Trim(std::string_view(folded).substr(digitsEnd));
    for (const Unit& known : kUnits) {
        if (unit == known.text) {
            double value = 0;
            if (std::sscanf(number.c_str(), "%lf", &value) != 1) {
                return std::nullopt;
            }
            // Rounded rather than cut, since a decimal fraction times its factor may land just
            // below a whole hertz.
            return std::lround(value * known.factor);
        }
    }
    return std::nullopt;
}

// Unlike the chip and frequency lookups, this one does not trim, so surrounding spaces make the
// text unknown.
std::optional<operations::ProgrammingTarget> ParseProgrammingTarget(std::string_view text) {
    const std::string folded = FoldCase(text);
    if (folded == "board") {
        return operations::ProgrammingTarget::Board;
    }
    if (folded == "socket") {
        return operations::ProgrammingTarget::Socket;
    }
    return std::nullopt;
}

std::optional<int> FindClockItem(std::span<const link::ClockItem> items, std::string_view text) {
    const std::optional<long> wanted = FrequencyHz(text);
    if (!wanted) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // wanted holds a value here, so a list text that does not parse cannot match. "500000"
        // finds an item written "500кГц".
        if (FrequencyHz(items[i].text) == wanted) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

} // namespace strizh::line
