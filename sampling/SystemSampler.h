#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/DetailCounters.h"
#include "platform/GpuSource.h"
#include "platform/KernelCounters.h"
#include "platform/Log.h"
#include "sampling/DetailSampler.h"
#include "sampling/Metrics.h"

namespace lm {

class Clock;

// Reads the machine's counters and turns their differences into one Metrics record per
// sample(). Keeps the previous readings, so one sampler serves a whole series of samples.
// Not safe for concurrent calls: the owner serialises them.
class SystemSampler {
  public:
    // The parts it reads must outlive the sampler. The log hears when the GPU reader gives up.
    SystemSampler(KernelCounters& counters, GpuSource& gpus, const Clock& clock, Log& log);

    SystemSampler(const SystemSampler&) = delete;
    SystemSampler& operator=(const SystemSampler&) = delete;

    // Never throws; unreadable values come back absent or 0.
    Metrics sample();

    // While shown, each sample also reads the details (Metrics::details), in the same pass;
    // while not, none of their files is read. Showing them again starts the bytes counted
    // since then anew. They come from the readings useDetailCounters gave (which must
    // outlive the sampler); without any, nothing is shown.
    void showDetails(bool shown);
    void useDetailCounters(DetailCounters& counters);
    // Whether a link's traffic counts in the rates and the details.
    static bool countsAsTraffic(const NetworkLink& link);

    std::int64_t cpuCount() const { return cpuCount_; }
    const std::string& chipName() const { return chipName_; }

    // Gives a GPU reader that has given up a fresh chance. Giving up again is not said
    // again: only after the reader has read a value in between.
    void resetGpuFailures() { gpuFailures_ = 0; }

    // Interface-name prefixes never counted, tested in this order.
    static constexpr std::array<std::string_view, 12> ignoredPrefixes = {
        "lo", "utun", "awdl", "llw", "ap", "nan", "gif", "stf", "bridge", "p2p", "vmenet", "ipsec"};

  private:
    struct CPUTicks {
        std::uint32_t user = 0;
        std::uint32_t system = 0;
        std::uint32_t idle = 0;
        std::uint32_t nice = 0;
    };
    struct NetReading {
        std::uint64_t inBytes = 0;
        std::uint64_t outBytes = 0;
        double time = 0;
    };
    std::optional<double> cpuUsage();
    std::optional<double> gpuUsage();
    std::optional<double> firstGpuLoad();
    void countGpuFailure();
    void gpuSucceeded();
    std::pair<std::uint64_t, std::uint64_t> memoryUsage();
    std::pair<double, double> networkRates(std::optional<std::span<const NetworkLink>> links);

    KernelCounters& counters_;
    GpuSource& gpus_;
    const Clock& clock_;
    Log& log_;

    std::uint64_t totalRAM_ = 0;
    std::int64_t cpuCount_ = 0;
    std::string chipName_;
    std::optional<CPUTicks> prevCPU_;
    std::optional<double> prevCPUTime_;
    std::optional<NetReading> prevNet_;
    std::int64_t gpuFailures_ = 0;
    bool gpuGiveUpNoted_ = false;
    DetailCounters* detailCounters_ = nullptr;
    std::optional<DetailSampler> details_;
    bool detailsShown_ = false;
};

}  // namespace lm
