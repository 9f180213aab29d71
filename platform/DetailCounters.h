#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace lm {

// Cumulative ticks of one processor since boot, as /proc/stat counts them per core.
struct CoreTicks {
    unsigned cpu = 0;        // the N of "cpuN"; offline processors have no line
    std::uint64_t busy = 0;  // user, nice, system, irq, softirq, steal
    std::uint64_t idle = 0;  // idle and iowait
};

// A temperature with the mark past which it is critical, both in degrees Celsius.
struct Temperature {
    static constexpr double kDefaultCritical = 95;
    double celsius = 0;
    double critical = kDefaultCritical;
};

// One graphics device as the details show it. An asleep device (runtime-suspended) has no
// other reading: reading one would wake it.
struct GraphicsCardState {
    std::string name;  // "AMD amdgpu", NVML's product name
    bool asleep = false;
    std::optional<Temperature> temperature;
    std::optional<std::uint64_t> memoryUsed;       // video memory, bytes
    std::optional<std::uint64_t> memoryInstalled;  // bytes
};

// The readings behind the details: per-core ticks, temperatures, every graphics device,
// swap and memory pressure. Nothing is opened before the first call; files found then are
// kept open. Every reading may be absent: a missing or unreadable file gives none, never an
// older value.
class DetailCounters {
  public:
    virtual ~DetailCounters() = default;

    // One entry per online processor, valid until the next call.
    virtual std::optional<std::span<const CoreTicks>> coreTicks() = 0;
    // The processor package's temperature, from the first sensor found by its driver.
    virtual std::optional<Temperature> processorTemperature() = 0;
    // Every graphics device, valid until the next call.
    virtual std::span<const GraphicsCardState> graphicsCards() = 0;
    virtual std::optional<std::uint64_t> swapUsedBytes() = 0;
    // The share of the last ten seconds in which some task waited for memory, in percent.
    virtual std::optional<double> memoryPressure() = 0;
};

// This machine's readings (procfs, sysfs, NVML).
std::unique_ptr<DetailCounters> makeSystemDetailCounters();

}  // namespace lm
