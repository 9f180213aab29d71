#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/UniqueFd.h"

namespace lm {

// A sysfs attribute of a device that can go away (a sensor, a graphics card), opened once
// and read from the start on each call. Unlike ProcFile it is never opened again by its
// path: once its device is gone the path may name another device, so the owner finds the
// device again by what it is. A read error (the kernel's answer for a removed device) or a
// file that has been unlinked since it was opened gives none, never what it held.
class SysfsAttribute {
  public:
    static constexpr std::size_t kCapacity = 64;

    // None when the file cannot be opened.
    static std::optional<SysfsAttribute> open(const std::string& path);

    // The bytes read, valid until the next call; none once the attribute is gone.
    std::optional<std::string_view> read();
    bool gone() const { return !fd_; }

  private:
    explicit SysfsAttribute(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
    char buffer_[kCapacity] = {};
};

// The entries of `dir` named `prefix` followed by a decimal number and then `suffix`
// ("hwmon3", "temp2_input", "card1" but not "card1-DP-1"), in number order.
std::vector<std::pair<unsigned, std::string>> numberedEntries(const std::string& dir,
                                                              std::string_view prefix,
                                                              std::string_view suffix = {});

// The kernel driver bound to a sysfs device folder ("amdgpu" for .../card0/device): the last
// part of its driver link; empty without one.
std::string driverName(const std::string& deviceDir);

// The first line of a small file without its line feed and trailing blanks; none when the
// file cannot be read.
std::optional<std::string> readFirstLine(const std::string& path);

}  // namespace lm
