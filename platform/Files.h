#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace lm {

class FileWriter {
  public:
    virtual ~FileWriter() = default;
    // Puts the bytes at the path (relative to the current directory unless absolute),
    // replacing a file that is there only once the new one is complete. Returns a
    // description of what went wrong (naming the path and the system's reason), or nothing
    // on success.
    virtual std::optional<std::string> write(const std::string& path,
                                             std::span<const std::uint8_t> bytes) = 0;
};

std::unique_ptr<FileWriter> systemFileWriter();

}  // namespace lm
