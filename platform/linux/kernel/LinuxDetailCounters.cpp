#include "platform/linux/kernel/LinuxDetailCounters.h"

#include <unistd.h>

#include "platform/linux/kernel/DetailParsers.h"

namespace lm {
namespace {

// /proc/stat up to the end of its processor lines: the aggregate line and one line a
// processor, which seldom passes 128 bytes. The interrupt counts after them are not read.
constexpr std::size_t kStatHeadSize = 1024;
constexpr std::size_t kStatLineSize = 128;
// SwapTotal and SwapFree sit in the first half of /proc/meminfo.
constexpr std::size_t kMeminfoReadSize = 8192;
constexpr std::size_t kPressureReadSize = 256;

std::size_t configuredProcessors() {
    const long n = ::sysconf(_SC_NPROCESSORS_CONF);
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

// Whether a read of /proc/stat reached past its processor lines (the next line is "intr").
bool holdsAllProcessorLines(std::string_view text, std::size_t capacity) {
    return text.size() < capacity || text.find("\nintr") != std::string_view::npos;
}

}  // namespace

LinuxDetailCounters::LinuxDetailCounters(std::string procRoot, std::string sysRoot,
                                         NvmlLoader loadNvml)
    : procRoot_(std::move(procRoot)),
      statCapacity_(kStatHeadSize + kStatLineSize * configuredProcessors()),
      cores_(configuredProcessors()),
      meminfo_(procRoot_ + "/meminfo", kMeminfoReadSize),
      pressure_(procRoot_ + "/pressure/memory", kPressureReadSize),
      processorTemperature_(sysRoot),
      graphicsCards_(std::move(sysRoot), std::move(loadNvml)) {}

LinuxDetailCounters::~LinuxDetailCounters() = default;

std::optional<std::span<const CoreTicks>> LinuxDetailCounters::coreTicks() {
    if (!stat_)
        stat_ = std::make_unique<ProcFile>(procRoot_ + "/stat", statCapacity_);
    std::optional<std::string_view> text = stat_->read();
    // Longer lines than expected: read again with room for all of them (once).
    while (text && !holdsAllProcessorLines(*text, statCapacity_)) {
        statCapacity_ *= 2;
        stat_ = std::make_unique<ProcFile>(procRoot_ + "/stat", statCapacity_);
        text = stat_->read();
    }
    if (!text)
        return std::nullopt;
    std::optional<std::size_t> count = parseCoreTicks(*text, cores_);
    if (count && *count > cores_.size()) {
        // Processors brought online since the start.
        cores_.resize(*count);
        count = parseCoreTicks(*text, cores_);
    }
    if (!count || *count == 0)
        return std::nullopt;
    return std::span<const CoreTicks>(cores_.data(), *count);
}

std::optional<Temperature> LinuxDetailCounters::processorTemperature() {
    return processorTemperature_.read();
}

std::span<const GraphicsCardState> LinuxDetailCounters::graphicsCards() {
    return graphicsCards_.read();
}

std::optional<std::uint64_t> LinuxDetailCounters::swapUsedBytes() {
    const std::optional<std::string_view> text = meminfo_.read();
    const std::optional<SwapBytes> swap = text ? parseSwapBytes(*text) : std::nullopt;
    if (!swap)
        return std::nullopt;
    return swap->total > swap->free ? swap->total - swap->free : 0;
}

std::optional<double> LinuxDetailCounters::memoryPressure() {
    // Kernels without pressure accounting (or booted with psi=0) have no such file.
    const std::optional<std::string_view> text = pressure_.read();
    return text ? parsePressureSomeAvg10(*text) : std::nullopt;
}

}  // namespace lm

namespace lm {
std::unique_ptr<DetailCounters> makeSystemDetailCounters() {
    return std::make_unique<LinuxDetailCounters>("/proc", "/sys", loadSystemNvml);
}
}  // namespace lm
