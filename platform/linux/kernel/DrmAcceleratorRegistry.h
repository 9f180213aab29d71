#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/AcceleratorRegistry.h"
#include "platform/linux/kernel/Nvml.h"
#include "platform/linux/kernel/ProcFile.h"

namespace lm {
class Clock;
}

namespace lm::linux_platform {

// Graphics accelerators as the kernel's DRM cards show them. The first card with a counter
// that can be read is the accelerator: AMD's busy percentage, Intel's render-standby
// residency (busy = the part of the time not spent in standby), or NVIDIA's utilization
// through NVML. The utilization is published in percent under the caller's key.
class DrmAcceleratorRegistry final : public AcceleratorRegistry {
  public:
    DrmAcceleratorRegistry(AcceleratorVocabulary vocabulary, std::string sysRoot,
                           const Clock& clock, NvmlLoader loadNvml);
    ~DrmAcceleratorRegistry() override;

    AcceleratorHandle lookup(std::string_view matchingClass) override;
    std::optional<PerformanceStatistics> performanceStatistics(AcceleratorHandle handle) override;
    void release(AcceleratorHandle handle) override;

  private:
    enum class Kind { BusyPercent, StandbyResidency, Nvml };
    struct Entry {
        AcceleratorHandle handle = 0;
        Kind kind = Kind::BusyPercent;
        std::unique_ptr<ProcFile> counter;     // the sysfs attribute, kept open
        std::unique_ptr<ProcFile> powerState;  // runtime power state of the card's device
        double previousResidencyMs = 0;
        double previousTime = 0;
        NvmlLibrary::Device device = nullptr;
    };

    std::optional<Entry> openCard(const std::string& cardDir, unsigned& nvidiaCardsSeen);
    std::optional<Entry> openNvml(unsigned index);
    NvmlLibrary* nvml();
    AcceleratorHandle keep(Entry entry);

    AcceleratorVocabulary vocabulary_;
    std::string sysRoot_;
    const Clock& clock_;
    NvmlLoader loadNvml_;
    std::unique_ptr<NvmlLibrary> nvml_;
    bool nvmlTried_ = false;
    std::vector<Entry> open_;
    AcceleratorHandle nextHandle_ = 1;
};

// The first graphics device as a short product name: NVML's name for an NVIDIA card when the
// library answers, else the PCI vendor and the kernel driver of the first DRM card ("Intel
// i915"), or the driver alone for a card that is no PCI device. None without a card.
std::optional<std::string> graphicsDeviceName(const std::string& sysRoot,
                                              const NvmlLoader& loadNvml);

}  // namespace lm::linux_platform
