#pragma once

#include "cli/CliPlan.h"
#include "cli/CliRun.h"
#include "images/IntelHexWriter.h"
#include "images/MemoryImage.h"
#include "engine/support/StrictBus.h"
#include "sim/VirtualBus.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace strizh::clitest {

// A directory of its own under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "strizh-cli-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

inline void WriteText(const std::string& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// An Intel HEX file of the bytes from address 0.
inline void WriteHexFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    images::MemoryImage image;
    image.putBytes(0, bytes);
    WriteText(path, images::FormatIntelHex(image, static_cast<int>(bytes.size())));
}

// Bytes that differ from page to page and from the erased value, so that no page is skipped.
inline std::vector<std::uint8_t> Pattern(int size, std::uint8_t seed = 0) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 + i / 256 + seed) % 251 + 1);
    }
    return bytes;
}

inline std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> span) {
    return {span.begin(), span.end()};
}

// The program run in-process: a virtual bus with an adapter, captured streams, a clock that
// moves only when told, and waits that run the test's script instead of sleeping.
struct CliHarness {
    CliHarness() = default;

    int run(std::vector<std::string> arguments) {
        out.str({});
        err.str({});
        cli::CliEnvironment environment;
        environment.out = &out;
        environment.err = &err;
        environment.errIsTerminal = errIsTerminal;
        environment.usb = [this](const cli::CliPlan&) -> link::UsbApi& { return bus; };
        environment.sleep = [this](std::chrono::milliseconds interval, const std::string&) {
            ++sleeps;
            now += interval;
            if (onSleep) {
                onSleep();
            }
        };
        environment.stopRequested = [this] { return stop; };
        environment.now = [this] { return now; };
        environment.wallClock = [] {
            return std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 56));
        };
        environment.openDatabase = openDatabase;
        environment.stationConfig = stationConfig;
        if (chipTimes) {
            environment.chipTime = [this](const std::string&) { return adapter->clock().now(); };
        }
        return cli::RunCli(arguments, environment);
    }

    // The lines of standard output or error.
    static std::vector<std::string> Lines(const std::ostringstream& stream) {
        std::vector<std::string> lines;
        std::istringstream in(stream.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    [[nodiscard]] std::vector<std::string> outLines() const { return Lines(out); }
    [[nodiscard]] std::vector<std::string> errLines() const { return Lines(err); }
    [[nodiscard]] bool errHas(std::string_view text) const {
        return err.str().find(text) != std::string::npos;
    }

    strizh::testing::StrictBus bus;
    sim::SimAdapter* adapter = &bus.attachAdapter();
    std::ostringstream out;
    std::ostringstream err;
    bool errIsTerminal = false;
    std::chrono::steady_clock::time_point now{};
    int sleeps = 0;
    bool stop = false;
    bool chipTimes = false; // the results tell the first adapter's simulated time, as with --simulate
    std::function<void()> onSleep;
    // The station's settings: none unless a test writes its own, whatever the machine holds.
    std::string stationConfig = "/nonexistent/strizh-test/station.conf";
    std::function<std::unique_ptr<production::Database>(const std::string&)>
        openDatabase; // none: the real one
};

} // namespace strizh::clitest
