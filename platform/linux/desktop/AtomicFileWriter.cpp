#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Files.h"

namespace lm {

namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now so that the error of the close itself can be seen.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

std::string describe(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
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

// The new contents go to a temporary file beside the target, reach the disk, and then take
// the target's name in one rename: a reader or a crash sees the old file or the whole new
// one, never a part.
class AtomicFileWriter : public FileWriter {
  public:
    std::optional<std::string> write(const std::string& path,
                                     std::span<const std::uint8_t> bytes) override {
        const std::size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (path.empty()) {
            return describe(path, ENOENT);
        }
        if (name.empty() || name == "." || name == "..") {
            return describe(path, EISDIR);
        }
        // A file that is replaced keeps its permission bits.
        struct stat existing {};
        const bool replacing = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

        std::string temp;
        int fd = -1;
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temp = (slash == std::string::npos ? std::string() : dir) + "." + name + ".tmp-" +
                   std::to_string(::getpid()) + "-" + std::to_string(attempt);
            // The kernel applies the umask, as for any newly written file.
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) {
                return describe(path, errno);
            }
        }
        if (fd < 0) {
            return describe(path, EEXIST);
        }
        Fd file(fd);
        auto fail = [&](int error) {
            ::unlink(temp.c_str());
            return describe(path, error);
        };
        if (replacing && ::fchmod(file.get(), existing.st_mode & 07777) != 0) {
            return fail(errno);
        }
        if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0) {
            return fail(errno);
        }
        if (file.close() != 0) {
            return fail(errno);
        }
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            return fail(errno);
        }
        // Makes the rename itself durable; a failure here leaves a complete file in place.
        Fd directory(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.get() >= 0) {
            ::fsync(directory.get());
        }
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<FileWriter> systemFileWriter() {
    return std::make_unique<AtomicFileWriter>();
}

}  // namespace lm
