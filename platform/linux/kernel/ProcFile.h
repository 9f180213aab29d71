#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/UniqueFd.h"

namespace lm::linux_platform {

// A kernel text file that is opened once and read again from the start on each call, into a
// buffer of fixed size. Kernel text files are generated whole on a read from offset 0, so a
// read that returns less than the buffer holds the whole file.
class ProcFile {
  public:
    ProcFile(std::string path, std::size_t capacity);

    // The bytes read, valid until the next call; none when the file cannot be read.
    std::optional<std::string_view> read();

  private:
    std::string path_;
    UniqueFd fd_;
    std::vector<char> buffer_;
};

// Reads a whole small file once (facts that never change, sysfs attributes).
std::optional<std::string> readWholeFile(const std::string& path);

// Reads an open file to its end, or stops once more than `limit` bytes have come (the
// result is then longer than the limit); none on a read error.
std::optional<std::string> readToEnd(int fd, std::size_t limit);

}  // namespace lm::linux_platform
