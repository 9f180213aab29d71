#include "sampling/SystemSampler.h"

#include <algorithm>
#include <tuple>

#include "platform/Clock.h"
#include "sampling/Utf8.h"

namespace lm {

namespace {
constexpr const char* kFallbackChipName = "Apple Silicon";
constexpr double kCPUBaselineMaxAge = 5.0;
}  // namespace

SystemSampler::SystemSampler(KernelCounters& counters, GpuSource& gpus, const Clock& clock,
                             Log& log)
    : counters_(counters), gpus_(gpus), clock_(clock), log_(log) {
    totalRAM_ = counters_.installedMemoryBytes().value_or(0);
    cpuCount_ = counters_.processorCount();
    if (auto brand = counters_.processorBrand()) {
        std::string_view bytes = *brand;
        bytes = bytes.substr(0, bytes.find('\0'));
        chipName_ = text::replaceInvalidUtf8(bytes);
    } else {
        chipName_ = kFallbackChipName;
    }
}

Metrics SystemSampler::sample() {
    Metrics m;
    m.cpu = cpuUsage();
    m.gpu = gpuUsage();
    std::tie(m.ramUsed, m.ramTotal) = memoryUsage();
    const std::optional<std::span<const NetworkLink>> links = counters_.networkLinks();
    std::tie(m.down, m.up) = networkRates(links);
    if (detailsShown_)
        m.details = details_->sample(links, clock_.uptimeSeconds());
    return m;
}

void SystemSampler::useDetailCounters(DetailCounters& counters) {
    detailCounters_ = &counters;
    details_.reset();
}

void SystemSampler::showDetails(bool shown) {
    // Without detail readings there are no details to show.
    if (!detailCounters_)
        shown = false;
    if (shown && !detailsShown_) {
        if (!details_)
            details_.emplace(*detailCounters_, countsAsTraffic);
        details_->markStart();
    }
    detailsShown_ = shown;
}

std::optional<double> SystemSampler::cpuUsage() {
    const std::optional<ProcessorTicks> read = counters_.processorTicks();
    if (!read)
        return std::nullopt;
    const CPUTicks now{read->user, read->system, read->idle, read->nice};
    const double nowTime = clock_.uptimeSeconds();

    std::optional<double> load;
    // A baseline 5 seconds old or older (or a NaN age) describes another period: discard it.
    if (prevCPU_ && prevCPUTime_ && nowTime - *prevCPUTime_ < kCPUBaselineMaxAge) {
        // Unsigned 32-bit subtraction gives the true difference across a wrap.
        const std::uint64_t user = static_cast<std::uint32_t>(now.user - prevCPU_->user);
        const std::uint64_t system = static_cast<std::uint32_t>(now.system - prevCPU_->system);
        const std::uint64_t idle = static_cast<std::uint32_t>(now.idle - prevCPU_->idle);
        const std::uint64_t nice = static_cast<std::uint32_t>(now.nice - prevCPU_->nice);
        const std::uint64_t busy = user + system + nice;
        const std::uint64_t total = busy + idle;
        if (total != 0) {
            double value = static_cast<double>(busy) / static_cast<double>(total);
            if (!(value >= 0))
                value = 0;
            load = std::min(value, 1.0);
        }
    }
    prevCPU_ = now;
    prevCPUTime_ = nowTime;
    return load;
}

std::pair<std::uint64_t, std::uint64_t> SystemSampler::memoryUsage() {
    return {counters_.memoryInUseBytes().value_or(0), totalRAM_};
}

}  // namespace lm
