#include "platform/linux/desktop/ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/desktop/SystemErrorText.h"
#include "platform/linux/kernel/ProcFile.h"
#include "platform/linux/UniqueFd.h"

namespace lm {

namespace {

ConfigText refused(ConfigText::Status status, const std::string& path, const std::string& why) {
    return {status, {}, path + ": " + why};
}

ConfigText fromErrno(const std::string& path, int error) {
    if (error == ENOENT || error == ENOTDIR)
        return {};
    return refused(ConfigText::Status::unreadable, path, systemErrorText(error));
}

}  // namespace

ConfigText readConfigFile(const std::string& path) {
    const std::string notRegular = "keine regul\u00e4re Datei";
    const std::string tooLarge = "gr\u00f6\u00dfer als " + std::to_string(kConfigFileLimit / 1024) + " KB";
    // Looked at before opening, so that no device is opened at all.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fromErrno(path, errno);
    if (!S_ISREG(st.st_mode))
        return refused(ConfigText::Status::unreadable, path, notRegular);
    // O_NONBLOCK: what was a file a moment ago may be a FIFO by now.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return fromErrno(path, errno);
    if (::fstat(fd.get(), &st) != 0)
        return fromErrno(path, errno);
    if (!S_ISREG(st.st_mode))
        return refused(ConfigText::Status::unreadable, path, notRegular);
    if (static_cast<std::size_t>(st.st_size) > kConfigFileLimit)
        return refused(ConfigText::Status::tooLarge, path, tooLarge);
    // The file may grow while it is read: one byte past the limit is enough to know.
    std::optional<std::string> text = readToEnd(fd.get(), kConfigFileLimit);
    if (!text)
        return fromErrno(path, errno);
    if (text->size() > kConfigFileLimit)
        return refused(ConfigText::Status::tooLarge, path, tooLarge);
    return {ConfigText::Status::read, std::move(*text), {}};
}

}  // namespace lm
