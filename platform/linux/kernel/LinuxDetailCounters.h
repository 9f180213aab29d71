#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/DetailCounters.h"
#include "platform/linux/kernel/GraphicsCards.h"
#include "platform/linux/kernel/Nvml.h"
#include "platform/linux/kernel/ProcFile.h"
#include "platform/linux/kernel/TemperatureSensors.h"

namespace lm {

// The detail readings from procfs, sysfs and NVML. The roots are parameters so the readers
// can be pointed at a fixture tree. Each file is opened at its first reading and kept.
class LinuxDetailCounters final : public DetailCounters {
  public:
    LinuxDetailCounters(std::string procRoot, std::string sysRoot, NvmlLoader loadNvml);
    ~LinuxDetailCounters() override;

    std::optional<std::span<const CoreTicks>> coreTicks() override;
    std::optional<Temperature> processorTemperature() override;
    std::span<const GraphicsCardState> graphicsCards() override;
    std::optional<std::uint64_t> swapUsedBytes() override;
    std::optional<double> memoryPressure() override;

  private:
    std::string procRoot_;
    std::unique_ptr<ProcFile> stat_;
    std::size_t statCapacity_;
    std::vector<CoreTicks> cores_;
    ProcFile meminfo_;
    ProcFile pressure_;
    ProcessorTemperature processorTemperature_;
    GraphicsCards graphicsCards_;
};

}  // namespace lm
