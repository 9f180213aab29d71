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
        // What is in use is part of what there is.
        if (info->inUse > info->total)
            __builtin_trap();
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
