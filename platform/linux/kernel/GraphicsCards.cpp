#include "platform/linux/kernel/GraphicsCards.h"

#include "platform/linux/kernel/ProcParsers.h"

namespace lm {
namespace {

// The hwmon channel a GPU driver names for the die: amdgpu's "edge", xe's "pkg"; nouveau
// and others have one unlabelled channel.
const std::vector<std::string_view> kGpuTemperatureLabels = {"edge", "pkg"};

std::optional<std::uint64_t> readBytes(std::optional<SysfsAttribute>& file) {
    if (!file)
        return std::nullopt;
    const std::optional<std::string_view> text = file->read();
    const std::optional<std::int64_t> bytes = text ? parseDecimalNumber(*text) : std::nullopt;
    if (!bytes || *bytes < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(*bytes);
}

}  // namespace

GraphicsCards::GraphicsCards(std::string sysRoot, NvmlLoader loadNvml)
    : sysRoot_(std::move(sysRoot)), loadNvml_(std::move(loadNvml)) {}

GraphicsCards::~GraphicsCards() = default;

NvmlLibrary* GraphicsCards::nvml() {
    if (!nvmlTried_) {
        nvmlTried_ = true;
        if (loadNvml_)
            nvml_ = loadNvml_();
        if (nvml_ && !nvml_->initialize())
            nvml_.reset();
    }
    return nvml_.get();
}

void GraphicsCards::discover() {
    const std::string drmDir = sysRoot_ + "/class/drm";
    unsigned nvidiaCards = 0;
    for (const auto& [number, entry] : numberedEntries(drmDir, "card")) {
        Card card;
        card.dir = drmDir + "/" + entry;
        card.powerState = SysfsAttribute::open(card.dir + "/device/power/runtime_status");
        GraphicsCardState state;
        state.name = driverName(card.dir + "/device");
        // NVIDIA's own driver publishes nothing of the card in sysfs; the library does, in
        // the same order as the cards.
        if (state.name == "nvidia")
            card.nvmlIndex = nvidiaCards++;
        cards_.push_back(std::move(card));
        states_.push_back(std::move(state));
    }
    // Without its modesetting module the NVIDIA driver shows no DRM card at all.
    if (nvidiaCards == 0 && nvml()) {
        const unsigned count = nvml()->deviceCount().value_or(0);
        for (unsigned i = 0; i < count; ++i) {
            Card card;
            card.nvmlIndex = i;
            cards_.push_back(std::move(card));
            states_.push_back(GraphicsCardState{"nvidia", false, {}, {}, {}});
        }
    }
}

bool GraphicsCards::asleep(Card& card) {
    if (!card.powerState)
        return false;  // no runtime power management: the device is always on
    const std::optional<std::string_view> text = card.powerState->read();
    if (!text)
        return true;  // the device went away; nothing of it can be read
    // "unsupported" means runtime power management is off for it, so it stays powered;
    // suspending, resuming and error states are left alone as much as suspended.
    return !(text->starts_with("active") || text->starts_with("unsupported"));
}

void GraphicsCards::open(Card& card, GraphicsCardState& state) {
    card.opened = true;
    if (card.nvmlIndex) {
        if (NvmlLibrary* lib = nvml()) {
            if (auto device = lib->deviceByIndex(*card.nvmlIndex)) {
                card.nvmlDevice = *device;
                if (auto name = lib->deviceName(*device); name && !name->empty())
                    state.name = *name;
            }
        }
        return;
    }
    const std::string device = card.dir + "/device";
    for (const auto& [number, entry] : numberedEntries(device + "/hwmon", "hwmon")) {
        card.temperature = openHwmonTemperature(device + "/hwmon/" + entry, kGpuTemperatureLabels);
        if (card.temperature)
            break;
    }
    // amdgpu publishes its video memory; integrated GPUs share the system's.
    card.memoryUsed = SysfsAttribute::open(device + "/mem_info_vram_used");
    card.memoryInstalled = SysfsAttribute::open(device + "/mem_info_vram_total");
}

void GraphicsCards::readSysfs(Card& card, GraphicsCardState& state) {
    if (card.temperature)
        state.temperature = card.temperature->read();
    state.memoryUsed = readBytes(card.memoryUsed);
    state.memoryInstalled = readBytes(card.memoryInstalled);
}

void GraphicsCards::readNvml(Card& card, GraphicsCardState& state) {
    NvmlLibrary* lib = nvml();
    if (!lib || !card.nvmlDevice)
        return;
    if (const auto celsius = lib->temperature(card.nvmlDevice)) {
        const auto critical = lib->slowdownTemperature(card.nvmlDevice);
        state.temperature =
            Temperature{static_cast<double>(*celsius),
                        critical ? static_cast<double>(*critical) : Temperature::kDefaultCritical};
    }
    if (const auto memory = lib->memoryInfo(card.nvmlDevice)) {
        state.memoryUsed = memory->used;
        state.memoryInstalled = memory->total;
    }
}

std::span<const GraphicsCardState> GraphicsCards::read() {
    if (!discovered_) {
        discovered_ = true;
        discover();
    }
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        Card& card = cards_[i];
        GraphicsCardState& state = states_[i];
        state.temperature.reset();
        state.memoryUsed.reset();
        state.memoryInstalled.reset();
        state.asleep = asleep(card);
        if (state.asleep)
            continue;
        if (!card.opened)
            open(card, state);
        if (card.nvmlIndex)
            readNvml(card, state);
        else
            readSysfs(card, state);
    }
    return states_;
}

}  // namespace lm
