/*
 * Tracks what a pass has done to each memory since the last erase, and from that picks a compare
 * of the image's ranges or of the whole memory.
 */
#include "line/CompareScope.h"

namespace strizh::line {

// Counts covered bytes, so adjoining pieces add up: 0-40 and 40-100 cover 0-100, while a gap at
// 40-50 leaves 90 and fails.
bool Covers(const images::AddressRanges& outer, const images::AddressRanges& inner) {
    for (const images::AddressRanges::Range& range : inner.ranges()) {
        std::uint64_t inside = 0;
        for (const images::AddressRanges::Range& part : outer.overlapsWith(range.first, range.end)) {
            inside += part.end - part.first;
        }
        if (inside != range.end - range.first) {
            return false;
        }
    }
    return true;
}

// The EEPROM answer is dropped because each erase obeys the configuration of its own time.
void CompareScope::erased() {
    erased_ = true;
    configSinceErase_ = false;
    eepromEmptied_.reset();
    written_ = {};
}

// The EEPROM answer may stay: it is consulted only while erased_ is set.
void CompareScope::forget() {
    erased_ = false;
    written_ = {};
}

void CompareScope::wrote(Memory memory, const images::AddressRanges& bytes) {
    images::AddressRanges& written = written_[static_cast<std::size_t>(memory)];
    for (const images::AddressRanges::Range& range : bytes.ranges()) {
        written.add(range.first, range.end);
    }
}

// The callback runs only for EEPROM, once per erase.
bool CompareScope::erasedSinceWritten(Memory memory, const std::function<bool()>& eraseEmptiesEeprom) {
    if (!erased_ || configSinceErase_ || memory == Memory::UserPage ||
        !written_[static_cast<std::size_t>(memory)].empty()) {
        return false;
    }
    if (memory == Memory::Eeprom && !eepromEmptied_) {
        eepromEmptied_ = eraseEmptiesEeprom();
    }
    return memory != Memory::Eeprom || *eepromEmptied_;
}

CompareScope::Compare CompareScope::choose(Memory memory, const images::AddressRanges& bytes,
                                           const std::function<bool()>& eraseEmptiesEeprom) {
    if (mode_) {
        // Without bytes a range compare would check nothing, so it becomes a whole one.
        return *mode_ == VerifyMode::Ranges && !bytes.empty() ? Compare::Ranges : Compare::Whole;
    }
    // Bytes written outside the image, say 0-200 against 0-100, force a whole compare.
    if (!erased_ || bytes.empty() || memory == Memory::UserPage ||
        !Covers(bytes, written_[static_cast<std::size_t>(memory)])) {
        return Compare::Whole;
    }
    if (memory == Memory::Eeprom) {
        if (!eepromEmptied_) {
            // The configuration read now is the one the erase obeyed only if none was written since.
            if (configSinceErase_) {
                return Compare::Whole;
            }
            eepromEmptied_ = eraseEmptiesEeprom();
        }
        if (!*eepromEmptied_) {
            return Compare::Whole;
        }
    }
    return Compare::Ranges;
}

} // namespace strizh::line
