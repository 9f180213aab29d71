#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/DetailCounters.h"

// Parsers for the kernel files the detail readings come from. Like the other /proc parsers
// they take the bytes as read and allocate nothing: the per-core parser runs once a second
// over a file that holds a line per processor.
namespace lm {

// The "cpuN" lines of /proc/stat, in file order, written into `out`. Returns how many lines
// there are, which may exceed out.size() (only the first out.size() are written: the caller
// makes room and parses again). The aggregate "cpu" line is not one of them. None when a cpuN
// line is malformed. A last line without its line feed may have been cut off by the read and
// is not counted.
std::optional<std::size_t> parseCoreTicks(std::string_view text, std::span<CoreTicks> out);

// The "some" avg10 of a /proc/pressure file, in percent (0 to 100).
std::optional<double> parsePressureSomeAvg10(std::string_view text);

// SwapTotal and SwapFree of /proc/meminfo, in bytes.
struct SwapBytes {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
};
std::optional<SwapBytes> parseSwapBytes(std::string_view meminfo);

// A hwmon or thermal-zone temperature ("45250\n", millidegrees Celsius) in degrees.
std::optional<double> parseMillidegrees(std::string_view text);

}  // namespace lm
