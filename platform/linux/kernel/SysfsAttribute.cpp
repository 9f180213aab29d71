#include "platform/linux/kernel/SysfsAttribute.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <memory>

#include "platform/linux/kernel/ProcFile.h"

namespace lm {
namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

std::optional<SysfsAttribute> SysfsAttribute::open(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    return SysfsAttribute(std::move(fd));
}

std::optional<std::string_view> SysfsAttribute::read() {
    if (!fd_)
        return std::nullopt;
    ssize_t n;
    do {
        n = ::pread(fd_.get(), buffer_, sizeof buffer_, 0);
    } while (n < 0 && errno == EINTR);
    struct stat st {};
    if (n < 0 || ::fstat(fd_.get(), &st) != 0 || st.st_nlink == 0) {
        fd_.reset();
        return std::nullopt;
    }
    return std::string_view(buffer_, static_cast<std::size_t>(n));
}

std::vector<std::pair<unsigned, std::string>> numberedEntries(const std::string& dir,
                                                              std::string_view prefix,
                                                              std::string_view suffix) {
    std::vector<std::pair<unsigned, std::string>> entries;
    std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
    if (!d)
        return entries;
    while (const dirent* e = ::readdir(d.get())) {
        std::string_view name = e->d_name;
        if (!name.starts_with(prefix) || !name.ends_with(suffix))
            continue;
        const std::string_view digits =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        unsigned number = 0;
        const auto [ptr, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
            continue;
        entries.emplace_back(number, std::string(name));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string driverName(const std::string& deviceDir) {
    char target[PATH_MAX];
    const std::string link = deviceDir + "/driver";
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    const std::string_view path(target, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> readFirstLine(const std::string& path) {
    std::optional<std::string> text = readWholeFile(path);
    if (!text)
        return std::nullopt;
    text->erase(std::min(text->find('\n'), text->size()));
    while (!text->empty() && (text->back() == ' ' || text->back() == '\t'))
        text->pop_back();
    return text;
}

}  // namespace lm
