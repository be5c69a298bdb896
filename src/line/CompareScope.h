#pragma once

#include "images/AddressRanges.h"
#include "line/Actions.h"
#include "line/LinePlan.h"

#include <array>
#include <functional>
#include <optional>

namespace strizh::line {

// Whether a compare reads the whole memory or only the blocks that hold its file's bytes.
//
// Comparing only the file's bytes proves the chip right only where every other cell is known: after
// an erase that completed earlier in the same run, and only while everything written into that memory
// since lies within the bytes compared (a second file written over the first may leave bytes the
// compare would not see). The EEPROM is known only where the erase emptied it (EESAVE unprogrammed
// at the erase, so no configuration written since); the user page never is. Without such an erase
// a chip may still hold an old program beyond the new file's end, and the whole memory is compared.
// --verify-mode overrides the choice.
class CompareScope {
  public:
    enum class Compare { Whole, Ranges };

    explicit CompareScope(std::optional<VerifyMode> mode) : mode_(mode) {}

    // An erase that completed and was sent.
    void erased();
    // An erase that failed part-way: nothing is known any more.
    void forget();
    // A write of the memory with an image holding these bytes, whatever its outcome.
    void wrote(Memory memory, const images::AddressRanges& bytes);
    void wroteConfig() { configSinceErase_ = true; }

    // The Flash holds only the erased value: an erase completed in this run and nothing has been
    // written into the Flash since. A write may then leave out the pages of only that value.
    [[nodiscard]] bool flashStillErased() const {
        return erased_ && written_[static_cast<std::size_t>(Memory::Flash)].empty();
    }
    // An erase of this run completed, and none failed since.
    [[nodiscard]] bool erasedInRun() const { return erased_; }
    // True when the memory holds only the erased value for certain: an erase of this run emptied
    // it (asking `eraseEmptiesEeprom` as choose does for the EEPROM; never the user page) and
    // nothing has been written into it, nor a configuration, since.
    [[nodiscard]] bool erasedSinceWritten(Memory memory, const std::function<bool()>& eraseEmptiesEeprom);

    // The compare for an image holding `bytes`. `eraseEmptiesEeprom` asks the chip, at most once
    // per erase, whether the erase emptied the EEPROM.
    [[nodiscard]] Compare choose(Memory memory, const images::AddressRanges& bytes,
                                 const std::function<bool()>& eraseEmptiesEeprom);

  private:
    std::optional<VerifyMode> mode_;
    bool erased_ = false;
    bool configSinceErase_ = false;
    std::optional<bool> eepromEmptied_;
    std::array<images::AddressRanges, 3> written_; // since the erase, by Memory
};

// True when every address of `inner` lies in `outer`.
[[nodiscard]] bool Covers(const images::AddressRanges& outer, const images::AddressRanges& inner);

} // namespace strizh::line
