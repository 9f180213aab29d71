#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Files.h"
#include "platform/linux/desktop/SystemErrorText.h"
#include "platform/linux/UniqueFd.h"

namespace lm {

namespace {


Error describe(const std::string& path, int error) {
    return Error{path + ": " + systemErrorText(error)};
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// A path is written in one of two ways. A regular file of its own, or a new name, gets its
// contents through a temporary file beside it that reaches the disk and then takes the
// name in one rename: a reader or a crash sees the old file or the whole new one, never a
// part. Anything else the name stands for is opened and written where it is: a device,
// a FIFO or a pipe (/dev/stdout) must stay what it is, a symbolic link keeps pointing at
// its target, and a hard-linked file stays one file under all its names.
class AtomicFileWriter : public FileWriter {
  public:
    bool isStandardOutput(const std::string& path) const override {
        struct stat named {};
        struct stat out {};
        return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
               named.st_dev == out.st_dev && named.st_ino == out.st_ino;
    }

    Result<> write(const std::string& path, std::span<const std::uint8_t> bytes) override {
        if (path.empty()) {
            return describe(path, ENOENT);
        }
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) != 0) {
            if (errno != ENOENT) {
                return describe(path, errno);
            }
            return replace(path, bytes, nullptr);
        }
        // A read-only file is refused whether it is named directly or through a link.
        struct stat target = entry;
        const bool followed = !S_ISLNK(entry.st_mode) || ::stat(path.c_str(), &target) == 0;
        if (followed && S_ISREG(target.st_mode)) {
            // Write permission is asked of the file itself, also of root: a file nobody may
            // write to is not silently replaced.
            if ((target.st_mode & 0222) == 0) {
                return describe(path, EACCES);
            }
            if (::access(path.c_str(), W_OK) != 0) {
                return describe(path, errno);
            }
        }
        if (S_ISREG(entry.st_mode) && entry.st_nlink == 1) {
            return replace(path, bytes, &entry);
        }
        return overwrite(path, bytes);
    }

  private:
    static Result<> overwrite(const std::string& path, std::span<const std::uint8_t> bytes) {
        // No O_NONBLOCK: a FIFO waits for its reader, as with any program writing to one.
        UniqueFd file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC | O_NOCTTY,
                             0666));
        if (!file) {
            return describe(path, errno);
        }
        if (!writeAll(file.get(), bytes)) {
            return describe(path, errno);
        }
        // Devices and pipes cannot be synced; a regular file behind a link can.
        if (::fsync(file.get()) != 0 && errno != EINVAL && errno != EROFS) {
            return describe(path, errno);
        }
        return {};
    }

    // existing: the regular file that is replaced, or null for a new name.
    static Result<> replace(const std::string& path, std::span<const std::uint8_t> bytes,
                            const struct stat* existing) {
        const std::size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        const std::string prefix = slash == std::string::npos ? "" : dir;
        // The temporary name is short, so a target name near the file system's limit still
        // has a temporary beside it.
        std::string temp;
        UniqueFd file;
        for (int attempt = 0; !file && attempt < 100; ++attempt) {
            temp = prefix + ".lm" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
            // The kernel applies the umask, as for any newly written file.
            file = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!file && errno != EEXIST) {
                // A writable file in a folder that is not: written where it is.
                if (existing && (errno == EACCES || errno == EPERM)) {
                    return overwrite(path, bytes);
                }
                return describe(path, errno);
            }
        }
        if (!file) {
            return describe(path, EEXIST);
        }
        auto fail = [&](int error) {
            ::unlink(temp.c_str());
            return describe(path, error);
        };
        if (existing) {
            // Ownership as far as this user may give it: root keeps another user's file
            // theirs, anyone keeps the group when they belong to it.
            // A refusal of both leaves the new file the writer's own, which is no failure.
            if (::fchown(file.get(), existing->st_uid, existing->st_gid) != 0 &&
                ::fchown(file.get(), static_cast<uid_t>(-1), existing->st_gid) != 0) {
            }
            // After fchown, which clears the set-id bits.
            if (::fchmod(file.get(), existing->st_mode & 07777) != 0) {
                return fail(errno);
            }
        }
        // Write errors that a file system defers are reported by fsync at the latest.
        if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0) {
            return fail(errno);
        }
        file.reset();
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            return fail(errno);
        }
        // Makes the rename itself durable; a failure here leaves a complete file in place.
        UniqueFd directory(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory) {
            ::fsync(directory.get());
        }
        return {};
    }
};

}  // namespace

std::unique_ptr<FileWriter> systemFileWriter() {
    return std::make_unique<AtomicFileWriter>();
}

}  // namespace lm
