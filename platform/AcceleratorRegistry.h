#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lm {

// A registry entry of a graphics accelerator; 0 = none. Whoever receives one from lookup()
// owns it and gives it back with release().
using AcceleratorHandle = std::uint32_t;

// One published statistic: drivers publish integers, floating values or texts.
using StatisticValue = std::variant<std::int64_t, double, std::string>;
using PerformanceStatistics = std::map<std::string, StatisticValue, std::less<>>;

class AcceleratorRegistry {
  public:
    virtual ~AcceleratorRegistry() = default;

    // The first accelerator registered under the given class, or 0 when there is none.
    virtual AcceleratorHandle lookup(std::string_view matchingClass) = 0;
    // The accelerator's current performance statistics; none when it publishes none.
    virtual std::optional<PerformanceStatistics> performanceStatistics(
        AcceleratorHandle handle) = 0;
    virtual void release(AcceleratorHandle handle) = 0;
};

// What the caller calls things: the class its lookups name and the statistic key under which
// the utilization in percent is to be published.
struct AcceleratorVocabulary {
    std::string matchingClass;
    std::string utilizationKey;
};

// The machine's graphics device as a short product name, or none when it has none.
std::optional<std::string> systemGraphicsDeviceName();

// This machine's accelerators (DRM sysfs, NVML when the NVIDIA library is installed).
std::unique_ptr<AcceleratorRegistry> makeSystemAcceleratorRegistry(
    AcceleratorVocabulary vocabulary);

}  // namespace lm
