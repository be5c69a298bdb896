// Loading and saving a 131072-byte image (ATmega128 Flash) as Intel HEX, loading it from an ELF file
// and from S-records, and srec_cat converting the same files as a whole process, for comparison.
#include "images/ElfReader.h"
#include "images/IntelHexReader.h"
#include "images/IntelHexWriter.h"
#include "images/MemoryImage.h"
#include "images/SrecReader.h"
#include "images/SrecWriter.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace strizh::images {
namespace {

constexpr int kImageBytes = 131072;

class NullLog final : public report::OperatorLog {
  public:
    void clear() override {}
    void append(std::string_view) override {}
    void setColour(report::LogColour) override {}
};

MemoryImage RandomImage() {
    MemoryImage image;
    std::mt19937 random(131072);
    for (std::uint32_t address = 0; address < kImageBytes; ++address) {
        image.putByte(address, static_cast<std::uint8_t>(random()));
    }
    return image;
}

// An AVR executable as avr-ld lays one out: the header, one loadable segment of the whole program
// at load address 0, and its bytes.
std::string ElfOf(const MemoryImage& image) {
    std::string program(kImageBytes, '\0');
    image.copyBytes(0, std::span(reinterpret_cast<std::uint8_t*>(program.data()), program.size()));
    Elf32_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS32;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_AVR;
    header.e_version = EV_CURRENT;
    header.e_phoff = sizeof(Elf32_Ehdr);
    header.e_ehsize = sizeof(Elf32_Ehdr);
    header.e_phentsize = sizeof(Elf32_Phdr);
    header.e_phnum = 1;
    header.e_shentsize = sizeof(Elf32_Shdr);
    Elf32_Phdr segment{};
    segment.p_type = PT_LOAD;
    segment.p_offset = sizeof(Elf32_Ehdr) + sizeof(Elf32_Phdr);
    segment.p_filesz = segment.p_memsz = kImageBytes;
    segment.p_flags = PF_R | PF_X;
    segment.p_align = 2;
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) +
           std::string(reinterpret_cast<const char*>(&segment), sizeof segment) + program;
}

// A folder with the image saved as HEX, as S-records and as ELF, removed at exit.
class BenchFiles {
  public:
    BenchFiles() : folder_(std::filesystem::temp_directory_path() / "strizh-image-bench") {
        std::filesystem::create_directories(folder_);
        const MemoryImage image = RandomImage();
        std::ofstream(hexPath(), std::ios::binary) << FormatIntelHex(image, kImageBytes);
        std::ofstream(srecPath(), std::ios::binary) << FormatSrecImage(image, kImageBytes);
        std::ofstream(elfPath(), std::ios::binary) << ElfOf(image);
    }
    ~BenchFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    [[nodiscard]] std::string hexPath() const { return (folder_ / "image.hex").string(); }
    [[nodiscard]] std::string srecPath() const { return (folder_ / "image.s28").string(); }
    [[nodiscard]] std::string elfPath() const { return (folder_ / "image.elf").string(); }
    [[nodiscard]] std::string outPath() const { return (folder_ / "out.hex").string(); }

  private:
    std::filesystem::path folder_;
};

const BenchFiles& Files() {
    static const BenchFiles files;
    return files;
}

void BM_ImageReset(benchmark::State& state) {
    MemoryImage image;
    for (auto _ : state) {
        ResetImage(image, kImageBytes, "FF");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_ImageReset)->Unit(benchmark::kMillisecond);

void BM_ImageFindInvalidCell(benchmark::State& state) {
    MemoryImage image = RandomImage();
    SetExtent(image, kImageBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindInvalidCell(image));
    }
}
BENCHMARK(BM_ImageFindInvalidCell)->Unit(benchmark::kMillisecond);

void BM_ImageLoadIntelHex(benchmark::State& state) {
    const std::string path = Files().hexPath();
    NullLog log;
    for (auto _ : state) {
        MemoryImage image;
        benchmark::DoNotOptimize(LoadIntelHex(image, path, kImageBytes, log));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_ImageLoadIntelHex)->Unit(benchmark::kMillisecond);

// The same image from S-records: every record's checksum and the record count checked.
void BM_ImageLoadSrec(benchmark::State& state) {
    const std::string path = Files().srecPath();
    NullLog log;
    for (auto _ : state) {
        MemoryImage image;
        const LoadResult result = LoadSrec(image, path, kImageBytes, log);
        if (!result.clean() || result.bytesStored != kImageBytes) {
            state.SkipWithError("the S-record file did not load");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_ImageLoadSrec)->Unit(benchmark::kMillisecond);

// The same image from an ELF file through libelf.
void BM_ImageLoadElf(benchmark::State& state) {
    const std::string path = Files().elfPath();
    NullLog log;
    for (auto _ : state) {
        MemoryImage image;
        const LoadResult result = LoadElf(image, path, kImageBytes, ElfPart::Flash, log);
        if (!result.clean() || result.bytesStored != kImageBytes) {
            state.SkipWithError("the ELF file did not load");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_ImageLoadElf)->Unit(benchmark::kMillisecond);

void BM_ImageFormatIntelHex(benchmark::State& state) {
    const MemoryImage image = RandomImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatIntelHex(image, kImageBytes));
    }
}
BENCHMARK(BM_ImageFormatIntelHex)->Unit(benchmark::kMillisecond);

// The whole save: text, temporary file, flush to the disk and rename.
void BM_ImageWriteIntelHex(benchmark::State& state) {
    const MemoryImage image = RandomImage();
    const std::string path = Files().outPath();
    for (auto _ : state) {
        if (WriteIntelHex(image, path, kImageBytes)) {
            state.SkipWithError("save failed");
        }
    }
}
BENCHMARK(BM_ImageWriteIntelHex)->Unit(benchmark::kMillisecond)->UseRealTime();

// What srec_cat does in one run: read the file and write it again.
void BM_ImageLoadAndSave(benchmark::State& state) {
    const std::string in = Files().hexPath();
    const std::string out = Files().outPath();
    NullLog log;
    for (auto _ : state) {
        MemoryImage image;
        LoadIntelHex(image, in, kImageBytes, log);
        if (WriteIntelHex(image, out, kImageBytes)) {
            state.SkipWithError("save failed");
        }
    }
}
BENCHMARK(BM_ImageLoadAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

bool Spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

double ChildrenCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// srec_cat reading the same file and writing it as Intel HEX: the whole process, start-up included.
void BM_SrecCatLoadAndSave(benchmark::State& state) {
    const double cpuBefore = ChildrenCpuMilliseconds();
    for (auto _ : state) {
        if (!Spawn({"srec_cat", Files().hexPath(), "-intel", "-o", Files().outPath(), "-intel"})) {
            state.SkipWithError("srec_cat is not installed or failed");
            break;
        }
    }
    // The CPU time srec_cat itself used, per run (the CPU column shows only this process).
    state.counters["srec_cat_cpu_ms"] =
        benchmark::Counter((ChildrenCpuMilliseconds() - cpuBefore) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SrecCatLoadAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// srec_cat reading the S-record file and writing it again as S-records.
void BM_SrecCatLoadAndSaveSrec(benchmark::State& state) {
    const double cpuBefore = ChildrenCpuMilliseconds();
    for (auto _ : state) {
        if (!Spawn({"srec_cat", Files().srecPath(), "-motorola", "-o", Files().outPath(), "-motorola"})) {
            state.SkipWithError("srec_cat is not installed or failed");
            break;
        }
    }
    state.counters["srec_cat_cpu_ms"] =
        benchmark::Counter((ChildrenCpuMilliseconds() - cpuBefore) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SrecCatLoadAndSaveSrec)->Unit(benchmark::kMillisecond)->UseRealTime();

// srec_cat doing nothing but start and stop, to show how much of its time start-up takes.
void BM_SrecCatStartOnly(benchmark::State& state) {
    for (auto _ : state) {
        if (!Spawn({"srec_cat", "-version"})) {
            state.SkipWithError("srec_cat is not installed");
            break;
        }
    }
}
BENCHMARK(BM_SrecCatStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace strizh::images
