#pragma once

#include "line/SerialSequence.h"
#include "line/SerialSpec.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace strizh::line {

// What the state file holds. Its first line is the next number never issued, which is the whole
// of the file while nothing is free, burned or in work (the older one-number file reads the same).
// Lines "free N...", "burned N..." and "in-work N..." follow when they have numbers.
struct SerialFileState {
    std::uint64_t next = 0;
    std::set<std::uint64_t> free{};
    std::set<std::uint64_t> burned{};
    std::set<std::uint64_t> inWork{};
    bool operator==(const SerialFileState&) const = default;
};

[[nodiscard]] std::string FormatSerialState(const SerialFileState& state);
// Empty `error` when the text reads.
[[nodiscard]] SerialFileState ParseSerialState(std::string_view text, std::string& error);

// The sequence kept in a small state file beside the journal. Every change replaces the file in
// one step (a new file flushed to the disk, then renamed over it) before the call returns.
class FileSerialSequence final : public SerialSequence {
  public:
    // Reads the state file; without one, numbering starts at the spec's start. `error` is set when
    // the file exists but cannot be read.
    FileSerialSequence(std::string path, const SerialSpec& spec, std::string& error);

    [[nodiscard]] bool fromFile() const { return fromFile_; }
    // The number the next reservation gives.
    [[nodiscard]] std::uint64_t upcoming() const;
    [[nodiscard]] SerialFileState state() const;

    std::vector<std::uint64_t> burnUnknown(std::string& error) override;
    SerialReservation reserve() override;
    std::string commitPassed(std::uint64_t number) override;
    std::string returnFailed(std::uint64_t number) override;

  private:
    // Writes `changed` and takes it as the state when the disk holds it.
    std::string store(const SerialFileState& changed);

    const std::string path_;
    const std::uint64_t step_;
    bool fromFile_ = false;
    mutable std::mutex mutex_;
    SerialFileState state_;
};

} // namespace strizh::line
