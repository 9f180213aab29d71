#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lm {

// The NVIDIA management library, reduced to the calls the graphics device reader makes. The
// library is loaded at run time, so machines without it (and the tests) need nothing.
class NvmlLibrary {
  public:
    using Device = void*;  // the library's opaque device handle

    virtual ~NvmlLibrary() = default;
    virtual bool initialize() = 0;
    virtual std::optional<Device> deviceByIndex(unsigned index) = 0;
    // The percentage of the last sample period in which the device was busy.
    virtual std::optional<unsigned> gpuUtilization(Device device) = 0;
    // The product name ("NVIDIA GeForce RTX 3060"); none where the library gives none.
    virtual std::optional<std::string> deviceName(Device device) { return std::nullopt; }

    // What the details show of every device; none where the library gives none.
    struct Memory {
        unsigned long long used = 0;  // bytes
        unsigned long long total = 0;
    };
    virtual std::optional<unsigned> deviceCount() { return std::nullopt; }
    virtual std::optional<Memory> memoryInfo(Device device) { return std::nullopt; }
    // The GPU die's temperature and the one at which the device begins to slow itself down,
    // in degrees Celsius.
    virtual std::optional<unsigned> temperature(Device device) { return std::nullopt; }
    virtual std::optional<unsigned> slowdownTemperature(Device device) { return std::nullopt; }
};

// Gives the library, or none when it is not installed.
using NvmlLoader = std::function<std::unique_ptr<NvmlLibrary>()>;

// Loads `library` (a name the dynamic loader searches for, or a path) with dlopen where the
// folder `driverFolder` exists; none otherwise, saying why under G_MESSAGES_DEBUG.
std::unique_ptr<NvmlLibrary> loadNvml(const std::string& library, const std::string& driverFolder);

// A loader that stops asking `load` once it has given none: the answer holds for the
// process, and the reason is said once.
NvmlLoader rememberingAbsence(NvmlLoader load);

// libnvidia-ml.so.1 where NVIDIA's kernel driver is loaded (/proc/driver/nvidia), looked for
// once per process when it is not there.
std::unique_ptr<NvmlLibrary> loadSystemNvml();

}  // namespace lm
