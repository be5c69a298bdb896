#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-256 (FIPS 180-4), fed in pieces: the file readers hash the very bytes they load, so that a
// released firmware file can be told from any other.
namespace strizh::images {

class Sha256 {
  public:
    Sha256();
    void update(std::string_view bytes);
    // The sum as 64 lower-case hex digits; the object is spent afterwards.
    [[nodiscard]] std::string finishHex();

  private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockUsed_ = 0;
    std::uint64_t totalBytes_ = 0;
};

[[nodiscard]] std::string Sha256Hex(std::string_view bytes);

} // namespace strizh::images
