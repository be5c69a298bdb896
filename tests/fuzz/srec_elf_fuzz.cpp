// libFuzzer target: LoadSrec on arbitrary text, checked against the reader fed in small pieces and
// the file reader reading the same file in small pieces, and
// the same bytes read as an ELF file, which must be used whole or refused with a reason.
#include "images/ElfReader.h"
#include "images/FilePieces.h"
#include "images/MemoryImage.h"
#include "images/SrecReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using strizh::images::LoadResult;
using strizh::images::MemoryImage;
using strizh::images::SrecReader;

class NullLog final : public strizh::report::OperatorLog {
  public:
    void clear() override { lines = 0; }
    void append(std::string_view) override { ++lines; }
    void setColour(strizh::report::LogColour) override {}
    std::size_t lines = 0;
};

// The input reaches LoadSrec as a real path, without touching the disk.
class MemoryFile {
  public:
    MemoryFile() : fd_(::memfd_create("srec-fuzz", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
        if (fd_ < 0) {
            std::abort();
        }
    }
    const std::string& holding(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) {
            std::abort();
        }
        return path_;
    }

  private:
    int fd_;
    std::string path_;
};

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MemoryImage image;
    NullLog log;
    const LoadResult loaded = strizh::images::LoadSrec(image, file.holding(data, size), 8192, log);
    Check(loaded.fileRead);
    Check(image.rowCount() == 512);
    const std::size_t kept = std::min(loaded.badLines, SrecReader::kKeptBadLines);
    Check(log.lines == kept + (loaded.badLines > kept ? 1 : 0) + (loaded.firstConflict ? 1 : 0) +
                           (loaded.firstDroppedAddress ? 1 : 0));

    // Fed in pieces of 1 to 16 characters, and read from the file by the file reader in pieces of 1 to
    // 16 bytes, the reader must come to the same image.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 16;
    MemoryImage cut;
    SrecReader reader(cut);
    for (std::size_t at = 0; at < size; at += piece) {
        reader.feed(text.substr(at, piece));
    }
    reader.finish();
    MemoryImage pieced;
    SrecReader fileReader(pieced);
    Check(strizh::images::ReadFileInPieces(
              file.holding(data, size),
              [&fileReader](std::string_view part) {
                  fileReader.feed(part);
                  return true;
              },
              size < 2 ? 1 : 1 + data[1] % 16) == strizh::images::PiecesRead::Complete);
    fileReader.finish();
    for (const LoadResult* result : {&reader.result(), &fileReader.result()}) {
        Check(result->bytesStored == loaded.bytesStored);
        Check(result->badLines == loaded.badLines);
        Check(result->firstDroppedAddress == loaded.firstDroppedAddress);
        Check(result->firstConflict == loaded.firstConflict);
    }
    for (std::uint32_t address = 0; loaded.bytesStored > 0 && address < 0x400; ++address) {
        Check(cut.cellText(address) == image.cellText(address));
        Check(pieced.cellText(address) == image.cellText(address));
    }
    Check(!image.findInvalidCell(0, MemoryImage::kAddressLimit));

    const strizh::images::ElfRead elf = strizh::images::ReadElfBytes(text);
    Check(elf.firmware.has_value() == elf.reason.empty());
    if (elf.firmware) {
        const std::string& device = elf.firmware->target.device;
        Check(device.size() <= 32 && device.find('\0') == std::string::npos);
        for (const strizh::images::ElfBlock& block : elf.firmware->flash) {
            Check(block.address < strizh::images::kElfDataSpace && block.bytes.size() <= size);
        }
    }
    return 0;
}
