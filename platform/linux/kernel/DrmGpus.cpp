#include "platform/linux/kernel/DrmGpus.h"

#include <dirent.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>

#include "platform/Clock.h"
#include "platform/linux/kernel/ProcParsers.h"
#include "platform/linux/kernel/SysfsAttribute.h"

namespace lm {
namespace {

constexpr std::size_t kAttributeReadSize = 64;
// Residency counters tick in milliseconds; over a shorter span the ratio is mostly noise.
constexpr double kMinResidencySpanMs = 10;
// An average over a longer span (the first reading after a pause) says nothing about now.
constexpr double kMaxResidencySpanMs = 10000;

// Where the render-standby residency lives: i915 per GT, older i915 under power/, xe per
// tile and GT.
constexpr const char* kResidencyFiles[] = {
    "/gt/gt0/rc6_residency_ms",
    "/power/rc6_residency_ms",
    "/device/tile0/gt0/gtidle/idle_residency_ms",
};

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The DRM cards (card0, card1, ...; not their connectors such as card0-HDMI-A-1), in
// number order.
std::vector<std::string> cardNames(const std::string& drmDir) {
    std::vector<std::pair<unsigned long, std::string>> cards;
    std::unique_ptr<DIR, DirCloser> d(::opendir(drmDir.c_str()));
    if (!d)
        return {};
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view name = e->d_name;
        if (!name.starts_with("card") || name.size() == 4 || name.size() > 12 ||
            name.find_first_not_of("0123456789", 4) != std::string_view::npos)
            continue;
        cards.emplace_back(std::stoul(std::string(name.substr(4))), std::string(name));
    }
    std::sort(cards.begin(), cards.end());
    std::vector<std::string> names;
    for (auto& c : cards)
        names.push_back(std::move(c.second));
    return names;
}

// Reading the busy counter of a runtime-suspended card wakes it up (and keeps a hybrid
// laptop's discrete GPU awake while we poll); a suspended card is idle anyway.
bool isSuspended(ProcFile& powerState) {
    const auto text = powerState.read();
    return text && text->starts_with("suspended");
}

std::optional<std::int64_t> readNumber(ProcFile& file) {
    const auto text = file.read();
    if (!text)
        return std::nullopt;
    return parseDecimalNumber(*text);
}

// The vendors whose cards carry a DRM driver, by PCI vendor id.
struct PciVendor {
    const char* id;
    const char* name;
};
constexpr PciVendor kPciVendors[] = {
    {"0x8086", "Intel"}, {"0x1002", "AMD"},    {"0x10de", "NVIDIA"},
    {"0x1af4", "Virtio"}, {"0x15ad", "VMware"}, {"0x1234", "QEMU"},
};

std::string vendorName(const std::string& cardDir) {
    const std::optional<std::string> id = readWholeFile(cardDir + "/device/vendor");
    if (!id)
        return {};
    for (const PciVendor& v : kPciVendors) {
        if (id->starts_with(v.id))
            return v.name;
    }
    return {};
}

// NVML is asked for devices by index; none of its machines has more.
constexpr unsigned kMaxNvmlDevices = 64;

// What a card is called without NVML: the PCI vendor and the kernel driver ("Intel i915"),
// the driver alone for a card that is no PCI device, empty when neither is known.
std::string cardName(const std::string& cardDir, const std::string& driver) {
    const std::string vendor = vendorName(cardDir);
    if (vendor.empty())
        return driver;
    return driver.empty() ? vendor : vendor + " " + driver;
}

}  // namespace

DrmGpus::DrmGpus(std::string sysRoot, const Clock& clock, NvmlLoader loadNvml)
    : sysRoot_(std::move(sysRoot)), clock_(clock), loadNvml_(std::move(loadNvml)) {
    rescan();
}

DrmGpus::~DrmGpus() = default;

NvmlLibrary* DrmGpus::nvml() {
    // Loading the library is the expensive part; a machine without it is asked once.
    if (!nvmlTried_) {
        nvmlTried_ = true;
        if (loadNvml_)
            nvml_ = loadNvml_();
        if (nvml_ && !nvml_->initialize()) {
            g_debug("NVML not loaded: its initialisation failed");
            nvml_.reset();
        }
    }
    return nvml_.get();
}

DrmGpus::Reader DrmGpus::openCard(const std::string& cardDir) {
    Reader r;
    const std::string busyPath = cardDir + "/device/gpu_busy_percent";
    auto power =
        std::make_unique<ProcFile>(cardDir + "/device/power/runtime_status", kAttributeReadSize);
    auto busy = std::make_unique<ProcFile>(busyPath, kAttributeReadSize);
    const bool readable =
        isSuspended(*power) ? ::access(busyPath.c_str(), R_OK) == 0 : readNumber(*busy).has_value();
    if (readable) {
        r.counter = Counter::BusyPercent;
        r.file = std::move(busy);
        r.powerState = std::move(power);
        return r;
    }
    for (const char* file : kResidencyFiles) {
        auto residency = std::make_unique<ProcFile>(cardDir + file, kAttributeReadSize);
        if (const auto ms = readNumber(*residency)) {
            // The first reading is the baseline the first load is measured against.
            r.counter = Counter::StandbyResidency;
            r.file = std::move(residency);
            r.previousResidencyMs = static_cast<double>(*ms);
            r.previousTime = clock_.uptimeSeconds();
            return r;
        }
    }
    r.powerState = std::move(power);  // NVIDIA's cards are read through NVML, not while asleep
    return r;
}

// The NVML device `index`: its name where NVML gives one, and its utilization as the counter
// where it can be read (or the card sleeps and is not asked). False when there is no such
// device.
bool DrmGpus::openNvmlDevice(Reader& reader, unsigned index, std::string& name) {
    NvmlLibrary* lib = nvml();
    if (!lib)
        return false;
    const auto device = lib->deviceByIndex(index);
    if (!device)
        return false;
    if (auto nvmlName = lib->deviceName(*device); nvmlName && !nvmlName->empty())
        name = std::move(*nvmlName);
    const bool asleep = reader.powerState && isSuspended(*reader.powerState);
    if (asleep || lib->gpuUtilization(*device)) {
        reader.counter = Counter::Nvml;
        reader.device = *device;
    }
    return true;
}

void DrmGpus::rescan() {
    readers_.clear();
    devices_.clear();
    const std::string drmDir = sysRoot_ + "/class/drm";
    unsigned nvidiaCards = 0;
    bool anyCounter = false;
    for (const std::string& card : cardNames(drmDir)) {
        const std::string cardDir = drmDir + "/" + card;
        const std::string driver = driverName(cardDir + "/device");
        Reader reader = openCard(cardDir);
        std::string name = cardName(cardDir, driver);
        // NVIDIA's driver publishes neither counter in sysfs; NVML numbers its devices in the
        // order of the cards.
        if (driver == "nvidia")
            (void)openNvmlDevice(reader, nvidiaCards++, name);
        anyCounter = anyCounter || reader.counter != Counter::None;
        readers_.push_back(std::move(reader));
        devices_.push_back(GpuDevice{std::move(name), std::nullopt});
    }
    // The NVIDIA driver shows no DRM card unless its modesetting module is loaded. Its devices
    // are then asked for only where no card has a counter: nothing here tells whether such a
    // device sleeps, and NVML would wake it.
    if (nvidiaCards != 0 || anyCounter)
        return;
    for (unsigned index = 0; index < kMaxNvmlDevices; ++index) {
        Reader reader;
        std::string name;
        if (!openNvmlDevice(reader, index, name))
            break;
        readers_.push_back(std::move(reader));
        devices_.push_back(GpuDevice{std::move(name), std::nullopt});
    }
}

std::optional<double> DrmGpus::readLoad(Reader& r) {
    switch (r.counter) {
        case Counter::None:
            return std::nullopt;
        case Counter::BusyPercent: {
            if (isSuspended(*r.powerState))
                return 0.0;
            const auto percent = readNumber(*r.file);
            if (!percent)
                return std::nullopt;
            return static_cast<double>(*percent);
        }
        case Counter::StandbyResidency: {
            const auto ms = readNumber(*r.file);
            if (!ms)
                return std::nullopt;
            const double now = clock_.uptimeSeconds();
            const double spanMs = (now - r.previousTime) * 1000;
            const double standbyMs = static_cast<double>(*ms) - r.previousResidencyMs;
            // Too short a span: no figure yet; the baseline stays for the next read.
            if (spanMs < kMinResidencySpanMs)
                return std::nullopt;
            r.previousResidencyMs = static_cast<double>(*ms);
            r.previousTime = now;
            // A counter that went back (reset on resume) or too long a span: no figure this
            // time; the next one is measured from here.
            if (standbyMs < 0 || spanMs > kMaxResidencySpanMs)
                return std::nullopt;
            return 100 * (1 - standbyMs / spanMs);
        }
        case Counter::Nvml: {
            if (r.powerState && isSuspended(*r.powerState))
                return 0.0;
            NvmlLibrary* lib = nvml();
            const auto percent = lib ? lib->gpuUtilization(r.device) : std::nullopt;
            if (!percent)
                return std::nullopt;
            return static_cast<double>(*percent);
        }
    }
    return std::nullopt;
}

std::span<const GpuDevice> DrmGpus::read() {
    for (std::size_t i = 0; i < readers_.size(); ++i)
        devices_[i].loadPercent = readLoad(readers_[i]);
    return devices_;
}

std::optional<std::string> firstGraphicsDeviceName(std::span<const GpuDevice> devices) {
    if (devices.empty() || devices.front().name.empty())
        return std::nullopt;
    return devices.front().name;
}

}  // namespace lm

namespace lm {
std::unique_ptr<GpuSource> makeSystemGpuSource() {
    return std::make_unique<DrmGpus>("/sys", systemClock(), loadSystemNvml);
}

std::optional<std::string> systemGraphicsDeviceName() {
    DrmGpus gpus("/sys", systemClock(), loadSystemNvml);
    return firstGraphicsDeviceName(gpus.devices());
}
}  // namespace lm
