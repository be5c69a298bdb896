/*
 * Replaces a file's contents through a temporary file in the same folder. ReplaceFileContents
 * follows a link, refuses a target that is no regular file, then creates, writes, adjusts, flushes
 * and renames the temporary; a step runs only if those before it succeeded. The TemporaryFile
 * object owns the descriptor and the name, so each early return cleans up through its destructor.
 * When the folder refuses a new file but the target exists, OverwriteInPlace writes the target
 * itself.
 */
#include "images/ReplaceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace strizh::images {
namespace {

namespace fs = std::filesystem;

// Call it right after the failed call, since a later library call may change errno.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

class NotRegularFileCategory final : public std::error_category {
  public:
    [[nodiscard]] const char* name() const noexcept override { return "replace-file"; }
    [[nodiscard]] std::string message(int) const override { return "not a regular file"; }
};

// A write may take fewer bytes than it was given, so the loop goes on with the rest; a call
// interrupted by a signal before it wrote anything is repeated.
std::error_code WriteAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The temporary file: its descriptor, and its removal unless it was renamed into place.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        closeFile();
        // The path is set only once create() has made the file and is cleared after the rename, so
        // this can remove only our own temporary.
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }

    // Creates a new file with a name no other file has, beside `target`.
    std::error_code create(const fs::path& target) {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::minstd_rand random(seed());
        // sizeof counts the closing zero: 37 for 36 characters, so the last index is 35.
        std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string suffix;
            for (int i = 0; i < 8; ++i) {
                suffix += kLetters[letter(random)];
            }
            fs::path candidate = target;
            // Room for the dot and the suffix within the usual 255-byte limit of a name.
            const std::string name = target.filename().string().substr(0, 200);
            // Staying in the target's folder keeps both names on one file system, which rename
            // needs.
            candidate.replace_filename("." + name + "." + suffix + ".tmp");
            // O_EXCL makes open fail on a name already taken instead of reusing that file; only
            // this failure leads to another try. The umask narrows 0666, which gives a brand new
            // target its ordinary mode.
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                path_ = candidate.string();
                return {};
            }
            if (errno != EEXIST) {
                return LastError();
            }
        }
        return std::make_error_code(std::errc::file_exists);
    }

    std::error_code write(std::string_view contents) { return WriteAll(fd_, contents); }

    // The owner comes first because changing it may clear the set-user-ID and set-group-ID bits,
    // which the mode then puts back.
    void takeOwnerAndMode(const struct stat& existing) {
        // Best effort: only the owner of the directory's files may give them away.
        [[maybe_unused]] const int ignored = ::fchown(fd_, existing.st_uid, existing.st_gid);
        ::fchmod(fd_, existing.st_mode & 07777);
    }

    // Flushes and closes; a failure here means the text may not be on the disk.
    std::error_code commitToDisk() {
        if (::fsync(fd_) != 0) {
            return LastError();
        }
        const int result = ::close(fd_);
        // Forget the descriptor even if close failed, or the destructor would close the same
        // number again.
        fd_ = -1;
        return result == 0 ? std::error_code{} : LastError();
    }

    std::error_code renameOnto(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            return LastError();
        }
        // The old name is gone; with an empty path the destructor has nothing to remove.
        path_.clear();
        return {};
    }

  private:
    void closeFile() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd_ = -1;
    std::string path_;
};

// Overwrites the existing file itself. Reserving the space first means a full disk or a size
// limit is met before the old text is touched.
std::error_code OverwriteInPlace(const fs::path& target, std::string_view contents) {
    // No O_TRUNC here: the old text must survive until the space is reserved.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return LastError();
    }
    std::error_code error;
    const auto size = static_cast<off_t>(contents.size());
    // posix_fallocate returns its error instead of setting errno. Other results do not stop the
    // write: a length of 0, for one, gives EINVAL, and the file is then simply cut to nothing.
    if (const int reserved = ::posix_fallocate(fd, 0, size); reserved == ENOSPC || reserved == EFBIG) {
        error = {reserved, std::generic_category()};
    }
    if (!error) {
        error = WriteAll(fd, contents);
    }
    // Without the cut, 100 bytes written over 300 would leave 200 old ones behind.
    if (!error && ::ftruncate(fd, size) != 0) {
        error = LastError();
    }
    if (!error && ::fsync(fd) != 0) {
        error = LastError();
    }
    // The descriptor is closed on failure too, but the first error is the one reported.
    if (::close(fd) != 0 && !error) {
        error = LastError();
    }
    return error;
}

// Renaming onto a link would replace the link and leave the file it names unchanged, so the target
// is resolved first.
fs::path ResolvedTarget(const std::string& path) {
    fs::path target(path);
    std::error_code error;
    if (fs::is_symlink(target, error)) {
        const fs::path resolved = fs::canonical(target, error);
        if (!error) {
            return resolved;
        }
    }
    return target;
}

} // namespace

std::error_code NotRegularFileError() {
    // An error_code keeps only a pointer to its category, so the category must outlive each code
    // made here. The value 1 is not zero, so the code tests as an error.
    static const NotRegularFileCategory category;
    return {1, category};
}

std::error_code ReplaceFileContents(const std::string& path, std::string_view contents) {
    if (path.empty()) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    const fs::path target = ResolvedTarget(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return NotRegularFileError();
    }
    TemporaryFile temporary;
    std::error_code error = temporary.create(target);
    if (exists && (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)) {
        return OverwriteInPlace(target, contents);
    }
    if (!error) {
        error = temporary.write(contents);
    }
    if (!error && exists) {
        temporary.takeOwnerAndMode(existing);
    }
    if (!error) {
        error = temporary.commitToDisk();
    }
    if (!error) {
        error = temporary.renameOnto(target);
    }
    return error;
}

} // namespace strizh::images
