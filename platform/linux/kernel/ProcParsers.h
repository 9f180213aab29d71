#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/KernelCounters.h"

// Parsers for the kernel's text files. They take the bytes as read and allocate nothing
// (except the brand text, read once).
namespace lm {

// The first "cpu" line of /proc/stat, folded into four tick counters.
std::optional<ProcessorTicks> parseProcStat(std::string_view text);

// What /proc/meminfo says about the machine's memory, in bytes.
struct MeminfoBytes {
    std::uint64_t total = 0;  // MemTotal
    std::uint64_t inUse = 0;  // what free(1) calls "used": MemTotal - MemAvailable
};
std::optional<MeminfoBytes> parseMeminfo(std::string_view text);

// RssAnon + VmSwap of a /proc/PID/status file, in bytes.
std::optional<std::uint64_t> parseFootprintBytes(std::string_view status);

// The first "model name" of /proc/cpuinfo (may be empty).
std::optional<std::string> parseCpuinfoModelName(std::string_view cpuinfo);

// A sysfs number written in hexadecimal without prefix (block_size_bytes), e.g. "8000000\n".
std::optional<std::uint64_t> parseHexNumber(std::string_view text);

// A sysfs decimal number such as "42\n" (signed, surrounding blanks allowed).
std::optional<std::int64_t> parseDecimalNumber(std::string_view text);

}  // namespace lm
