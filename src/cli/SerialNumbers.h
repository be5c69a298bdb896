#pragma once

#include "cli/CliOptions.h"
#include "images/MemoryImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

// Serial numbers of production mode: where a number goes in the image, and the small state file
// that remembers the next one between runs.
namespace strizh::cli {

// Whether the number fits the spec's length in bytes.
[[nodiscard]] bool SerialFits(const SerialSpec& spec, std::uint64_t number);

// Puts the number into the image's cells from the spec's address on, least significant byte
// first, `length` bytes.
void PutSerial(images::MemoryImage& image, const SerialSpec& spec, std::uint64_t number);

struct SerialState {
    std::optional<std::uint64_t> next; // none: no state file yet
    std::string error;                 // the file exists but cannot be read or holds no number
};

// The state file holds the next number in decimal on one line.
[[nodiscard]] SerialState LoadSerialState(const std::string& path);

// Replaces the state file in one step (a new file beside it, flushed to the disk, then renamed
// over it), so that a crash leaves either the old number or the new one, never neither.
[[nodiscard]] std::error_code StoreSerialState(const std::string& path, std::uint64_t next);

} // namespace strizh::cli
