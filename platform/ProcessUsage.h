#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace lm {

// Processor time as (seconds, microseconds) pairs, the way the kernel reports it.
struct ProcessorTimes {
    std::int32_t userSeconds = 0;
    std::int32_t userMicroseconds = 0;
    std::int32_t systemSeconds = 0;
    std::int32_t systemMicroseconds = 0;
};

// The own process's resource usage. The two reads are independent of each other.
class ProcessUsage {
  public:
    virtual ~ProcessUsage() = default;
    // Memory the process alone holds (anonymous resident plus swapped out), in bytes.
    virtual std::optional<std::uint64_t> footprintBytes() = 0;
    virtual std::optional<ProcessorTimes> processorTimes() = 0;
};

ProcessUsage& systemProcessUsage();

}  // namespace lm
