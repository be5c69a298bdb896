/*
 * Gives the image tests a temporary directory that removes itself, whole-file reading and writing
 * in binary mode, repeatable pseudo-random bytes, and shell access to srec_cat. Tests that need
 * srec_cat ask SrecCatAvailable first and skip when it says no.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Temporary files and the srec_cat peer for the image file tests.
namespace strizh::testing::files {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::random_device seed;
        for (;;) {
            path_ = std::filesystem::temp_directory_path() / ("strizh-images-" + std::to_string(seed()));
            // create_directory returns false when the name is already taken, and then another
            // number is tried; other failures throw, so the loop does not spin on them.
            if (std::filesystem::create_directory(path_)) {
                break;
            }
        }
    }
    // A copy would remove the directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        // The error-code overloads keep the destructor from throwing. Owner rights are restored
        // first, because a directory without them could not be emptied.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    // Only builds the path; nothing is created.
    [[nodiscard]] std::string file(std::string_view name) const { return (path_ / name).string(); }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // Names of the entries in the directory, for checks that nothing was left behind.
    [[nodiscard]] std::vector<std::string> entries() const {
        std::vector<std::string> names;
        // The iteration order is unspecified, so sort before comparing several names.
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

  private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, std::string_view bytes) {
    // Binary mode keeps CR LF and lone LF exactly as given.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> SplitCrLfLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos) {
            lines.emplace_back(text);
            break;
        }
        // A final CR LF adds no empty line: "a\r\nb\r\n" gives "a" and "b". A lone LF stays inside
        // its line.
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    return lines;
}

inline std::string RandomBytes(std::size_t count, std::uint32_t seed) {
    // The standard fixes the output of mt19937 for a given seed, so the bytes are the same on
    // every platform.
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

inline bool SrecCatAvailable() {
    return std::system("srec_cat -version > /dev/null 2>&1") == 0;
}

// Runs a shell command; true when it exits with 0.
inline bool RunCommand(const std::string& command) {
    return std::system((command + " 2>&1").c_str()) == 0;
}

inline std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

} // namespace strizh::testing::files
