#include "images/FilePieces.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace strizh::images {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

constexpr std::size_t kPieceBytes = 64 * 1024;

} // namespace

PiecesRead ReadFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& consume) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return PiecesRead::Failed;
    }
    std::vector<char> buffer(kPieceBytes);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got > 0 && !consume(std::string_view(buffer.data(), got))) {
            return PiecesRead::Stopped;
        }
        if (got < buffer.size()) {
            return std::ferror(file.get()) ? PiecesRead::Failed : PiecesRead::Complete;
        }
    }
}

} // namespace strizh::images
