#pragma once

#include <string>

#include "platform/KernelCounters.h"
#include "platform/linux/kernel/LinkListing.h"
#include "platform/linux/kernel/ProcFile.h"

namespace lm {

// Kernel facts and counters from procfs, sysfs and rtnetlink. The roots are parameters so
// the file readers can be pointed at a fixture tree.
class LinuxKernelCounters final : public KernelCounters {
  public:
    explicit LinuxKernelCounters(std::string procRoot = "/proc", std::string sysRoot = "/sys");

    std::optional<std::uint64_t> installedMemoryBytes() override;
    std::int64_t processorCount() override;
    std::optional<std::string> processorBrand() override;
    std::optional<ProcessorTicks> processorTicks() override;
    std::optional<std::uint64_t> memoryInUseBytes() override;
    std::optional<std::span<const NetworkLink>> networkLinks() override;

  private:
    std::optional<std::uint64_t> onlineMemoryBlockBytes() const;

    std::string procRoot_;
    std::string sysRoot_;
    ProcFile stat_;
    ProcFile meminfo_;
    LinkListing links_;
};

}  // namespace lm
