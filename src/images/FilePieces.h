#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace strizh::images {

enum class PiecesRead {
    Complete, // read to the end of the file
    Stopped,  // the consumer asked to stop before the end
    Failed,   // could not be opened, or a read failed (a directory, an I/O error)
};

inline constexpr std::size_t kFilePieceBytes = 64 * 1024;

// Reads a file in binary mode and hands it over in pieces of up to `pieceBytes` (at least 1). The
// consumer returns false to stop early. Memory stays bounded whatever the file's size.
PiecesRead ReadFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& consume,
                            std::size_t pieceBytes = kFilePieceBytes);

} // namespace strizh::images
