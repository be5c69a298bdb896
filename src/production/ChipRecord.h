#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace strizh::production {

// A number taken from a pool for one chip.
struct SerialNumber {
    std::int64_t pool = 0;
    std::int64_t value = 0;
};

// What the record keeps of one chip.
struct ChipRecord {
    std::string key; // unique over the whole record: a chip written twice from the spool is one chip
    std::int64_t run = 0;
    std::string time;    // ISO 8601 with the UTC offset
    std::string chip;    // the chip list text
    std::string adapter; // which adapter of the station
    std::string signature;
    std::string actions; // "erase=ok;write-flash=ok;verify-flash=ok"
    bool passed = false;
    std::optional<std::uint32_t> flashCrc;
    std::optional<SerialNumber> serial; // the number reserved for it, if any
    std::int64_t generation = 0;        // which start of the station wrote it; 0: the one storing it
};

} // namespace strizh::production
