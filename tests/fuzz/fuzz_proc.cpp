// Feeds arbitrary text to the parsers of the kernel's /proc, sysfs and device-tree files.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/linux/kernel/DeviceTreeNotch.h"
#include "platform/linux/kernel/ProcParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so reading one byte too far is caught.
    const std::vector<char> bytes(data, data + size);
    const std::string_view text(bytes.data(), bytes.size());
    using namespace lm;

    if (const auto ticks = parseProcStat(text)) {
        volatile std::uint32_t sink = ticks->user + ticks->system + ticks->idle + ticks->nice;
        (void)sink;
    }
    if (const auto info = parseMeminfo(text)) {
        for (std::uint64_t page : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{4096}}) {
            const lm::MemoryPages p = memoryPagesFrom(*info, page);
            // Wired is what is left after the other parts; it is never negative.
            if (page == 4096 && p.wired > info->total / 4096)
                __builtin_trap();
        }
    }
    (void)parseFootprintBytes(text);
    if (const auto name = parseCpuinfoModelName(text)) {
        if (name->size() > size)
            __builtin_trap();
    }
    for (const std::string_view s : lm::deviceTreeStrings(text)) {
        // Each string lies inside the input and holds no NUL.
        if (s.empty() || s.data() < bytes.data() || s.data() + s.size() > bytes.data() + size ||
            s.find('\0') != std::string_view::npos)
            __builtin_trap();
    }
    (void)lm::deviceTreeCell(text);
    (void)parseHexNumber(text);
    (void)parseDecimalNumber(text);
    return 0;
}
