#include "platform/linux/kernel/ProcParsers.h"

#include <array>
#include <charconv>

namespace lm {
namespace {

constexpr std::uint64_t kKibibyte = 1024;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Takes the next line off `text` (without its line feed). A last line without a line feed
// may have been cut off by the read, so it is not returned.
bool nextLine(std::string_view& text, std::string_view& line) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        text = {};
        return false;
    }
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

// Reads one unsigned decimal number after optional blanks; advances `s` past it.
bool takeNumber(std::string_view& s, std::uint64_t& out) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || ptr == s.data())
        return false;
    s.remove_prefix(static_cast<std::size_t>(ptr - s.data()));
    return true;
}

// "Key:   value kB": the value in bytes (a value without unit is taken as a byte count).
bool fieldBytes(std::string_view rest, std::uint64_t& out) {
    std::uint64_t value = 0;
    if (!takeNumber(rest, value))
        return false;
    rest = trimBlanks(rest);
    if (rest == "kB") {
        if (value > UINT64_MAX / kKibibyte)
            return false;
        out = value * kKibibyte;
        return true;
    }
    if (!rest.empty())
        return false;
    out = value;
    return true;
}

// Splits "Key: rest" into key and rest; false for a line without a colon.
bool splitField(std::string_view line, std::string_view& key, std::string_view& rest) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    key = line.substr(0, colon);
    rest = line.substr(colon + 1);
    return true;
}

}  // namespace

std::optional<ProcessorTicks> parseProcStat(std::string_view text) {
    std::string_view line;
    while (nextLine(text, line)) {
        if (!line.starts_with("cpu ") && !line.starts_with("cpu\t"))
            continue;
        line.remove_prefix(3);
        // user nice system idle iowait irq softirq steal (guest time is already in user/nice);
        // kernels older than 2.6.11 stop early, so missing trailing fields count as 0.
        std::array<std::uint64_t, 8> f{};
        std::size_t count = 0;
        while (count < f.size() && takeNumber(line, f[count]))
            ++count;
        if (count < 4)
            return std::nullopt;
        ProcessorTicks t;
        // The counters are 32 bits wide and wrap; the sums are taken modulo 2^32 on purpose.
        t.user = static_cast<std::uint32_t>(f[0]);
        t.nice = static_cast<std::uint32_t>(f[1]);
        t.system = static_cast<std::uint32_t>(f[2] + f[5] + f[6] + f[7]);
        t.idle = static_cast<std::uint32_t>(f[3] + f[4]);
        return t;
    }
    return std::nullopt;
}

// The one place where the memory in use is worked out.
std::optional<MeminfoBytes> parseMeminfo(std::string_view text) {
    enum Field { Total, Available, Free, Buffers, Cached, Reclaimable, Shmem, Count };
    static constexpr std::array<std::string_view, Count> kKeys = {
        "MemTotal", "MemAvailable", "MemFree", "Buffers", "Cached", "SReclaimable", "Shmem"};
    std::array<std::uint64_t, Count> value{};
    std::array<bool, Count> seen{};
    std::string_view line;
    while (nextLine(text, line)) {
        std::string_view key, rest;
        if (!splitField(line, key, rest))
            continue;
        for (std::size_t i = 0; i < Count; ++i) {
            if (key != kKeys[i])
                continue;
            if (!fieldBytes(rest, value[i]))
                return std::nullopt;
            seen[i] = true;
        }
        // A kernel with MemAvailable gives both in its first three lines; the rest of the
        // file need not be scanned on every sample.
        if (seen[Total] && seen[Available])
            break;
    }
    if (!seen[Total] || !(seen[Available] || seen[Free]))
        return std::nullopt;
    std::uint64_t available = value[Available];
    if (!seen[Available]) {
        // Kernels before 3.14 do not estimate what is available. Free memory, buffers,
        // reclaimable slab and the page cache can all be given back; shared memory sits in
        // the page cache but cannot be dropped, so it is taken out of it.
        const std::uint64_t cache = value[Cached] > value[Shmem] ? value[Cached] - value[Shmem] : 0;
        available = value[Free] + value[Buffers] + cache + value[Reclaimable];
    }
    MeminfoBytes info;
    info.total = value[Total];
    info.inUse = info.total > available ? info.total - available : 0;
    return info;
}

std::optional<std::uint64_t> parseFootprintBytes(std::string_view status) {
    std::optional<std::uint64_t> anon;
    std::uint64_t swap = 0;  // absent when the kernel has no swap accounting
    std::string_view line;
    while (nextLine(status, line)) {
        std::string_view key, rest;
        if (!splitField(line, key, rest))
            continue;
        std::uint64_t bytes = 0;
        if (key == "RssAnon") {
            if (!fieldBytes(rest, bytes))
                return std::nullopt;
            anon = bytes;
        } else if (key == "VmSwap") {
            if (!fieldBytes(rest, bytes))
                return std::nullopt;
            swap = bytes;
        }
    }
    if (!anon)
        return std::nullopt;
    return *anon + swap;
}

std::optional<std::string> parseCpuinfoModelName(std::string_view cpuinfo) {
    std::string_view line;
    while (nextLine(cpuinfo, line)) {
        std::string_view key, rest;
        if (!splitField(line, key, rest))
            continue;
        if (trimBlanks(key) == "model name")
            return std::string(trimBlanks(rest));
    }
    return std::nullopt;
}

std::optional<std::uint64_t> parseHexNumber(std::string_view text) {
    text = trimBlanks(text);
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseDecimalNumber(std::string_view text) {
    text = trimBlanks(text);
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

}  // namespace lm
