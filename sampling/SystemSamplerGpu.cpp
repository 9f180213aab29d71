// The graphics-processor reader of SystemSampler.
#include <algorithm>
#include <string>
#include <utility>

#include "sampling/SystemSampler.h"

namespace lm {

namespace {
// Consecutive calls without a value after which the reader stops asking.
constexpr std::int64_t kGpuGiveUpAfter = 3;
}  // namespace

// The shown device is the first one whose load could be read, as a fraction from 0 to 1.
std::optional<double> SystemSampler::firstGpuLoad() {
    for (const GpuDevice& device : gpus_.read()) {
        if (!device.loadPercent)
            continue;
        double fraction = *device.loadPercent / 100;
        if (!(fraction >= 0))
            fraction = 0;
        return std::min(fraction, 1.0);
    }
    return std::nullopt;
}

std::optional<double> SystemSampler::gpuUsage() {
    if (gpuFailures_ >= kGpuGiveUpAfter)
        return std::nullopt;
    if (auto value = firstGpuLoad()) {
        gpuSucceeded();
        return value;
    }
    // The devices may have gone stale (driver reloaded, device removed): look for them afresh.
    gpus_.rescan();
    if (auto value = firstGpuLoad()) {
        gpuSucceeded();
        return value;
    }
    countGpuFailure();
    return std::nullopt;
}

void SystemSampler::gpuSucceeded() {
    gpuFailures_ = 0;
    gpuGiveUpNoted_ = false;
}

// Each opening of the HUD gives the reader a fresh chance; on a machine without a readable
// graphics processor it gives up again every time, which is said only the first time.
void SystemSampler::countGpuFailure() {
    if (++gpuFailures_ == kGpuGiveUpAfter && !std::exchange(gpuGiveUpNoted_, true))
        log_.debug("GPU reader gave up: no graphics processor reported its load " +
                       std::to_string(kGpuGiveUpAfter) + " times in a row");
}

}  // namespace lm
