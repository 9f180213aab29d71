// Feeds arbitrary text to the parsers of the detail readings: the per-core lines of
// /proc/stat, /proc/pressure files, the swap lines of /proc/meminfo and hwmon temperatures.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/linux/kernel/DetailParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so reading one byte too far is caught.
    const std::vector<char> bytes(data, data + size);
    const std::string_view text(bytes.data(), bytes.size());
    using namespace lm;

    // Room for fewer lines than there may be: the parser counts on without writing past it.
    std::array<CoreTicks, 5> cores{};
    const CoreTicks guard{77, 77, 77};
    cores[4] = guard;
    if (const auto count = parseCoreTicks(text, std::span(cores).first(4))) {
        // Each counted line is a complete line of the input.
        if (*count > size / 2 + 1)
            __builtin_trap();
        const auto again = parseCoreTicks(text, std::span(cores).first(*count < 4 ? *count : 4));
        if (again != count)
            __builtin_trap();
    }
    if (cores[4].cpu != guard.cpu || cores[4].busy != guard.busy || cores[4].idle != guard.idle)
        __builtin_trap();
    if (const auto percent = parsePressureSomeAvg10(text)) {
        if (!(*percent >= 0 && *percent <= 100))
            __builtin_trap();
    }
    (void)parseSwapBytes(text);
    (void)parseMillidegrees(text);
    return 0;
}
