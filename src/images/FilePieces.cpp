/*
 * Streams a file to a callback through one reused buffer, in order, and closes the handle on each
 * way out.
 */
#include "images/FilePieces.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace strizh::images {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

PiecesRead ReadFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& consume,
                            std::size_t pieceBytes) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return PiecesRead::Failed;
    }
    // With an empty buffer fread would return 0, and 0 < 0 is false, so the loop would never end.
    std::vector<char> buffer(std::max<std::size_t>(pieceBytes, 1));
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got > 0 && !consume(std::string_view(buffer.data(), got))) {
            return PiecesRead::Stopped;
        }
        // A short count means the end or an error, and ferror tells which.
        if (got < buffer.size()) {
            return std::ferror(file.get()) ? PiecesRead::Failed : PiecesRead::Complete;
        }
    }
}

} // namespace strizh::images
