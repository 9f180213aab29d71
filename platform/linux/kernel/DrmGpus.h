#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/GpuSource.h"
#include "platform/linux/kernel/Nvml.h"
#include "platform/linux/kernel/ProcFile.h"

namespace lm {
class Clock;
}

namespace lm {

// Graphics devices as the kernel's DRM cards show them, with NVIDIA's through NVML. The load
// comes from AMD's busy percentage, Intel's render-standby residency (busy = the part of the
// time not spent in standby), or NVML's utilization. A runtime-suspended card counts as idle
// and is not read: reading would wake it. The devices are looked for when made and on
// rescan().
class DrmGpus final : public GpuSource {
  public:
    DrmGpus(std::string sysRoot, const Clock& clock, NvmlLoader loadNvml);
    ~DrmGpus() override;

    std::span<const GpuDevice> read() override;
    void rescan() override;
    // The devices found, with the values of the last read() (none before the first).
    std::span<const GpuDevice> devices() const { return devices_; }

  private:
    enum class Counter { None, BusyPercent, StandbyResidency, Nvml };
    // How one device's values are read; devices_ holds the values at the same index.
    struct Reader {
        Counter counter = Counter::None;
        std::unique_ptr<ProcFile> file;        // the sysfs attribute, kept open
        std::unique_ptr<ProcFile> powerState;  // runtime power state of the card's device
        double previousResidencyMs = 0;
        double previousTime = 0;
        NvmlLibrary::Device device = nullptr;
    };

    Reader openCard(const std::string& cardDir);
    bool openNvmlDevice(Reader& reader, unsigned index, std::string& name);
    std::optional<double> readLoad(Reader& reader);
    NvmlLibrary* nvml();

    std::string sysRoot_;
    const Clock& clock_;
    NvmlLoader loadNvml_;
    std::unique_ptr<NvmlLibrary> nvml_;
    bool nvmlTried_ = false;
    std::vector<Reader> readers_;
    std::vector<GpuDevice> devices_;
};

// The first device's name, the one the machine's graphics are known by; none without a
// device or a name.
std::optional<std::string> firstGraphicsDeviceName(std::span<const GpuDevice> devices);

}  // namespace lm
