#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace lm {

// One graphics device and what was read from it at the last read(). Every value but the name
// may be missing: a device need not have the counter, and a counter need not give a figure
// every time.
struct GpuDevice {
    // A short product name: "NVIDIA GeForce RTX 3060", or vendor and kernel driver such as
    // "Intel i915"; empty when nothing names the device.
    std::string name;
    // How busy the device was lately, in percent as the driver gives it (not clamped).
    std::optional<double> loadPercent;
};

// The machine's graphics devices. Opening a device's counters is done once, when the devices
// are looked for; every read() reads the open counters again.
class GpuSource {
  public:
    virtual ~GpuSource() = default;

    // Every device found, in a fixed order (the kernel's cards by number, then NVIDIA devices
    // the kernel shows no card for), with its values read now. Valid until the next call.
    virtual std::span<const GpuDevice> read() = 0;
    // Looks for the devices afresh: a driver may have been reloaded or a card removed.
    virtual void rescan() = 0;
};

// The name of this machine's first graphics device; none without one or without a name.
std::optional<std::string> systemGraphicsDeviceName();

// This machine's graphics devices (DRM sysfs, NVML when the NVIDIA library is installed).
std::unique_ptr<GpuSource> makeSystemGpuSource();

}  // namespace lm
