#include "platform/linux/kernel/DetailParsers.h"

#include <array>
#include <charconv>
#include <limits>

namespace lm {
namespace {

constexpr std::uint64_t kKibibyte = 1024;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

void skipBlanks(std::string_view& s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
}

// Takes the next complete line off `text`; a last line without its line feed is dropped,
// since the read may have cut it off.
bool takeLine(std::string_view& text, std::string_view& line) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

template <typename T>
bool takeNumber(std::string_view& s, T& out) {
    skipBlanks(s);
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || ptr == s.data())
        return false;
    s.remove_prefix(static_cast<std::size_t>(ptr - s.data()));
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::size_t> parseCoreTicks(std::string_view text, std::span<CoreTicks> out) {
    std::size_t count = 0;
    bool inProcessorLines = false;
    std::string_view line;
    while (takeLine(text, line)) {
        if (!line.starts_with("cpu")) {
            // The processor lines come first and together; nothing after them is needed.
            if (inProcessorLines)
                break;
            continue;
        }
        inProcessorLines = true;
        line.remove_prefix(3);
        if (line.empty() || !isDigit(line.front()))
            continue;  // the aggregate line
        unsigned cpu = 0;
        if (!takeNumber(line, cpu))
            return std::nullopt;
        // user nice system idle iowait irq softirq steal; guest time is already in user and
        // nice. Old kernels stop after idle, so missing trailing fields count as 0.
        std::array<std::uint64_t, 8> f{};
        std::size_t fields = 0;
        while (fields < f.size() && takeNumber(line, f[fields]))
            ++fields;
        if (fields < 4)
            return std::nullopt;
        if (count < out.size()) {
            // Sums wrap modulo 2^64 like the counters; differences stay right across a wrap.
            out[count] = CoreTicks{cpu, f[0] + f[1] + f[2] + f[5] + f[6] + f[7], f[3] + f[4]};
        }
        ++count;
    }
    return count;
}

std::optional<double> parsePressureSomeAvg10(std::string_view text) {
    std::string_view line;
    while (takeLine(text, line)) {
        if (!line.starts_with("some "))
            continue;
        line.remove_prefix(5);
        skipBlanks(line);
        if (!line.starts_with("avg10="))
            return std::nullopt;
        line.remove_prefix(6);
        double percent = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), percent,
                                               std::chars_format::fixed);
        if (ec != std::errc() || ptr == line.data() ||
            (ptr != line.data() + line.size() && !isBlank(*ptr)))
            return std::nullopt;
        // The kernel's figure is a share of time; anything outside is not its figure.
        if (!(percent >= 0 && percent <= 100))
            return std::nullopt;
        return percent;
    }
    return std::nullopt;
}

std::optional<SwapBytes> parseSwapBytes(std::string_view meminfo) {
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> free;
    std::string_view line;
    while (!(total && free) && takeLine(meminfo, line)) {
        const bool isTotal = line.starts_with("SwapTotal:");
        if (!isTotal && !line.starts_with("SwapFree:"))
            continue;
        line.remove_prefix(line.find(':') + 1);
        std::uint64_t kib = 0;
        if (!takeNumber(line, kib) || kib > std::numeric_limits<std::uint64_t>::max() / kKibibyte)
            return std::nullopt;
        skipBlanks(line);
        if (line != "kB")
            return std::nullopt;
        (isTotal ? total : free) = kib * kKibibyte;
    }
    if (!total || !free)
        return std::nullopt;
    return SwapBytes{*total, *free};
}

std::optional<double> parseMillidegrees(std::string_view text) {
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\n'))
        text.remove_suffix(1);
    std::int64_t milli = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), milli);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty())
        return std::nullopt;
    return static_cast<double>(milli) / 1000;
}

}  // namespace lm
