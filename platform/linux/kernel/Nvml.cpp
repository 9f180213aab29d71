#include "platform/linux/kernel/Nvml.h"

#include <glib.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/linux/SharedLibrary.h"

namespace lm {
namespace {

// The parts of nvml.h that are used; the library's ABI for these has been stable since
// the _v2 entry points appeared.
using NvmlReturn = int;
constexpr NvmlReturn kNvmlSuccess = 0;
struct NvmlUtilization {
    unsigned int gpu;
    unsigned int memory;
};
using InitFn = NvmlReturn (*)();
using ShutdownFn = NvmlReturn (*)();
using HandleByIndexFn = NvmlReturn (*)(unsigned int, void**);
using UtilizationFn = NvmlReturn (*)(void*, NvmlUtilization*);
using NameFn = NvmlReturn (*)(void*, char*, unsigned int);
struct NvmlMemory {
    unsigned long long total;
    unsigned long long free;
    unsigned long long used;
};
using CountFn = NvmlReturn (*)(unsigned int*);
using MemoryFn = NvmlReturn (*)(void*, NvmlMemory*);
using TemperatureFn = NvmlReturn (*)(void*, int, unsigned int*);
using ThresholdFn = NvmlReturn (*)(void*, int, unsigned int*);
constexpr int kTemperatureGpu = 0;                // NVML_TEMPERATURE_GPU
constexpr int kTemperatureThresholdSlowdown = 1;  // NVML_TEMPERATURE_THRESHOLD_SLOWDOWN
// NVML_DEVICE_NAME_V2_BUFFER_SIZE
constexpr unsigned kNameSize = 96;

class DlopenNvml final : public NvmlLibrary {
  public:
    static std::unique_ptr<NvmlLibrary> load(const std::string& library,
                                             const std::string& driverFolder) {
        // NVML only works while NVIDIA's kernel driver is loaded, which makes this folder.
        // Without it the library is not looked for: a missing library is searched for in
        // every folder of the loader's path, dozens of failed opens at each start.
        if (!g_file_test(driverFolder.c_str(), G_FILE_TEST_IS_DIR)) {
            g_debug("NVML not loaded: no NVIDIA kernel driver (%s)", driverFolder.c_str());
            return nullptr;
        }
        std::string why;
        std::unique_ptr<SharedLibrary> lib = SharedLibrary::open(library.c_str(), why);
        if (!lib) {
            g_debug("NVML not loaded: %s", why.c_str());
            return nullptr;
        }
        auto result = std::unique_ptr<DlopenNvml>(new DlopenNvml());
        result->init_ = lib->function<InitFn>("nvmlInit_v2");
        result->shutdown_ = lib->function<ShutdownFn>("nvmlShutdown");
        result->byIndex_ = lib->function<HandleByIndexFn>("nvmlDeviceGetHandleByIndex_v2");
        result->utilization_ = lib->function<UtilizationFn>("nvmlDeviceGetUtilizationRates");
        result->name_ = lib->function<NameFn>("nvmlDeviceGetName");
        result->count_ = lib->function<CountFn>("nvmlDeviceGetCount_v2");
        result->memory_ = lib->function<MemoryFn>("nvmlDeviceGetMemoryInfo");
        result->temperature_ = lib->function<TemperatureFn>("nvmlDeviceGetTemperature");
        result->threshold_ = lib->function<ThresholdFn>("nvmlDeviceGetTemperatureThreshold");
        if (!result->init_ || !result->shutdown_ || !result->byIndex_ || !result->utilization_) {
            g_debug("NVML not loaded: %s lacks a function the reader needs", library.c_str());
            return nullptr;
        }
        result->library_ = std::move(lib);
        return result;
    }

    ~DlopenNvml() override {
        if (initialized_)
            shutdown_();
    }

    bool initialize() override {
        if (!initialized_)
            initialized_ = init_() == kNvmlSuccess;
        return initialized_;
    }

    std::optional<Device> deviceByIndex(unsigned index) override {
        void* device = nullptr;
        if (!initialized_ || byIndex_(index, &device) != kNvmlSuccess || !device)
            return std::nullopt;
        return device;
    }

    std::optional<unsigned> gpuUtilization(Device device) override {
        NvmlUtilization u{};
        if (!initialized_ || utilization_(device, &u) != kNvmlSuccess)
            return std::nullopt;
        return u.gpu;
    }

    std::optional<std::string> deviceName(Device device) override {
        char name[kNameSize] = {};
        if (!initialized_ || !name_ || name_(device, name, kNameSize) != kNvmlSuccess)
            return std::nullopt;
        name[kNameSize - 1] = '\0';
        return std::string(name);
    }

    std::optional<unsigned> deviceCount() override {
        unsigned count = 0;
        if (!initialized_ || !count_ || count_(&count) != kNvmlSuccess)
            return std::nullopt;
        return count;
    }

    std::optional<Memory> memoryInfo(Device device) override {
        NvmlMemory m{};
        if (!initialized_ || !memory_ || memory_(device, &m) != kNvmlSuccess)
            return std::nullopt;
        return Memory{m.used, m.total};
    }

    std::optional<unsigned> temperature(Device device) override {
        unsigned celsius = 0;
        if (!initialized_ || !temperature_ ||
            temperature_(device, kTemperatureGpu, &celsius) != kNvmlSuccess)
            return std::nullopt;
        return celsius;
    }

    std::optional<unsigned> slowdownTemperature(Device device) override {
        unsigned celsius = 0;
        if (!initialized_ || !threshold_ ||
            threshold_(device, kTemperatureThresholdSlowdown, &celsius) != kNvmlSuccess)
            return std::nullopt;
        return celsius;
    }

  private:
    DlopenNvml() = default;

    std::unique_ptr<SharedLibrary> library_;
    InitFn init_ = nullptr;
    ShutdownFn shutdown_ = nullptr;
    HandleByIndexFn byIndex_ = nullptr;
    UtilizationFn utilization_ = nullptr;
    NameFn name_ = nullptr;
    CountFn count_ = nullptr;
    MemoryFn memory_ = nullptr;
    TemperatureFn temperature_ = nullptr;
    ThresholdFn threshold_ = nullptr;
    bool initialized_ = false;
};

}  // namespace

std::unique_ptr<NvmlLibrary> loadNvml(const std::string& library, const std::string& driverFolder) {
    return DlopenNvml::load(library, driverFolder);
}

NvmlLoader rememberingAbsence(NvmlLoader load) {
    // Shared by copies of the loader; the chip name is asked for on the main thread, the
    // load on the sampler's.
    struct State {
        std::mutex mutex;
        bool absent = false;
    };
    auto state = std::make_shared<State>();
    return [state, load = std::move(load)]() -> std::unique_ptr<NvmlLibrary> {
        std::lock_guard lock(state->mutex);
        if (state->absent || !load)
            return nullptr;
        std::unique_ptr<NvmlLibrary> library = load();
        state->absent = !library;
        return library;
    };
}

std::unique_ptr<NvmlLibrary> loadSystemNvml() {
    // Both the chip name and the GPU reader ask for the library at each start.
    static const NvmlLoader load = rememberingAbsence(
        [] { return loadNvml("libnvidia-ml.so.1", "/proc/driver/nvidia"); });
    return load();
}

}  // namespace lm
