#include "platform/linux/kernel/DrmAcceleratorRegistry.h"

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

}  // namespace

std::optional<std::string> graphicsDeviceName(const std::string& sysRoot,
                                              const NvmlLoader& loadNvml) {
    const std::string drmDir = sysRoot + "/class/drm";
    const std::vector<std::string> cards = cardNames(drmDir);
    const std::string driver =
        cards.empty() ? "" : driverName(drmDir + "/" + cards.front() + "/device");
    // NVIDIA's own driver shows no card without its modesetting module.
    if ((cards.empty() || driver == "nvidia") && loadNvml) {
        std::unique_ptr<NvmlLibrary> nvml = loadNvml();
        if (nvml && nvml->initialize()) {
            if (auto device = nvml->deviceByIndex(0)) {
                if (auto name = nvml->deviceName(*device); name && !name->empty())
                    return name;
            }
        }
    }
    if (cards.empty())
        return std::nullopt;
    const std::string vendor = vendorName(drmDir + "/" + cards.front());
    if (vendor.empty())
        return driver.empty() ? std::nullopt : std::optional<std::string>(driver);
    return driver.empty() ? vendor : vendor + " " + driver;
}

DrmAcceleratorRegistry::DrmAcceleratorRegistry(AcceleratorVocabulary vocabulary,
                                               std::string sysRoot, const Clock& clock,
                                               NvmlLoader loadNvml)
    : vocabulary_(std::move(vocabulary)),
      sysRoot_(std::move(sysRoot)),
      clock_(clock),
      loadNvml_(std::move(loadNvml)) {}

DrmAcceleratorRegistry::~DrmAcceleratorRegistry() = default;

NvmlLibrary* DrmAcceleratorRegistry::nvml() {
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

std::optional<DrmAcceleratorRegistry::Entry> DrmAcceleratorRegistry::openNvml(unsigned index) {
    NvmlLibrary* lib = nvml();
    if (!lib)
        return std::nullopt;
    const auto device = lib->deviceByIndex(index);
    if (!device || !lib->gpuUtilization(*device))
        return std::nullopt;
    Entry e;
    e.kind = Kind::Nvml;
    e.device = *device;
    return e;
}

std::optional<DrmAcceleratorRegistry::Entry> DrmAcceleratorRegistry::openCard(
    const std::string& cardDir, unsigned& nvidiaCardsSeen) {
    const std::string busyPath = cardDir + "/device/gpu_busy_percent";
    auto power =
        std::make_unique<ProcFile>(cardDir + "/device/power/runtime_status", kAttributeReadSize);
    auto busy = std::make_unique<ProcFile>(busyPath, kAttributeReadSize);
    const bool readable =
        isSuspended(*power) ? ::access(busyPath.c_str(), R_OK) == 0 : readNumber(*busy).has_value();
    if (readable) {
        Entry e;
        e.kind = Kind::BusyPercent;
        e.counter = std::move(busy);
        e.powerState = std::move(power);
        return e;
    }
    for (const char* file : kResidencyFiles) {
        auto residency = std::make_unique<ProcFile>(cardDir + file, kAttributeReadSize);
        if (const auto ms = readNumber(*residency)) {
            // The first reading is the baseline the first statistics are measured against.
            Entry e;
            e.kind = Kind::StandbyResidency;
            e.counter = std::move(residency);
            e.previousResidencyMs = static_cast<double>(*ms);
            e.previousTime = clock_.uptimeSeconds();
            return e;
        }
    }
    if (driverName(cardDir + "/device") == "nvidia")
        return openNvml(nvidiaCardsSeen++);
    return std::nullopt;
}

AcceleratorHandle DrmAcceleratorRegistry::keep(Entry entry) {
    entry.handle = nextHandle_++;
    if (nextHandle_ == 0)
        nextHandle_ = 1;  // 0 means none
    open_.push_back(std::move(entry));
    return open_.back().handle;
}

AcceleratorHandle DrmAcceleratorRegistry::lookup(std::string_view matchingClass) {
    if (matchingClass != vocabulary_.matchingClass)
        return 0;
    const std::string drmDir = sysRoot_ + "/class/drm";
    unsigned nvidiaCardsSeen = 0;
    for (const std::string& card : cardNames(drmDir)) {
        if (auto entry = openCard(drmDir + "/" + card, nvidiaCardsSeen))
            return keep(std::move(*entry));
    }
    // The NVIDIA driver shows no DRM card unless its modesetting module is loaded.
    if (nvidiaCardsSeen == 0) {
        if (auto entry = openNvml(0))
            return keep(std::move(*entry));
    }
    return 0;
}

std::optional<PerformanceStatistics> DrmAcceleratorRegistry::performanceStatistics(
    AcceleratorHandle handle) {
    const auto it = std::find_if(open_.begin(), open_.end(),
                                 [&](const Entry& e) { return e.handle == handle; });
    if (it == open_.end())
        return std::nullopt;
    Entry& e = *it;
    PerformanceStatistics stats;
    switch (e.kind) {
        case Kind::BusyPercent: {
            if (isSuspended(*e.powerState)) {
                stats.emplace(vocabulary_.utilizationKey, std::int64_t{0});
                break;
            }
            const auto percent = readNumber(*e.counter);
            if (!percent)
                return std::nullopt;
            stats.emplace(vocabulary_.utilizationKey, *percent);
            break;
        }
        case Kind::StandbyResidency: {
            const auto ms = readNumber(*e.counter);
            if (!ms)
                return std::nullopt;
            const double now = clock_.uptimeSeconds();
            const double spanMs = (now - e.previousTime) * 1000;
            const double standbyMs = static_cast<double>(*ms) - e.previousResidencyMs;
            // Too short a span: no figure yet; the baseline stays for the next call.
            if (spanMs < kMinResidencySpanMs)
                return stats;
            e.previousResidencyMs = static_cast<double>(*ms);
            e.previousTime = now;
            // A counter that went back (reset on resume) or too long a span: no figure this
            // time; the next one is measured from here.
            if (standbyMs >= 0 && spanMs <= kMaxResidencySpanMs)
                stats.emplace(vocabulary_.utilizationKey, 100 * (1 - standbyMs / spanMs));
            break;
        }
        case Kind::Nvml: {
            NvmlLibrary* lib = nvml();
            const auto percent = lib ? lib->gpuUtilization(e.device) : std::nullopt;
            if (!percent)
                return std::nullopt;
            stats.emplace(vocabulary_.utilizationKey, static_cast<std::int64_t>(*percent));
            break;
        }
    }
    return stats;
}

void DrmAcceleratorRegistry::release(AcceleratorHandle handle) {
    std::erase_if(open_, [&](const Entry& e) { return e.handle == handle; });
}

}  // namespace lm

namespace lm {
std::unique_ptr<AcceleratorRegistry> makeSystemAcceleratorRegistry(
    AcceleratorVocabulary vocabulary) {
    return std::make_unique<DrmAcceleratorRegistry>(
        std::move(vocabulary), "/sys", systemClock(), loadSystemNvml);
}

std::optional<std::string> systemGraphicsDeviceName() {
    return graphicsDeviceName("/sys", loadSystemNvml);
}
}  // namespace lm
