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

AcceleratorHandle SystemSampler::lookupAccelerator() {
    return registry_.lookup(acceleratorClass);
}

std::optional<double> SystemSampler::gpuUtilization(AcceleratorHandle service) {
    const std::optional<PerformanceStatistics> stats = registry_.performanceStatistics(service);
    if (!stats)
        return std::nullopt;
    const auto entry = stats->find(utilizationKey);
    if (entry == stats->end())
        return std::nullopt;
    double percent = 0;
    if (const auto* whole = std::get_if<std::int64_t>(&entry->second)) {
        percent = static_cast<double>(*whole);
    } else if (const auto* real = std::get_if<double>(&entry->second)) {
        percent = *real;
    } else {
        return std::nullopt;
    }
    double fraction = percent / 100;
    if (!(fraction >= 0))
        fraction = 0;
    return std::min(fraction, 1.0);
}

std::optional<double> SystemSampler::gpuUsage() {
    if (gpuFailures_ >= kGpuGiveUpAfter)
        return std::nullopt;
    if (gpuService_ == 0) {
        gpuService_ = lookupAccelerator();
        if (gpuService_ == 0) {
            countGpuFailure();
            return std::nullopt;
        }
    }
    if (auto value = gpuUtilization(gpuService_)) {
        gpuSucceeded();
        return value;
    }
    // The entry may have gone stale (driver reloaded, device removed): look it up afresh.
    registry_.release(gpuService_);
    gpuService_ = lookupAccelerator();
    if (gpuService_ != 0) {
        if (auto value = gpuUtilization(gpuService_)) {
            gpuSucceeded();
            return value;
        }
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
