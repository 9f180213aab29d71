#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/Result.h"

namespace lm {

class FileWriter {
  public:
    virtual ~FileWriter() = default;
    // Puts the bytes at the path (relative to the current directory unless absolute). A
    // regular file there is replaced only once the new one is complete, keeping its mode
    // and owner; a device, a pipe, a symbolic link or a hard-linked file is written where it
    // is and stays what it was. A read-only file is refused. A failure names the path and
    // the system's reason.
    virtual Result<> write(const std::string& path, std::span<const std::uint8_t> bytes) = 0;
    // Whether the path names the file this process's standard output goes to (/dev/stdout,
    // or the file or pipe it was redirected to), where a line printed after the bytes would
    // end up inside them.
    virtual bool isStandardOutput(const std::string& path) const { return false; }
};

std::unique_ptr<FileWriter> systemFileWriter();

}  // namespace lm
