#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace strizh::images {

enum class PiecesRead {
    Complete, // read to the end of the file
    Stopped,  // the consumer asked to stop before the end
    Failed,   // could not be opened, or a read failed (a directory, an I/O error)
};

// Reads a file in binary mode and hands it over in pieces of up to 64 KiB. The consumer returns
// false to stop early. Memory stays bounded whatever the file's size.
PiecesRead ReadFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& consume);

} // namespace strizh::images
