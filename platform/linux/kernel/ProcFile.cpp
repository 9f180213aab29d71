#include "platform/linux/kernel/ProcFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lm::linux_platform {

ProcFile::ProcFile(std::string path, std::size_t capacity)
    : path_(std::move(path)), buffer_(capacity) {}

std::optional<std::string_view> ProcFile::read() {
    if (!fd_) {
        fd_ = UniqueFd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd_)
            return std::nullopt;
    }
    ssize_t n;
    do {
        n = ::pread(fd_.get(), buffer_.data(), buffer_.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        fd_.reset();  // opened again on the next call
        return std::nullopt;
    }
    return std::string_view(buffer_.data(), static_cast<std::size_t>(n));
}

std::optional<std::string> readWholeFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    return readToEnd(fd.get(), std::string().max_size());
}

std::optional<std::string> readToEnd(int fd, std::size_t limit) {
    std::string text;
    char chunk[4096];
    while (text.size() <= limit) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace lm::linux_platform
