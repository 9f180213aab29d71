#include "platform/linux/kernel/Nvml.h"

#include <dlfcn.h>

namespace lm::linux_platform {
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
// NVML_DEVICE_NAME_V2_BUFFER_SIZE
constexpr unsigned kNameSize = 96;

struct LibraryCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};

class DlopenNvml final : public NvmlLibrary {
  public:
    static std::unique_ptr<NvmlLibrary> load() {
        std::unique_ptr<void, LibraryCloser> lib(
            ::dlopen("libnvidia-ml.so.1", RTLD_NOW | RTLD_LOCAL));
        if (!lib)
            return nullptr;
        auto result = std::unique_ptr<DlopenNvml>(new DlopenNvml());
        result->init_ = reinterpret_cast<InitFn>(::dlsym(lib.get(), "nvmlInit_v2"));
        result->shutdown_ = reinterpret_cast<ShutdownFn>(::dlsym(lib.get(), "nvmlShutdown"));
        result->byIndex_ =
            reinterpret_cast<HandleByIndexFn>(::dlsym(lib.get(), "nvmlDeviceGetHandleByIndex_v2"));
        result->utilization_ =
            reinterpret_cast<UtilizationFn>(::dlsym(lib.get(), "nvmlDeviceGetUtilizationRates"));
        result->name_ = reinterpret_cast<NameFn>(::dlsym(lib.get(), "nvmlDeviceGetName"));
        if (!result->init_ || !result->shutdown_ || !result->byIndex_ || !result->utilization_)
            return nullptr;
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

  private:
    DlopenNvml() = default;

    std::unique_ptr<void, LibraryCloser> library_;
    InitFn init_ = nullptr;
    ShutdownFn shutdown_ = nullptr;
    HandleByIndexFn byIndex_ = nullptr;
    UtilizationFn utilization_ = nullptr;
    NameFn name_ = nullptr;
    bool initialized_ = false;
};

}  // namespace

std::unique_ptr<NvmlLibrary> loadSystemNvml() {
    return DlopenNvml::load();
}

}  // namespace lm::linux_platform
