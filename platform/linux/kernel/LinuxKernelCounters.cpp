#include "platform/linux/kernel/LinuxKernelCounters.h"

#include <dirent.h>
#include <unistd.h>

#include <memory>

#include "platform/linux/kernel/ProcParsers.h"

namespace lm {
namespace {

// Only the first line of /proc/stat is needed; the rest (per-processor lines, interrupts)
// is long on big machines and is not read.
constexpr std::size_t kStatReadSize = 1024;
constexpr std::size_t kMeminfoReadSize = 8192;

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

LinuxKernelCounters::LinuxKernelCounters(std::string procRoot, std::string sysRoot)
    : procRoot_(std::move(procRoot)),
      sysRoot_(std::move(sysRoot)),
      stat_(procRoot_ + "/stat", kStatReadSize),
      meminfo_(procRoot_ + "/meminfo", kMeminfoReadSize),
      links_(sysRoot_) {}

// The memory the machine has, as the sum of its online memory blocks; MemTotal is smaller by
// what the firmware and the kernel image reserve.
std::optional<std::uint64_t> LinuxKernelCounters::onlineMemoryBlockBytes() const {
    const std::string dir = sysRoot_ + "/devices/system/memory";
    const auto blockText = readWholeFile(dir + "/block_size_bytes");
    if (!blockText)
        return std::nullopt;
    const auto blockSize = parseHexNumber(*blockText);
    if (!blockSize || *blockSize == 0)
        return std::nullopt;
    std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
    if (!d)
        return std::nullopt;
    std::uint64_t online = 0;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view name = e->d_name;
        if (!name.starts_with("memory") || name.size() == 6 ||
            name.find_first_not_of("0123456789", 6) != std::string_view::npos)
            continue;
        const auto state = readWholeFile(dir + "/" + std::string(name) + "/online");
        if (state && parseDecimalNumber(*state) == 1)
            ++online;
    }
    if (online == 0)
        return std::nullopt;
    return online * *blockSize;
}

std::optional<std::uint64_t> LinuxKernelCounters::installedMemoryBytes() {
    if (auto blocks = onlineMemoryBlockBytes())
        return blocks;
    if (auto info = meminfo_.read()) {
        if (auto parsed = parseMeminfo(*info))
            return parsed->total;
    }
    return std::nullopt;
}

std::int64_t LinuxKernelCounters::processorCount() {
    if (const long online = ::sysconf(_SC_NPROCESSORS_ONLN); online > 0)
        return online;
    const long present = ::sysconf(_SC_NPROCESSORS_CONF);
    return present > 0 ? present : 1;
}

std::optional<std::string> LinuxKernelCounters::processorBrand() {
    if (auto cpuinfo = readWholeFile(procRoot_ + "/cpuinfo")) {
        if (auto model = parseCpuinfoModelName(*cpuinfo))
            return model;
    }
    // ARM boards name the machine, not the processor, in the device tree.
    return readWholeFile(procRoot_ + "/device-tree/model");
}

std::optional<ProcessorTicks> LinuxKernelCounters::processorTicks() {
    const auto text = stat_.read();
    if (!text)
        return std::nullopt;
    return parseProcStat(*text);
}

std::optional<std::uint64_t> LinuxKernelCounters::memoryInUseBytes() {
    const auto text = meminfo_.read();
    if (!text)
        return std::nullopt;
    const auto info = parseMeminfo(*text);
    if (!info)
        return std::nullopt;
    return info->inUse;
}

std::optional<std::span<const NetworkLink>> LinuxKernelCounters::networkLinks() {
    return links_.read();
}

}  // namespace lm

namespace lm {
std::unique_ptr<KernelCounters> makeSystemKernelCounters() {
    return std::make_unique<LinuxKernelCounters>();
}
}  // namespace lm
