#pragma once

#include <cstddef>
#include <string>

namespace lm::linux_platform {

// The program's own configuration files are a few hundred bytes; anything far larger is
// not one of them and is treated as corrupt instead of being read into memory.
inline constexpr std::size_t kConfigFileLimit = 64 * 1024;

// What reading a configuration file found.
struct ConfigText {
    enum class Status {
        missing,     // nothing there (or a path through something that is not a folder)
        read,        // text holds the whole file
        unreadable,  // there, but not a regular file or not readable; reason says why
        tooLarge,    // above kConfigFileLimit; reason says so
    };
    Status status = Status::missing;
    std::string text;
    std::string reason;  // "<path>: <why>"
};

// Reads a configuration file without ever blocking: a FIFO, a device or a socket at the
// path is refused, not opened for a read that may wait forever. Symbolic links are followed.
ConfigText readConfigFile(const std::string& path);

}  // namespace lm::linux_platform
