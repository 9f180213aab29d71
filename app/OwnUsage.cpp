#include "app/OwnUsage.h"

#include "platform/ProcessUsage.h"

namespace lm {

OwnUsage ownUsage(ProcessUsage& usage) {
    OwnUsage result;
    if (auto footprint = usage.footprintBytes())
        result.footprintBytes = *footprint;
    if (auto t = usage.processorTimes()) {
        // Both sums are 32-bit, as the kernel's record is; the conversion wraps like one.
        const auto seconds =
            static_cast<std::int32_t>(static_cast<std::int64_t>(t->userSeconds) + t->systemSeconds);
        const auto micros = static_cast<std::int32_t>(
            static_cast<std::int64_t>(t->userMicroseconds) + t->systemMicroseconds);
        result.cpuSeconds = static_cast<double>(seconds) + static_cast<double>(micros) / 1000000;
    }
    return result;
}

}  // namespace lm
