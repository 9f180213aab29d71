#include <sys/resource.h>

#include "platform/ProcessUsage.h"
#include "platform/linux/kernel/ProcFile.h"
#include "platform/linux/kernel/ProcParsers.h"

namespace lm {
namespace {

class LinuxProcessUsage final : public ProcessUsage {
  public:
    std::optional<std::uint64_t> footprintBytes() override {
        const auto status = readWholeFile("/proc/self/status");
        if (!status)
            return std::nullopt;
        return parseFootprintBytes(*status);
    }

    std::optional<ProcessorTimes> processorTimes() override {
        rusage usage{};
        if (::getrusage(RUSAGE_SELF, &usage) != 0)
            return std::nullopt;
        // The 32-bit fields wrap only after 68 years of processor time.
        ProcessorTimes t;
        t.userSeconds = static_cast<std::int32_t>(usage.ru_utime.tv_sec);
        t.userMicroseconds = static_cast<std::int32_t>(usage.ru_utime.tv_usec);
        t.systemSeconds = static_cast<std::int32_t>(usage.ru_stime.tv_sec);
        t.systemMicroseconds = static_cast<std::int32_t>(usage.ru_stime.tv_usec);
        return t;
    }
};

}  // namespace

ProcessUsage& systemProcessUsage() {
    static LinuxProcessUsage usage;  // stateless
    return usage;
}

}  // namespace lm
